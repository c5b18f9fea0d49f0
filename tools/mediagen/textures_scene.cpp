// Skies of the five tiers, the Psycho planet, the countdown words and the
// particle and bubble sprites.
#include <cmath>

#include "recipes.h"
#include "textmask.h"

namespace {

const float kTau = 6.2831853f;

// Stars that repeat with the tile: a few per lattice cell, brightness skewed low.
float stars(float u, float v, int cells, uint32_t seed, float density) {
    float x = u * cells, y = v * cells;
    int ix = (int)std::floor(x), iy = (int)std::floor(y);
    float light = 0;
    // A star can sit near its cell's border and shine into the next one, so the eight neighbours
    // are searched too. Stars left out are at least one cell away, where the glow is negligible at
    // the cell counts used here.
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            // The hash takes the wrapped cell but the position below keeps the unwrapped one,
            // which makes the stars tile. With 96 cells, ix = 95 and i = 1 hash cell 0 yet place
            // its star at 96 plus its offset. The extra + cells handles -1, which % would leave
            // negative.
            int cx = ((ix + i) % cells + cells) % cells, cy = ((iy + j) % cells + cells) % cells;
            if (hashf(cx, cy, seed + 3) > density) continue;
            float sx = ix + i + hashf(cx, cy, seed), sy = iy + j + hashf(cx, cy, seed + 1);
            float b = std::pow(hashf(cx, cy, seed + 2), 3.0f);
            float d = std::sqrt((sx - x) * (sx - x) + (sy - y) * (sy - y)) * cells / 512.0f * 6;
            // A tight core plus a wider halo at 0.18 of the strength.
            light += b * std::exp(-d * d * 40) + 0.6f * b * std::exp(-d * d * 6) * 0.3f;
        }
    return light;
}

Canvas daySky() {  // tiers 0 and 1: clear blue with soft drifting clouds
    return shade(512, 512, [](float u, float v) {
        float n = tileFbm2(u, v, 3, 4, 6, 11) * 0.5f + 0.5f;
        float wisp = tileFbm2(u, v, 6, 12, 4, 12) * 0.5f + 0.5f;
        Rgba blue = mix(Rgba(0.22f, 0.45f, 0.80f), Rgba(0.38f, 0.62f, 0.92f), wisp);
        float cloud = smoothstep(0.5f, 0.78f, n);
        // Whiteness rises later than cover (0.6 to 0.9 against 0.5 to 0.78), so thin cloud edges
        // stay bluish grey and only thick parts turn white.
        Rgba white = mix(Rgba(0.78f, 0.84f, 0.93f), Rgba(1, 1, 1), smoothstep(0.6f, 0.9f, n));
        return mix(blue, white, cloud * 0.9f);
    });
}

Canvas duskSky() {  // tier 2: warm dusk with long bands of cloud
    return shade(512, 512, [](float u, float v) {
        float band = tileFbm2(u, v, 2, 6, 6, 21) * 0.5f + 0.5f;
        float fine = tileFbm2(u, v, 4, 16, 4, 22) * 0.5f + 0.5f;
        // The weights can sum to slightly outside 0..1, hence the clamp. With band and fine both
        // at 0.5, t is 0.4 + 0.15 - 0.05 = 0.5, the middle of the ramp.
        float t = clamp01(band * 0.8f + fine * 0.3f - 0.05f);
        Rgba c = ramp({Rgba(0.22f, 0.10f, 0.30f), Rgba(0.55f, 0.20f, 0.35f), Rgba(0.92f, 0.45f, 0.25f),
                       Rgba(1.0f, 0.78f, 0.45f)},
                      t);
        return c;
    });
}

Canvas nightSky() {  // tier 3 and every menu: deep space with a soft nebula
    return shade(1024, 1024, [](float u, float v) {
        // The offsets come from tiling noise themselves, so opposite edges shift equally and the
        // warped lookup still meets at the seam.
        float warpU = tileFbm(u, v, 3, 3, 31) * 0.08f, warpV = tileFbm(u, v, 3, 3, 32) * 0.08f;
        float n = tileFbm(u + warpU, v + warpV, 3, 6, 33) * 0.5f + 0.5f;
        float m = tileFbm(u, v, 5, 5, 34) * 0.5f + 0.5f;
        Rgba base = mix(Rgba(0.02f, 0.03f, 0.09f), Rgba(0.05f, 0.07f, 0.20f), m);
        float neb = smoothstep(0.45f, 0.85f, n);
        Rgba nebula = mix(Rgba(0.10f, 0.35f, 0.55f), Rgba(0.45f, 0.20f, 0.55f), smoothstep(0.3f, 0.7f, m));
        Rgba c = mix(base, nebula, neb * 0.75f);
        // A coarse star layer and a finer one at half brightness are added, not mixed, so they
        // shine through the nebula.
        float s = stars(u, v, 96, 35, 0.35f) + 0.5f * stars(u, v, 200, 36, 0.5f);
        return Rgba(c.r + s, c.g + s, c.b + s * 1.1f);
    });
}

Canvas stormSky() {  // tier 4: low, wet, green-grey storm clouds
    return shade(512, 512, [](float u, float v) {
        float n = tileFbm2(u, v, 3, 3, 6, 41) * 0.5f + 0.5f;
        float d = tileFbm2(u, v, 8, 2, 3, 42) * 0.5f + 0.5f;
        float streak = tileFbm2(u, v, 64, 2, 2, 43) * 0.5f + 0.5f;
        Rgba c = ramp({Rgba(0.08f, 0.12f, 0.13f), Rgba(0.20f, 0.28f, 0.28f), Rgba(0.42f, 0.50f, 0.48f),
                       Rgba(0.62f, 0.68f, 0.64f)},
                      clamp01(n * 1.1f - 0.1f + (d - 0.5f) * 0.2f));
        return scaleRgb(c, 0.96f + 0.06f * streak);
    });
}

Canvas psychoSky() {  // tier 5: swirling, saturated colour over stars
    return shade(512, 512, [](float u, float v) {
        float a = tileFbm(u, v, 2, 4, 51), b = tileFbm(u, v, 2, 4, 52);
        float n = tileFbm(u + a * 0.25f, v + b * 0.25f, 3, 5, 53);
        // The hue can leave 0..1, for example n = 0.5 gives 1.23, so hsv has to accept values
        // beyond one turn.
        float hue = 0.78f + n * 0.9f;
        float val = 0.35f + 0.45f * smoothstep(-0.4f, 0.6f, tileFbm(u, v, 4, 4, 54));
        Rgba c = hsv(hue, 0.85f, val);
        float s = stars(u, v, 64, 55, 0.3f);
        return Rgba(c.r + s, c.g + s, c.b + s);
    });
}

Canvas planet() {
    const int S = 256;
    Canvas c(S, S, Rgba(0, 0, 0, 0));
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            // Samples pixel centres, mapped to -1..1 with the planet in the middle.
            float px = (x + 0.5f) / S * 2 - 1, py = (y + 0.5f) / S * 2 - 1;
            float r = std::sqrt(px * px + py * py);
            const float R = 0.86f;
            if (r < R) {
                // Depth of the unit sphere's surface towards the viewer: 1 at the centre, 0 at the
                // limb.
                float nz = std::sqrt(std::max(0.0f, 1 - (r / R) * (r / R)));
                // As nz is never negative, the angle stays within a quarter turn either way and
                // lon within 0.25..0.75: only the facing half is sampled.
                float lon = std::atan2(px, nz) / kTau + 0.5f;
                float lat = py / R;
                float bands = tileFbm2(lon, lat * 0.5f + 0.5f, 2, 8, 5, 61) * 0.5f + 0.5f;
                Rgba surf = ramp({Rgba(0.35f, 0.12f, 0.45f), Rgba(0.85f, 0.35f, 0.55f), Rgba(1.0f, 0.75f, 0.50f),
                                  Rgba(0.55f, 0.85f, 0.90f)},
                                 clamp01(bands + lat * 0.15f));
                // Lit from the upper left, with a thin bright rim.
                float light = clamp01((-px * 0.6f - py * 0.5f) / R + nz * 0.6f);
                Rgba lit = scaleRgb(surf, 0.15f + 0.95f * light);
                // One unit is S / 2 pixels, so this is the distance inside the limb in pixels,
                // giving a one-pixel soft edge.
                float edge = clamp01((R - r) * S * 0.5f);
                c.at(x, y) = Rgba(lit.r, lit.g, lit.b, edge);
            }
            // Soft atmosphere halo.
            float halo = std::exp(-std::pow((r - 0.86f) / 0.05f, 2.0f)) * 0.7f;
            // Drawn only outside the disc, and faded from about r = 0.957 to nothing at 0.99,
            // before the picture's border could cut it. The 0.86 here and in the halo repeats R,
            // so change them together.
            if (r >= 0.86f) c.blend(x, y, Rgba(0.7f, 0.5f, 1.0f), halo * clamp01((0.99f - r) * 30));
        }
    return c;
}

Canvas word(const std::string& text, int w, int h, float size, float xScale) {
    // Starts as transparent white rather than black, so blending at the letter edges does not pull
    // in a dark fringe.
    Canvas c(w, h, Rgba(1, 1, 1, 0));
    paintTitle(c, text, kFontSansBold, size, xScale, w / 2.0f, h / 2.0f, Rgba(1, 1, 1),
               Rgba(0.80f, 0.86f, 0.95f), Rgba(0.55f, 0.62f, 0.75f, 0.85f), 3, 0);
    return c;
}

Canvas bubble() {
    const int S = 128;
    return shade(S, S, [](float u, float v) {
        float x = u * 2 - 1, y = v * 2 - 1, r = std::sqrt(x * x + y * y);
        if (r > 1) return Rgba(1, 1, 1, 0);
        // The fourth power keeps the middle thin and the rim dense: about 0.05 at r = 0.5 but 0.56
        // at r = 0.9.
        float rim = std::pow(r, 4.0f) * 0.85f;
        float body = 0.25f;
        float hi = std::exp(-((x + 0.35f) * (x + 0.35f) + (y + 0.4f) * (y + 0.4f)) * 30) * 0.8f;
        float edge = clamp01((1 - r) * 40);
        return Rgba(1, 1, 1, clamp01((body + rim + hi) * edge));
    });
}

Canvas blob(int S, float sharp) {
    return shade(S, S, [sharp](float u, float v) {
        float x = u * 2 - 1, y = v * 2 - 1, r2 = x * x + y * y;
        // A larger sharp tightens the spot. The second factor fades from r = 0.875 to zero at r =
        // 1, because the exponential alone would leave a faint visible edge.
        float a = std::exp(-r2 * sharp) * clamp01((1 - std::sqrt(r2)) * 8);
        return Rgba(1, 1, 1, a);
    });
}

Canvas spark() {  // a hot core with a short cross streak, grey for the 2-byte store
    return shade(64, 64, [](float u, float v) {
        float x = u * 2 - 1, y = v * 2 - 1, r2 = x * x + y * y;
        float core = std::exp(-r2 * 18);
        // Narrow in y and broad in x, so the streak lies horizontally.
        float streak = std::exp(-y * y * 90) * std::exp(-x * x * 3) * 0.7f;
        float a = clamp01(core + streak) * clamp01((1 - std::sqrt(r2)) * 6);
        float g = 0.75f + 0.25f * core;
        return Rgba(g, g, g, a);
    });
}

Canvas plasma() {
    return shade(256, 256, [](float u, float v) {
        float a = tileFbm(u, v, 3, 4, 71), b = tileFbm(u, v, 3, 4, 72);
        float n = tileFbm(u + a * 0.3f, v + b * 0.3f, 4, 5, 73);
        // Veins follow the zero crossings of the noise: 1 where n is 0, 0.7 at 0.1, and nothing
        // once |n| reaches a third.
        float veins = 1 - std::fabs(n) * 3.0f;
        veins = clamp01(veins);
        Rgba c = ramp({Rgba(0.35f, 0.0f, 0.08f), Rgba(0.85f, 0.1f, 0.25f), Rgba(1.0f, 0.55f, 0.65f),
                       Rgba(1, 0.95f, 0.95f)},
                      clamp01(veins * veins * 1.1f + 0.1f * (a + 1)));
        return c;
    });
}

}  // namespace

bool makeSceneTextures(const std::string& root) {
    const std::string t = "media/textures/";
    // Every later save uses &=, which does not short-circuit, so one failure still lets the
    // remaining pictures be written and the result is true only if all succeeded.
    bool ok = saveJpg(root, t + "seamlessbackground512.jpg", daySky());
    ok &= savePng(root, t + "Mediumbackground.png", duskSky(), PngKind::RGB);
    ok &= savePng(root, t + "gosubackground.png", nightSky(), PngKind::RGB);
    ok &= savePng(root, t + "zestybackground.png", stormSky(), PngKind::RGB);
    ok &= savePng(root, t + "psychobackground.png", psychoSky(), PngKind::RGB);
    ok &= savePng(root, t + "planet.png", planet(), PngKind::RGBA);
    // READY at rest is 350 x 280: drawn wide letters in a 512 x 256 picture.
    ok &= savePng(root, t + "ready.png", word("READY", 512, 256, 150, 0.78f), PngKind::RGBA);
    ok &= savePng(root, t + "G.png", word("G", 256, 256, 210, 1.0f), PngKind::RGBA);
    ok &= savePng(root, t + "O.png", word("O", 256, 256, 210, 1.0f), PngKind::RGBA);
    ok &= saveTga(root, t + "ship shield.tga", bubble());
    ok &= saveTga(root, t + "thrusterParticle.tga", blob(64, 4.0f));
    ok &= savePng(root, t + "spark.png", spark(), PngKind::GreyAlpha);
    ok &= savePng(root, t + "megahealthplasma.png", plasma(), PngKind::RGB);
    return ok;
}
