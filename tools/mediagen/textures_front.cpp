// Loading screen, menu overlays, the logo and the play-game menu pictures.
// Full-screen pictures are designed at 1024 x 768 and stored at 1024 x 1024:
// they are stretched to the screen anyway, and power-of-two sides upload as
// they are.
#include <algorithm>
#include <cmath>

#include "recipes.h"
#include "textmask.h"

namespace {

const int DW = 1024, DH = 768;

Canvas toSquare(const Canvas& c) { return c.resized(1024, 1024); }

// Darkens towards the screen edges.
void vignette(Canvas& c, float strength) {
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            float u = (x + 0.5f) / c.w * 2 - 1, v = (y + 0.5f) / c.h * 2 - 1;
            float d = std::sqrt(u * u * 0.8f + v * v);
            c.blend(x, y, Rgba(0, 0, 0.03f), smoothstep(0.75f, 1.45f, d) * strength);
        }
}

// A thin glowing frame line inset from the edges.
void frameLine(Canvas& c, float inset, const Rgba& colour) {
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            float d = sdRoundRect(x + 0.5f, y + 0.5f, c.w / 2.0f, c.h / 2.0f, c.w / 2.0f - inset,
                                  c.h / 2.0f - inset, 18);
            float line = std::exp(-d * d / 2.0f) + 0.25f * std::exp(-d * d / 60.0f);
            c.blend(x, y, colour, clamp01(line) * colour.a);
        }
}

// A large planet partly outside the picture, lit from the left.
void bigPlanet(Canvas& c, float cx, float cy, float R, const Rgba& a, const Rgba& b) {
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            float px = (x + 0.5f - cx) / R, py = (y + 0.5f - cy) / R, r = std::sqrt(px * px + py * py);
            if (r > 1.08f) continue;
            if (r < 1) {
                float nz = std::sqrt(1 - r * r);
                float bands = tileFbm2(px * 0.5f + 0.5f, py * 0.5f + 0.5f, 2, 6, 4, 301) * 0.5f + 0.5f;
                Rgba s = mix(a, b, bands);
                float light = clamp01(-px * 0.7f - py * 0.3f + nz * 0.5f);
                Rgba p = scaleRgb(s, 0.1f + 0.9f * light);
                p.a = clamp01((1 - r) * R);
                c.blend(x, y, p, 1);
            }
            float halo = std::exp(-std::pow((r - 1) / 0.025f, 2.0f)) * clamp01(-px + 0.3f);
            c.blend(x, y, Rgba(0.6f, 0.8f, 1.0f), halo * 0.8f);
        }
}

Canvas intro() {  // only the red channel is seen: authored in grey
    Canvas c = shade(DW, DH, [](float u, float v) {
        float x = u - 0.5f, y = (v - 0.45f) * 0.75f;
        float g = 0.06f + 0.30f * std::exp(-(x * x + y * y) * 6);
        float n = tileFbm(u, v, 4, 4, 311) * 0.04f;
        return Rgba(g + n, g + n, g + n);
    });
    paintTitle(c, "VAULTWING", kFontSansBold, 150, 1.0f, DW / 2.0f, DH * 0.45f, Rgba(1, 1, 1), Rgba(0.7f, 0.7f, 0.7f),
               Rgba(0.15f, 0.15f, 0.15f), 5, 0.8f);
    paintTitle(c, "swing \xC2\xB7 tether \xC2\xB7 fly", kFontSans, 40, 1.0f, DW / 2.0f, DH * 0.62f,
               Rgba(0.85f, 0.85f, 0.85f), Rgba(0.7f, 0.7f, 0.7f), Rgba(0, 0, 0), 0, 0.5f);
    for (Rgba& p : c.px) p.a = 1;
    return toSquare(c);
}

// The dark glass every menu panel is made of, as the tip box and the
// level-end box are: near black and nearly opaque, so that no star or glow of
// the scrolling backdrop shows between the letters, with a thin light grey rim
// and rounded corners. x0..x1, y0..y1 are the rim's outer edge (rows from the
// top); text must keep inside it, so the rim never runs through a line.
void glassPanel(Canvas& c, float x0, float x1, float y0, float y1) {
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hw = (x1 - x0) / 2, hh = (y1 - y0) / 2;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const float d = sdRoundRect(x + 0.5f, y + 0.5f, cx, cy, hw, hh, 16);
            // A soft shadow around the panel sets it off the backdrop.
            if (d > 0) {
                c.blend(x, y, Rgba(0, 0, 0.02f), 0.45f * (1 - smoothstep(0.0f, 14.0f, d)));
                continue;
            }
            const float t = (y - y0) / (y1 - y0);
            c.blend(x, y, mix(Rgba(0.02f, 0.02f, 0.02f), Rgba(0.035f, 0.035f, 0.035f), t), 0.96f);
            const float rim = clamp01(1.0f - std::fabs(d + 1.5f) / 1.5f);
            c.blend(x, y, Rgba(0.85f, 0.85f, 0.85f), rim * 0.9f);
        }
}

Canvas mainForeground() {
    Canvas c(DW, DH, Rgba(0, 0, 0, 0));
    vignette(c, 0.8f);
    // A giant planet rises in the upper right, away from the logo and the tip box.
    bigPlanet(c, DW * 0.98f, DH * 0.05f, 330, Rgba(0.20f, 0.35f, 0.75f), Rgba(0.55f, 0.80f, 0.95f));
    frameLine(c, 10, Rgba(0.55f, 0.80f, 1.0f, 0.6f));
    // Behind the menu list: five rows from (110, 580) downwards, under the
    // logo's foot.
    glassPanel(c, 80, 440, 172, 560);
    return toSquare(c);
}

Canvas logo() {
    const int W = 1050, H = 320;
    Canvas c(W, H, Rgba(1, 1, 1, 0));
    // The wing: a curved blade sweeping under the name.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float u = (x + 0.5f) / W, v = (y + 0.5f) / H;
            float curve = 0.80f - 0.35f * std::pow(u - 0.1f, 2.0f) * 2.2f;
            float thick = 0.07f * std::sin(clamp01(u * 1.05f) * 3.14159f);
            float d = std::fabs(v - curve) - thick;
            if (u < 0.02f || u > 0.98f) continue;
            float cover = clamp01(-d * H * 0.7f);
            Rgba col = mix(Rgba(1.0f, 0.75f, 0.25f), Rgba(0.95f, 0.35f, 0.10f), u);
            c.blend(x, y, col, cover);
        }
    paintTitle(c, "Vaultwing", kFontSansBold, 185, 0.95f, W / 2.0f, H * 0.42f, Rgba(0.85f, 1.0f, 1.0f),
               Rgba(0.10f, 0.45f, 0.95f), Rgba(0.02f, 0.06f, 0.20f), 7, 0.7f);
    return c.resized(1024, 256);
}

Canvas sunflare() {  // grey light rays from the upper right
    Canvas c = shade(DW, DH, [](float u, float v) {
        float x = (u - 0.92f) * 1.33f, y = v - 0.08f;
        float r = std::sqrt(x * x + y * y), ang = std::atan2(y, x);
        float rays = 0.5f + 0.5f * std::sin(ang * 14) * std::sin(ang * 5 + 1.3f);
        float glow = std::exp(-r * 3.5f);
        float ring = std::exp(-std::pow((r - 0.55f) / 0.02f, 2.0f)) * 0.25f;
        float a = clamp01(glow * (0.6f + 0.5f * rays) + ring + std::exp(-r * r * 60));
        return Rgba(1, 1, 1, a * 0.85f);
    });
    // Lens ghosts along the line through the centre: faint rings, brighter at
    // the rim and fading inwards, as a camera's glass scatters a star.
    for (int k = 1; k <= 4; ++k) {
        float t = 0.25f * k;
        float fx = (0.92f + (0.5f - 0.92f) * 2 * t) * DW, fy = (0.08f + (0.5f - 0.08f) * 2 * t) * DH;
        float R = 16 + 14 * (k % 3);
        for (int y = (int)(fy - R - 4); y <= fy + R + 4; ++y)
            for (int x = (int)(fx - R - 4); x <= fx + R + 4; ++x) {
                float d = std::hypot(x + 0.5f - fx, y + 0.5f - fy) / R;
                if (d > 1.1f) continue;
                float rim = std::exp(-std::pow((d - 0.95f) / 0.06f, 2.0f));
                float body = smoothstep(0.2f, 1.0f, d) * clamp01((1.0f - d) * 10);
                c.blend(x, y, Rgba(0.9f, 0.9f, 0.9f), 0.05f * body + 0.12f * rim);
            }
    }
    // A dark band behind the title (centred on y 620 from the bottom, its
    // letters reaching 60 units up): the red title reads over the glare too.
    for (int y = 70; y < 185; ++y)
        for (int x = 0; x < DW; ++x) {
            float t = 1 - std::fabs(y - 127.5f) / 57.5f;
            float edge = smoothstep(0.0f, 0.12f, std::min(x, DW - x) / (float)DW);
            c.blend(x, y, Rgba(0, 0, 0), clamp01(t * 4) * 0.96f * edge);
        }
    return toSquare(c);
}

// A rounded picture card with a soft edge; `scene` paints its inside. The
// card keeps `inset` pixels off the picture's edge, its rim is a ring
// `rimWidth` pixels wide inside that, and `radius` is the corner radius as a
// share of the height.
Canvas card(int W, int H, const std::function<Rgba(float u, float v)>& scene, const Rgba& border, float inset = 3,
            float rimWidth = 10, float radius = 0.12f) {
    Canvas c(W, H, Rgba(1, 1, 1, 0));
    const float r = H * radius, half = rimWidth / 2;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float d = sdRoundRect(x + 0.5f, y + 0.5f, W / 2.0f, H / 2.0f, W / 2.0f - inset, H / 2.0f - inset, r);
            float cover = clamp01(0.5f - d);
            if (cover <= 0) continue;
            Rgba p = scene((x + 0.5f) / W, (y + 0.5f) / H);
            float ring = clamp01(1.0f - std::fabs(d + half) / (half - 1));
            p = mix(p, border, ring);
            p.a = cover;
            c.at(x, y) = p;
        }
    return c;
}

// The mode icons' labels are drawn over v 0.51-0.66 (from the top) of the
// picture, in light green, purple or white: that band is kept near black
// across the whole card, and the picture keeps above it.
const float kLabelTop = 0.47f, kLabelBottom = 0.70f;
bool inLabelBand(float v) { return v > kLabelTop && v < kLabelBottom; }
const Rgba kLabelBand(0.015f, 0.015f, 0.03f);

Rgba mainGameScene(float u, float v) {
    if (inLabelBand(v)) return kLabelBand;
    if (v >= kLabelBottom) return mix(Rgba(0.03f, 0.05f, 0.14f), Rgba(0.02f, 0.03f, 0.08f), (v - kLabelBottom) / 0.3f);
    Rgba sky = mix(Rgba(0.05f, 0.08f, 0.25f), Rgba(0.20f, 0.45f, 0.85f), v / kLabelTop);
    float n = tileFbm(u, v, 4, 4, 321) * 0.5f + 0.5f;
    sky = mix(sky, Rgba(0.8f, 0.85f, 1.0f), smoothstep(0.6f, 0.85f, n) * 0.4f);
    // Rock ceiling, the beam and the ship swinging from it.
    float ceiling = 0.12f + 0.05f * std::sin(u * 17) + 0.03f * tileFbm(u, 0.5f, 8, 2, 322);
    if (v < ceiling) return Rgba(0.35f, 0.25f, 0.20f);
    float ax = 0.35f, ay = ceiling, sx = 0.62f, sy = 0.32f;
    float t = clamp01(((u - ax) * (sx - ax) + (v - ay) * (sy - ay)) / ((sx - ax) * (sx - ax) + (sy - ay) * (sy - ay)));
    float dl = std::hypot(u - (ax + t * (sx - ax)), (v - (ay + t * (sy - ay))) * 0.65f);
    if (dl < 0.006f && t < 1) return Rgba(0.7f, 1.0f, 1.0f);
    float dx = u - sx, dy = (v - sy) * 0.65f;
    // Ship: a small arrow pointing right and down.
    float along = dx * 0.8f + dy * 0.6f, across = -dx * 0.6f + dy * 0.8f;
    if (along > -0.06f && along < 0.07f && std::fabs(across) < (0.07f - along) * 0.45f) return Rgba(0.9f, 0.92f, 0.95f);
    return sky;
}

Rgba levelSelectScene(float u, float v) {
    if (inLabelBand(v)) return kLabelBand;
    Rgba bg = mix(Rgba(0.12f, 0.16f, 0.25f), Rgba(0.03f, 0.04f, 0.07f), v);
    // A grid of six little level thumbnails above the label band.
    float gx = u * 3, gy = (v - 0.05f) / (kLabelTop - 0.06f) * 2;
    int ix = (int)gx, iy = (int)gy;
    if (gy >= 0 && iy < 2 && ix < 3) {
        float fx = gx - ix, fy = gy - iy;
        if (fx > 0.1f && fx < 0.9f && fy > 0.1f && fy < 0.9f) {
            // A miniature cave: sky, rock above and below, a floating island.
            uint32_t k = (uint32_t)(iy * 3 + ix);
            float tu = (fx - 0.1f) / 0.8f, tv = (fy - 0.1f) / 0.8f;
            Rgba sky = mix(hsv(0.55f + 0.08f * k, 0.55f, 0.85f), hsv(0.6f + 0.08f * k, 0.7f, 0.45f), tv);
            Rgba rock = hsv(0.07f + 0.04f * k, 0.45f, 0.5f);
            float ceiling = 0.18f + 0.08f * tileFbm(tu, 0.3f, 3, 3, 330 + k);
            float floor = 0.80f + 0.08f * tileFbm(tu, 0.7f, 3, 3, 340 + k);
            float ix0 = 0.35f + 0.3f * hashf((int)k, 0, 350), iy0 = 0.45f + 0.1f * hashf((int)k, 1, 350);
            bool island = std::fabs(tu - ix0) < 0.12f && std::fabs(tv - iy0) < 0.05f;
            if (tv < ceiling || tv > floor || island) {
                float edge = std::min(std::fabs(tv - ceiling), std::fabs(tv - floor));
                return scaleRgb(rock, edge < 0.02f ? 1.3f : 1.0f);
            }
            float coin = std::hypot(tu - (1 - ix0), (tv - 0.35f) * 0.65f);
            if (coin < 0.035f) return Rgba(1.0f, 0.85f, 0.2f);
            return sky;
        }
    }
    return bg;
}

Canvas tierIcon(const Rgba& a, const Rgba& b, int motif, uint32_t seed) {
    auto scene = [=](float u, float v) {
        Rgba c = mix(a, b, v);
        float n = tileFbm(u, v, 3, 4, seed) * 0.5f + 0.5f;
        switch (motif) {
            case 0:  // chalk lines
                if (std::fabs(std::fmod(v * 6 + 0.5f, 1.0f) - 0.5f) < 0.03f) c = mix(c, Rgba(1, 1, 1), 0.06f);
                break;
            case 1:  // soft clouds
                c = mix(c, Rgba(1, 1, 1), smoothstep(0.55f, 0.8f, n) * 0.15f);
                break;
            case 2:  // dusk bands
                c = mix(c, Rgba(1.0f, 0.8f, 0.4f), smoothstep(0.5f, 0.9f, tileFbm2(u, v, 1, 5, 3, seed) * 0.5f + 0.5f) * 0.15f);
                break;
            case 3: {  // stars
                float s = hashf((int)(u * 120), (int)(v * 80), seed) > 0.985f ? 0.9f : 0;
                c = Rgba(c.r + s, c.g + s, c.b + s);
                break;
            }
            case 4: {  // rain
                float r = std::fmod(u * 30 + v * 8 + hashf((int)(u * 30 + v * 8), 0, seed) * 3, 1.0f);
                if (r < 0.06f) c = mix(c, Rgba(0.8f, 0.95f, 1.0f), 0.04f);
                break;
            }
            default: {  // swirl
                float x = u - 0.5f, y = (v - 0.5f) * 0.65f;
                float ang = std::atan2(y, x), rr = std::sqrt(x * x + y * y);
                float s = 0.5f + 0.5f * std::sin(ang * 3 + rr * 30);
                c = mix(c, Rgba(1, 1, 1), s * 0.15f);
            }
        }
        return c;
    };
    // The tier's label is stretched over the whole box: a thin rim and small
    // corners leave it the room.
    return card(400, 260, scene, Rgba(0.95f, 0.95f, 0.95f), 0.5f, 3, 0.07f).resized(256, 128);
}

Canvas scorePanel() {  // 200 x 745 units, grey: ten rows under a heading
    const int W = 200, H = 745;
    Canvas c(W, H, Rgba(1, 1, 1, 0));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float d = sdRoundRect(x + 0.5f, y + 0.5f, 90, H / 2.0f, 92, H / 2.0f - 2, 16);
            float cover = clamp01(0.5f - d);
            if (cover <= 0) continue;
            float g = 0.12f;
            float a = 0.72f;
            int row = (y - 110) / 60;
            if (y < 90) g = 0.28f, a = 0.85f;
            else if (y >= 110 && row < 10 && row % 2 == 0) g = 0.2f;
            float ring = clamp01(1.0f - std::fabs(d + 3) / 2.5f);
            g = g + (0.8f - g) * ring;
            c.at(x, y) = Rgba(g, g, g, a * cover + ring * 0.2f);
        }
    return c.resized(256, 1024);
}

Canvas levelSelectForeground() {
    // The preview shows through x 498-998, y 85-460 of the 1024 x 768 frame
    // (counted from the top).
    const float wx0 = 498, wx1 = 998, wy0 = 85, wy1 = 460;
    Canvas c(DW, DH, Rgba(0, 0, 0, 0));
    for (int y = 0; y < DH; ++y)
        for (int x = 0; x < DW; ++x) {
            float fx = x + 0.5f, fy = y + 0.5f;
            float d = sdRoundRect(fx, fy, (wx0 + wx1) / 2, (wy0 + wy1) / 2, (wx1 - wx0) / 2, (wy1 - wy0) / 2, 6);
            if (d <= 0) continue;  // the window stays fully transparent
            float n = tileFbm(fx / DW, fy / DH, 6, 3, 341) * 0.5f + 0.5f;
            Rgba p(0.04f + 0.03f * n, 0.06f + 0.03f * n, 0.12f + 0.05f * n, 0.55f);
            // Metal bezel around the window.
            if (d < 12) {
                float sh = 0.55f + 0.45f * clamp01(1 - d / 12);
                p = scaleRgb(Rgba(0.55f, 0.65f, 0.80f), sh * (fy < (wy0 + wy1) / 2 ? 1.1f : 0.85f));
                p.a = clamp01(d * 2);
            } else if (d < 18) {
                p = mix(p, Rgba(0, 0, 0, 0.8f), 1 - (d - 12) / 6);
            }
            c.at(x, y) = p;
        }
    frameLine(c, 8, Rgba(0.55f, 0.80f, 1.0f, 0.6f));
    return toSquare(c);
}

Canvas optionsForeground() {
    Canvas c(DW, DH, Rgba(0, 0, 0, 0));
    vignette(c, 0.7f);
    // One panel carries each screen's title (y 600-680 from the bottom, the
    // widest one centred) and its rows (from about (385, 590) downwards, 70
    // apart, seven at most).
    glassPanel(c, 160, 864, 70, 652);
    frameLine(c, 10, Rgba(0.55f, 0.80f, 1.0f, 0.5f));
    return toSquare(c);
}

Canvas congratsScreen() {
    Canvas c(DW, DH, Rgba(0, 0, 0, 0));
    vignette(c, 0.6f);
    Rng rng(351);
    // Confetti and sparkles around the edges, none in the middle where rows scroll.
    for (int i = 0; i < 260; ++i) {
        float x = rng.range(0, DW), y = rng.range(0, DH);
        float cx = std::fabs(x - DW / 2) / (DW / 2), cy = std::fabs(y - DH / 2) / (DH / 2);
        if (std::max(cx, cy) < 0.72f) continue;
        Rgba col = hsv(rng.uniform(), 0.7f, 1.0f);
        float ang = rng.range(0, 3.14159f), len = rng.range(5, 12), wid = rng.range(2, 4);
        for (int yy = (int)(y - 14); yy <= y + 14; ++yy)
            for (int xx = (int)(x - 14); xx <= x + 14; ++xx) {
                float dx = xx - x, dy = yy - y;
                float a = dx * std::cos(ang) + dy * std::sin(ang), b = -dx * std::sin(ang) + dy * std::cos(ang);
                if (std::fabs(a) < len && std::fabs(b) < wid) c.blend(xx, yy, col, 0.9f);
            }
    }
    // A dark golden band behind the title, whose letters stand on y 630 and
    // reach 40 units up (100 to 145 from the top with the shadow): dark enough
    // for the red title over any star, its golden edges clear of the letters.
    for (int y = 78; y < 168; ++y)
        for (int x = 0; x < DW; ++x) {
            float t = 1 - std::fabs(y - 122.5f) / 45.0f;
            float edge = smoothstep(0.0f, 0.12f, std::min(x, DW - x) / (float)DW);
            c.blend(x, y, Rgba(0.10f, 0.065f, 0.01f), clamp01(t * 4) * 0.96f * edge);
            if (y == 78 || y == 167) c.blend(x, y, Rgba(1.0f, 0.85f, 0.35f), 0.8f * edge);
        }
    frameLine(c, 10, Rgba(1.0f, 0.85f, 0.4f, 0.6f));
    return toSquare(c);
}

}  // namespace

bool makeFrontTextures(const std::string& root) {
    const std::string t = "media/textures/";
    bool ok = savePng(root, t + "Brimelintro.png", intro(), PngKind::RGB);
    ok &= savePng(root, t + "foreground.png", mainForeground(), PngKind::RGBA);
    ok &= savePng(root, t + "vaultwing.png", logo(), PngKind::RGBA);
    ok &= savePng(root, t + "sunflare.png", sunflare(), PngKind::GreyAlpha);
    ok &= savePng(root, t + "Maingame_icon.png", card(680, 440, mainGameScene, Rgba(0.9f, 0.95f, 1.0f)).resized(512, 256),
                  PngKind::RGBA);
    ok &= savePng(root, t + "Levelselect_icon.png",
                  card(680, 440, levelSelectScene, Rgba(0.9f, 0.95f, 1.0f)).resized(512, 256), PngKind::RGBA);
    // Tier labels not chosen are magenta, yellow, green, blue, red and white,
    // stretched over the whole card: each card is dark under its label, but
    // Gosu's is light under its blue one.
    ok &= savePng(root, t + "Tutorials_icon.png", tierIcon(Rgba(0.03f, 0.13f, 0.07f), Rgba(0.01f, 0.05f, 0.03f), 0, 361),
                  PngKind::RGBA);
    ok &= savePng(root, t + "Noob_icon.png", tierIcon(Rgba(0.10f, 0.22f, 0.50f), Rgba(0.04f, 0.10f, 0.30f), 1, 362),
                  PngKind::RGBA);
    ok &= savePng(root, t + "Medium_icon.png", tierIcon(Rgba(0.45f, 0.18f, 0.05f), Rgba(0.25f, 0.05f, 0.15f), 2, 363),
                  PngKind::RGBA);
    ok &= savePng(root, t + "Gosu_icon.png", tierIcon(Rgba(0.92f, 0.93f, 1.0f), Rgba(0.76f, 0.80f, 0.92f), 3, 364),
                  PngKind::RGBA);
    ok &= savePng(root, t + "Zesty_icon.png", tierIcon(Rgba(0.02f, 0.06f, 0.06f), Rgba(0.01f, 0.03f, 0.03f), 4, 365),
                  PngKind::RGBA);
    ok &= savePng(root, t + "Psycho_icon.png", tierIcon(Rgba(0.30f, 0.30f, 0.30f), Rgba(0.12f, 0.12f, 0.12f), 5, 366),
                  PngKind::GreyAlpha);
    ok &= savePng(root, t + "score.png", scorePanel(), PngKind::GreyAlpha);
    ok &= savePng(root, t + "Levelselectforground.png", levelSelectForeground(), PngKind::RGBA);
    ok &= savePng(root, t + "optionsforeground.png", optionsForeground(), PngKind::RGBA);
    ok &= savePng(root, t + "congratscreen.png", congratsScreen(), PngKind::RGBA);
    return ok;
}
