/*
 * Seeded noise that repeats without a seam, all of it derived from one integer hash. Smooth
 * gradient noise, its layered sums and the cell pattern wrap their lattice coordinates to the
 * period before hashing, so opposite edges meet. Nothing is stored between calls: equal arguments
 * give equal results.
 */
#include "noise.h"

#include <cmath>

uint32_t hash3(int x, int y, uint32_t seed) {
    uint32_t h = seed * 0x9E3779B9u ^ (uint32_t)x * 0x85EBCA6Bu ^ (uint32_t)y * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// Keeps 24 bits, which a float holds exactly. Both 0 and 1 can occur.
float hashf(int x, int y, uint32_t seed) { return (hash3(x, y, seed) & 0xFFFFFF) / 16777215.0f; }

// C++ remainders take the sign of v, so -1 with period 4 gives -1 and is lifted to 3.
static int wrapi(int v, int p) {
    v %= p;
    return v < 0 ? v + p : v;
}

static float grad(int ix, int iy, float dx, float dy, int px, int py, uint32_t seed) {
    uint32_t h = hash3(wrapi(ix, px), wrapi(iy, py), seed);
    float a = (h & 0xFFFF) / 65536.0f * 6.2831853f;
    return std::cos(a) * dx + std::sin(a) * dy;
}

float tileNoise(float x, float y, int px, int py, uint32_t seed) {
    int ix = (int)std::floor(x), iy = (int)std::floor(y);
    float fx = x - ix, fy = y - iy;
    // This quintic fade has zero slope at 0 and 1, which hides the cell borders.
    float ux = fx * fx * fx * (fx * (fx * 6 - 15) + 10);
    float uy = fy * fy * fy * (fy * (fy * 6 - 15) + 10);
    float n00 = grad(ix, iy, fx, fy, px, py, seed);
    float n10 = grad(ix + 1, iy, fx - 1, fy, px, py, seed);
    float n01 = grad(ix, iy + 1, fx, fy - 1, px, py, seed);
    float n11 = grad(ix + 1, iy + 1, fx - 1, fy - 1, px, py, seed);
    float a = n00 + (n10 - n00) * ux, b = n01 + (n11 - n01) * ux;
    return (a + (b - a) * uy) * 1.41f;
}

float tileFbm(float u, float v, int period, int octaves, uint32_t seed, float gain) {
    return tileFbm2(u, v, period, period, octaves, seed, gain);
}

// Frequency and period double together, so each octave still tiles. Dividing by the summed
// amplitudes keeps the scale independent of the octave count, which must be at least 1.
float tileFbm2(float u, float v, int px, int py, int octaves, uint32_t seed, float gain) {
    float sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * tileNoise(u * px, v * py, px, py, seed + o * 7919u);
        norm += amp;
        amp *= gain;
        px *= 2;
        py *= 2;
    }
    return sum / norm;
}

float tileCells(float u, float v, int period, uint32_t seed, uint32_t* cellId, float* second) {
    float x = u * period, y = v * period;
    int ix = (int)std::floor(x), iy = (int)std::floor(y);
    float best = 1e9f, best2 = 1e9f;
    uint32_t id = 0;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            int cx = ix + i, cy = iy + j;
            int wx = wrapi(cx, period), wy = wrapi(cy, period);
            // The point's offset comes from the wrapped cell but its position from the unwrapped
            // one, so distances stay right across the edge.
            float px = cx + hashf(wx, wy, seed), py = cy + hashf(wx, wy, seed + 101);
            float d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
            if (d < best) {
                best2 = best;
                best = d;
                id = hash3(wx, wy, seed + 55);
            } else if (d < best2) {
                best2 = d;
            }
        }
    if (cellId) *cellId = id;
    if (second) *second = best2;
    return best;
}
