#pragma once
// Small sound-synthesis toolkit: oscillators, noise, filters, envelopes and a
// 16-bit PCM WAV writer. Everything is deterministic.
#include <cstdint>
#include <string>
#include <vector>

const int kRate = 44100;
const double kPi = 3.14159265358979323846;

typedef std::vector<float> Wave;  // mono samples, nominally -1..1

// Band-limited (polyBLEP) sawtooth and square at phase p (0..1) advancing dp.
float polyBlepSaw(double p, double dp);
float polyBlepSquare(double p, double dp);

// White noise in -1..1 from a fixed seed.
class Noise {
public:
    explicit Noise(uint32_t seed) : s(seed * 747796405u + 2891336453u) {}
    float next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return (float)((int32_t)s) / 2147483648.0f;
    }

private:
    uint32_t s;
};

// Chamberlin state-variable filter: low, band and high outputs.
struct Svf {
    float low = 0, band = 0;
    // cutoff in Hz, q about 0.5 (soft) to 10 (ringing). Returns the chosen output.
    float lp(float in, float cutoff, float q = 0.7f);
    float bp(float in, float cutoff, float q = 0.7f);
    float hp(float in, float cutoff, float q = 0.7f);
    void step(float in, float cutoff, float q, float& l, float& b, float& h);
};

// Exponential decay from 1 with the given time to fall to about 1/1000.
float decay(float t, float time60);
// Attack-hold-release gate: rises over `a`, holds until `len`, falls over `r`.
float gate(float t, float a, float len, float r);

// Scales to the given peak.
void normalise(Wave& w, float peak = 0.97f);
// Short fades at both ends against clicks (not for loops).
void softEnds(Wave& w, float fadeIn = 0.002f, float fadeOut = 0.01f);
// Filters applied around the loop twice so that the end flows into the start.
void loopLowpass(Wave& w, float cutoff, float q = 0.7f);

// channels 1 or 2 (interleaved when 2).
bool writeWav(const std::string& path, const Wave& samples, int channels);
