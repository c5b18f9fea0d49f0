// The thirteen polygon textures, each seamless in both directions.
#include <cmath>
#include <cstdio>

#include "recipes.h"

namespace {

// Side of each square picture in texels. sand and dirt also multiply u and v by it, so their grain
// changes once per texel; a different size there would give coarser or finer specks than the
// picture.
const int S = 256;

// Shifts signed noise to a range centred on 0.5, without clamping it.
float fbm01(float u, float v, int p, int oct, uint32_t seed) { return tileFbm(u, v, p, oct, seed) * 0.5f + 0.5f; }

// Brick layout: which brick (row, column) holds (u, v), and the distance to its
// nearest mortar line in brick-height units. Rows are offset by half a brick.
struct Brick {
    int row, col;
    float edge;
    float bu, bv;  // position inside the brick, 0..1
};

// Needs an even number of rows: the shift alternates by row, so only then does the last row (odd)
// meet row 0 (even) correctly across the tile edge. Unlike the column, the row is not wrapped, so
// v should stay within the tile.
Brick brickAt(float u, float v, int rows, int cols, float offset) {
    Brick b;
    float y = v * rows;
    b.row = (int)std::floor(y);
    float x = u * cols + (b.row % 2) * offset;
    b.col = (int)std::floor(x);
    b.bu = x - b.col;
    b.bv = y - b.row;
    // Gives both halves of a brick cut by the tile edge one column, hence one colour. With 4
    // columns in an odd row, u = 0.95 gives x = 4.3 and column 4, which wraps to 0; u = 0.05 gives
    // x = 0.7, also column 0. It must follow the bu line, which needs the unwrapped column.
    b.col = ((b.col % cols) + cols) % cols;
    // A brick is rows / cols times as wide as it is high: measure both ways in heights.
    float ex = std::min(b.bu, 1 - b.bu) * rows / cols, ey = std::min(b.bv, 1 - b.bv);
    b.edge = std::min(ex, ey);
    return b;
}

Rgba bricks(float u, float v, int rows, int cols, float mortar, const Rgba& base, const Rgba& alt,
            const Rgba& mortarColour, uint32_t seed) {
    Brick b = brickAt(u, v, rows, cols, 0.5f);
    float grain = fbm01(u, v, 8, 4, seed);
    // Noise varies the joint width: mortar 0.09 becomes 0.072 at noise 0 and 0.108 at noise 1.
    // Each brick gives up this much on its own side, so the visible joint is twice as wide.
    float m = mortar * (0.8f + 0.4f * fbm01(u, v, 16, 2, seed + 9));
    if (b.edge < m) return scaleRgb(mortarColour, 0.85f + 0.3f * grain);
    float k = hashf(b.row, b.col, seed);
    Rgba c = mix(base, alt, k);
    // Rounded edges: light from the upper left, shadow at the bottom right.
    float bevel = smoothstep(m, m + 0.12f, b.edge);
    // The sign depends on bv alone, and the term fades to nothing once bevel reaches 1.
    float side = (b.bv < 0.5f ? 0.12f : -0.12f) * (1 - bevel);
    return scaleRgb(c, (0.75f + 0.45f * grain) * (0.8f + 0.2f * bevel) + side);
}

Rgba wood(float u, float v) {
    const int planks = 4;
    float y = v * planks;
    int row = (int)std::floor(y);
    float inRow = y - row;
    float shift = hashf(row, 0, 81);
    // Each plank has its own seed and shift, so the grain jumps between rows; the dark joints lie
    // over those jumps. The noise repeats in u, so the shift does not open a seam.
    float grain = tileFbm2(u + shift, v, 1, 32, 4, 82 + row);
    float rings = std::sin((grain * 6 + inRow * 2.0f) * 3.14159f) * 0.5f + 0.5f;
    Rgba c = mix(Rgba(0.45f, 0.27f, 0.13f), Rgba(0.70f, 0.47f, 0.25f), rings * 0.7f + 0.3f * hashf(row, 1, 83));
    // Plank joints along the rows, one butt joint per plank at a random place.
    float gap = std::min(inRow, 1 - inRow);
    float jx = std::fabs(u - hashf(row, 2, 84));
    // Measures the distance around the tile: a joint at 0.03 seen from u = 0.98 is 0.95 away
    // directly but 0.05 across the edge.
    jx = std::min(jx, 1 - jx);
    // Multiplying lets either joint darken the wood by itself. The limits use different units:
    // 0.05 of a plank is about 3 texels, 0.006 of the tile about 1.5.
    float dark = smoothstep(0.0f, 0.05f, gap) * smoothstep(0.0f, 0.006f, jx);
    return scaleRgb(c, 0.35f + 0.65f * dark);
}

Rgba metal(float u, float v) {
    float brushed = tileFbm2(u, v, 1, 64, 3, 91) * 0.5f + 0.5f;
    // Position inside one of 2 x 2 plates, 0..1 each way.
    float px = u * 2 - std::floor(u * 2), py = v * 2 - std::floor(v * 2);
    float edge = std::min(std::min(px, 1 - px), std::min(py, 1 - py));
    Rgba c = mix(Rgba(0.48f, 0.52f, 0.56f), Rgba(0.70f, 0.74f, 0.78f), brushed);
    float seam = smoothstep(0.0f, 0.02f, edge);
    float bevel = edge < 0.05f ? (px < 0.5f && py < 0.5f ? 1.12f : 0.9f) : 1.0f;
    c = scaleRgb(c, (0.4f + 0.6f * seam) * bevel);
    // Rivets near the corners of each plate.
    for (float cx : {0.08f, 0.92f})
        for (float cy : {0.08f, 0.92f}) {
            float d = std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy));
            if (d < 0.03f) {
                // Slopes the brightness across the rivet: 1.2 in the middle, 1.68 at offset
                // (-0.02, -0.02) and 0.72 at (0.02, 0.02).
                float h = 1.2f - (px - cx + py - cy) * 12;
                c = scaleRgb(Rgba(0.75f, 0.78f, 0.82f), h);
            }
        }
    return c;
}

Rgba sand(float u, float v) {
    // A whole number of ripples (6) fits the tile, and the noise bending them repeats too, so the
    // waves join at the edges.
    float ripple = std::sin((v * 6 + tileFbm(u, v, 3, 3, 101) * 0.6f) * 6.2831853f) * 0.5f + 0.5f;
    float grain = hashf((int)(u * S), (int)(v * S), 102);
    float n = fbm01(u, v, 4, 5, 103);
    Rgba c = mix(Rgba(0.78f, 0.65f, 0.42f), Rgba(0.93f, 0.83f, 0.60f), n * 0.6f + ripple * 0.4f);
    return scaleRgb(c, 0.92f + 0.12f * grain);
}

Rgba emerald(float u, float v) {
    uint32_t id;
    float second;
    float d = tileCells(u, v, 6, 111, &id, &second);
    float facet = (id & 255) / 255.0f;
    // Falls to 0 where two cells are equally near, so it marks the facet borders, where the glint
    // is strongest.
    float edge = second - d;
    Rgba c = mix(Rgba(0.02f, 0.35f, 0.18f), Rgba(0.20f, 0.80f, 0.45f), facet);
    c = scaleRgb(c, 0.7f + 0.5f * smoothstep(0.0f, 0.4f, edge) * (0.6f + 0.4f * (1 - d)));
    float glint = std::exp(-edge * edge * 400) * 0.5f;
    return Rgba(c.r + glint * 0.6f, c.g + glint, c.b + glint * 0.7f);
}

Rgba water(float u, float v) {
    float w = tileFbm(u, v, 3, 3, 121) * 0.15f;
    float d1 = tileCells(u + w, v, 5, 122), s1;
    // Repeats the call above to fetch the second distance; both must use the same arguments or the
    // difference means nothing.
    tileCells(u + w, v, 5, 122, nullptr, &s1);
    // Bright only near cell borders: a difference of 0 gives 1, 0.1 gives about 0.12, and 1/3 or
    // more gives 0. Without the clamp, the even power would brighten cell interiors again.
    float caust = std::pow(clamp01(1 - (s1 - d1) * 3), 6.0f);
    float n = fbm01(u, v, 3, 4, 123);
    Rgba c = mix(Rgba(0.02f, 0.20f, 0.45f), Rgba(0.05f, 0.45f, 0.70f), n);
    return Rgba(c.r + caust * 0.5f, c.g + caust * 0.65f, c.b + caust * 0.7f);
}

Rgba stone(float u, float v) {
    uint32_t id;
    float second;
    float d = tileCells(u, v, 5, 131, &id, &second);
    float gap = second - d;
    float n = fbm01(u, v, 8, 4, 132);
    Rgba c = mix(Rgba(0.38f, 0.38f, 0.40f), Rgba(0.62f, 0.60f, 0.58f), (id & 255) / 255.0f * 0.6f + n * 0.4f);
    float dome = 1.0f - d * 0.5f;
    return scaleRgb(c, smoothstep(0.02f, 0.12f, gap) * dome * 0.9f + 0.1f);
}

Rgba goldBricks(float u, float v) {
    Brick b = brickAt(u, v, 6, 3, 0.5f);
    float m = 0.07f;
    float n = fbm01(u, v, 8, 3, 141);
    if (b.edge < m) return Rgba(0.25f, 0.18f, 0.05f);
    float bevel = smoothstep(m, m + 0.16f, b.edge);
    // At the brick's rim the factor is 1.25 or 0.8; it settles to 1 as bevel reaches 1.
    float light = (b.bv < 0.5f ? 1.25f : 0.8f) * (1 - bevel) + bevel;
    // A slanted streak centred on bu = 0.3 + bv / 2, so it runs from 0.3 to 0.8 across the brick;
    // bevel keeps it off the rim.
    float shine = std::exp(-std::pow((b.bu - b.bv * 0.5f - 0.3f) * 5, 2.0f)) * 0.35f * bevel;
    Rgba c = mix(Rgba(0.70f, 0.50f, 0.10f), Rgba(0.95f, 0.78f, 0.25f), n * 0.5f + hashf(b.row, b.col, 142) * 0.5f);
    c = scaleRgb(c, light);
    return Rgba(c.r + shine, c.g + shine, c.b + shine * 0.6f);
}

Rgba gravel(float u, float v) {
    uint32_t id;
    float second;
    float d = tileCells(u, v, 14, 151, &id, &second);
    float gap = second - d;
    // Separate bytes of the id, so tint and brightness vary independently.
    float k = (id & 255) / 255.0f, k2 = ((id >> 8) & 255) / 255.0f;
    Rgba c = mix(Rgba(0.35f, 0.32f, 0.30f), Rgba(0.70f, 0.66f, 0.60f), k);
    c = mix(c, Rgba(0.55f, 0.45f, 0.38f), k2 * 0.4f);
    float shade = smoothstep(0.0f, 0.25f, gap) * (1.05f - d * 0.6f);
    return scaleRgb(c, 0.15f + 0.9f * shade);
}

Rgba crystal(float u, float v) {
    uint32_t id;
    float second;
    float d = tileCells(u, v, 4, 161, &id, &second);
    float gap = second - d;
    float facet = (id & 255) / 255.0f;
    // Makes 4 cycles along u and 6 along v, whole numbers that keep the tile seamless; facet
    // shifts the phase in each cell.
    float stripes = std::sin((u * 2 + v * 3 + facet) * 6.2831853f * 2) * 0.5f + 0.5f;
    Rgba c = mix(Rgba(0.55f, 0.70f, 0.95f), Rgba(0.85f, 0.65f, 1.0f), facet);
    c = scaleRgb(c, 0.65f + 0.3f * stripes * smoothstep(0.0f, 0.3f, gap) + 0.2f * (1 - d));
    float glint = std::exp(-gap * gap * 300) * 0.6f;
    return Rgba(c.r + glint, c.g + glint, c.b + glint);
}

Rgba dirt(float u, float v) {
    float n = fbm01(u, v, 4, 6, 171);
    float patches = smoothstep(0.35f, 0.65f, fbm01(u, v, 3, 3, 174));
    float grain = hashf((int)(u * S), (int)(v * S), 175);
    Rgba c = mix(Rgba(0.22f, 0.14f, 0.08f), Rgba(0.45f, 0.31f, 0.18f), n);
    c = mix(c, Rgba(0.36f, 0.27f, 0.17f), patches * 0.5f);
    // Pebbles of a few sizes, lit from the upper left.
    for (int layer = 0; layer < 2; ++layer) {
        uint32_t id;
        float second;
        int period = layer ? 14 : 6;
        float d = tileCells(u, v, period, 176 + layer, &id, &second);
        float size = layer ? 0.3f : 0.26f;
        // Keeps about one cell in four, so pebbles lie scattered.
        if ((id & 3) == 0 && d < size) {
            // Falls from 1.05 at the pebble's centre to 0.6 at its rim.
            float shadeK = 1.05f - d / size * 0.45f;
            // Skips the low two bits, which are 0 for every pebble drawn.
            Rgba stone = mix(Rgba(0.30f, 0.26f, 0.22f), Rgba(0.46f, 0.40f, 0.32f), ((id >> 4) & 255) / 255.0f);
            c = mix(c, scaleRgb(stone, shadeK), smoothstep(size, size * 0.8f, d));
        }
    }
    return scaleRgb(c, 0.88f + 0.2f * grain);
}

}  // namespace

bool makeRockTextures(const std::string& root) {
    // A plain function pointer, so the lambdas below must stay without captures to convert to it.
    typedef Rgba (*Recipe)(float, float);
    auto brick = [](float u, float v) {
        return bricks(u, v, 8, 4, 0.09f, Rgba(0.55f, 0.20f, 0.12f), Rgba(0.72f, 0.33f, 0.20f),
                      Rgba(0.72f, 0.68f, 0.62f), 181);
    };
    auto brick2 = [](float u, float v) {
        return bricks(u, v, 4, 2, 0.06f, Rgba(0.36f, 0.40f, 0.48f), Rgba(0.52f, 0.55f, 0.60f),
                      Rgba(0.18f, 0.18f, 0.20f), 182);
    };
    auto brick3 = [](float u, float v) {
        return bricks(u, v, 10, 3, 0.08f, Rgba(0.62f, 0.52f, 0.34f), Rgba(0.80f, 0.70f, 0.48f),
                      Rgba(0.35f, 0.28f, 0.20f), 183);
    };
    // The order sets the file numbers: wood becomes poly00.jpg and dirt poly12.jpg. Moving an
    // entry changes which picture a number shows.
    Recipe recipes[13] = {wood, metal, sand, emerald, brick, water, brick2, brick3, stone, goldBricks, gravel,
                          crystal, dirt};
    bool ok = true;
    for (int i = 0; i < 13; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "media/textures/poly%02d.jpg", i);
        // A failed save clears ok but does not stop the loop, so the remaining pictures are still
        // attempted.
        ok &= saveJpg(root, name, shade(S, S, recipes[i]));
    }
    return ok;
}
