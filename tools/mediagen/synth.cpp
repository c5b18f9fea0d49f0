/*
 * Builds sounds sample by sample and stores them as 16-bit PCM. Oscillators and envelopes depend
 * only on the phase or time passed in, while a filter carries state, so it serves one signal and
 * runs once per sample in order. Finished waves are scaled or faded as a whole and clamped on
 * writing.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Rounds a jump over one step on each side of the wrap. A saw at p = 0 gives -1 - (-1) = 0, midway
// between its ends, instead of a hard step that would alias.
static float blep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return (float)(t + t - t * t - 1.0);
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return (float)(t * t + t + t + 1.0);
    }
    return 0;
}

float polyBlepSaw(double p, double dp) { return (float)(2.0 * p - 1.0) - blep(p, dp); }

float polyBlepSquare(double p, double dp) {
    float v = p < 0.5 ? 1.0f : -1.0f;
    v += blep(p, dp);
    // Half a turn away lies the falling edge, which needs the opposite correction.
    double q = p + 0.5;
    if (q >= 1) q -= 1;
    v -= blep(q, dp);
    return v;
}

void Svf::step(float in, float cutoff, float q, float& l, float& b, float& h) {
    // Cutoffs above 8820 Hz are held there, and q below 0.5 is raised to it. The order of updates
    // matters: high uses the new low, and band uses the new high.
    float f = 2.0f * (float)std::sin(kPi * std::min(cutoff, kRate * 0.2f) / kRate);
    float damp = 1.0f / std::max(q, 0.5f);
    low += f * band;
    float high = in - low - damp * band;
    band += f * high;
    l = low, b = band, h = high;
}

float Svf::lp(float in, float cutoff, float q) {
    float l, b, h;
    step(in, cutoff, q, l, b, h);
    return l;
}
float Svf::bp(float in, float cutoff, float q) {
    float l, b, h;
    step(in, cutoff, q, l, b, h);
    return b;
}
float Svf::hp(float in, float cutoff, float q) {
    float l, b, h;
    step(in, cutoff, q, l, b, h);
    return h;
}

float decay(float t, float time60) { return t < 0 ? 0 : std::exp(-6.9f * t / time60); }

float gate(float t, float a, float len, float r) {
    if (t < 0) return 0;
    if (t < a) return t / a;
    if (t < len) return 1;
    if (t < len + r) return 1 - (t - len) / r;
    return 0;
}

void normalise(Wave& w, float peak) {
    float m = 0;
    for (float s : w) m = std::max(m, std::fabs(s));
    // A silent wave stays as it is; scaling it would divide by zero.
    if (m <= 0) return;
    for (float& s : w) s *= peak / m;
}

void softEnds(Wave& w, float fadeIn, float fadeOut) {
    int a = (int)(fadeIn * kRate), b = (int)(fadeOut * kRate);
    for (int i = 0; i < a && i < (int)w.size(); ++i) w[i] *= (float)i / a;
    for (int i = 0; i < b && i < (int)w.size(); ++i) w[w.size() - 1 - i] *= (float)i / b;
}

void loopLowpass(Wave& w, float cutoff, float q) {
    Svf f;
    for (float s : w) f.lp(s, cutoff, q);  // settle on one lap
    for (float& s : w) s = f.lp(s, cutoff, q);
}

static void put16(FILE* f, int v) {
    unsigned char b[2] = {(unsigned char)(v & 255), (unsigned char)((v >> 8) & 255)};
    std::fwrite(b, 1, 2, f);
}
static void put32(FILE* f, uint32_t v) {
    unsigned char b[4] = {(unsigned char)(v & 255), (unsigned char)((v >> 8) & 255), (unsigned char)((v >> 16) & 255),
                          (unsigned char)(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

bool writeWav(const std::string& path, const Wave& samples, int channels) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    uint32_t bytes = (uint32_t)samples.size() * 2;
    std::fwrite("RIFF", 1, 4, f);
    put32(f, 36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1);
    put16(f, channels);
    put32(f, kRate);
    put32(f, kRate * channels * 2);
    put16(f, channels * 2);
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, bytes);
    for (float s : samples) {
        // Clamping comes first: 1.2 would become 39320, which wraps to a negative 16-bit sample.
        int v = (int)std::lround(std::max(-1.0f, std::min(1.0f, s)) * 32767.0f);
        put16(f, v);
    }
    return std::fclose(f) == 0;
}
