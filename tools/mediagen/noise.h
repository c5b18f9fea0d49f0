#pragma once
// Deterministic noise for the recipes. Every tiling function repeats exactly
// over its period, so pictures built from it have no seams.
#include <cstdint>

uint32_t hash3(int x, int y, uint32_t seed);
// 0..1 from a lattice point.
float hashf(int x, int y, uint32_t seed);

// Gradient noise in about -1..1, repeating every `period` lattice cells.
float tileNoise(float x, float y, int periodX, int periodY, uint32_t seed);
// Sum of octaves (each doubling frequency and period, gain per octave); u and v
// in 0..1 cover exactly one repeat of the base period.
float tileFbm(float u, float v, int period, int octaves, uint32_t seed, float gain = 0.5f);
// The same with separate periods across and down (stretched patterns).
float tileFbm2(float u, float v, int periodX, int periodY, int octaves, uint32_t seed,
               float gain = 0.5f);
// Distance to the nearest feature point of a tiling cellular pattern (0..~1),
// plus the id of that cell in `cellId` and the second distance in `second`.
float tileCells(float u, float v, int period, uint32_t seed, uint32_t* cellId = nullptr,
                float* second = nullptr);

// A small linear congruential generator for placing things.
class Rng {
public:
    explicit Rng(uint32_t seed) : s(seed * 2654435761u + 1) {}
    uint32_t next() {
        s = s * 1664525u + 1013904223u;
        return s;
    }
    float uniform() { return (float)((next() >> 8) & 0xFFFFFF) / 16777216.0f; }
    float range(float a, float b) { return a + (b - a) * uniform(); }

private:
    uint32_t s;
};
