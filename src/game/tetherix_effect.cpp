// The beam sound's filter: six first-order all-pass stages with feedback, whose
// coefficient sweeps with the beam. Runs on the mixer thread: no locks, no
// allocation, one sine per sample in wave mode.
#include "tetherixsound.h"

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>

#include <cmath>

TetherixParams tetherixParams;

namespace {
thread_local TetherixParams* shipParams = &tetherixParams;
}  // namespace

TetherixParams& shipTetherixParams() { return *shipParams; }

void setShipTetherixParams(TetherixParams* own) { shipParams = own ? own : &tetherixParams; }

namespace {

constexpr int kStages = 6;
constexpr float kFeedback = 0.35f;
constexpr float kSlew = 0.00004f;
constexpr float kScale = 32767.0f;
constexpr float kTwoPi = 6.2831855f;

// The filter's memory, kept from buffer to buffer and from one beam sound to the next.
float buf[kStages] = {};
float carry = 0;
float prev_gain = 0;

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

TetherixParamsLock::TetherixParamsLock() { SDL_LockAudio(); }
TetherixParamsLock::~TetherixParamsLock() { SDL_UnlockAudio(); }

void tetherixResetFilter() {
    for (float& b : buf) b = 0;
    carry = 0;
    prev_gain = 0;
}

void tetherixProcess(int16_t* samples, int count, int frequency) {
    if (frequency <= 0) return;
    TetherixParams& p = tetherixParams;
    const float f = static_cast<float>(frequency);
    for (int n = 0; n < count; ++n) {
        const float k = p.sound_change_scalar;
        const float x = samples[n] / kScale;
        float u = x + kFeedback * carry;

        if (!p.paused) p.volume = clampf(p.volume + k * p.volume_step / f, 0.0f, 1.0f);

        float g;
        if (!p.lfo_by_wave) {
            if (!p.paused) p.lfo = clampf(p.lfo + k * p.lfo_step / f, 0.0f, 1.0f);
            g = p.lfo;
        } else {
            if (!p.paused) {
                p.lfo_angle += k * p.lfo_angle_step / f;
                if (p.lfo_angle > kTwoPi) p.lfo_angle -= kTwoPi;
                if (p.lfo_angle < -kTwoPi) p.lfo_angle += kTwoPi;
            }
            g = (1.0f + static_cast<float>(std::sin(p.lfo_angle))) / 2.0f;
        }

        // The coefficient glides, so a jump of the sweep (a new shot) does not click.
        float a = 1.0f - g * 0.5f;
        if (a - prev_gain > kSlew) a = prev_gain + kSlew;
        if (a - prev_gain < -kSlew) a = prev_gain - kSlew;
        prev_gain = a;

        for (int i = 0; i < kStages; ++i) {
            const float w = u + a * buf[i];
            const float out = buf[i] - a * w;
            buf[i] = w;
            u = out;
        }
        carry = u;

        const float y = clampf(u * p.volume, -1.0f, 1.0f);
        samples[n] = static_cast<int16_t>(y * kScale);  // truncates toward zero
    }
}

void tetherix_effect(int /*channel*/, void* stream, int length, void* /*userData*/) {
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    if (!Mix_QuerySpec(&frequency, &format, &channels)) return;
    if (frequency <= 0) return;
    if (format != AUDIO_S16LSB && format != AUDIO_S16MSB) return;
    if (!stream || length < 2) return;
    int16_t* samples = static_cast<int16_t*>(stream);
    const int count = length / 2;
    // Samples in the other byte order are turned around for the filter and back.
    const bool swapped = format != AUDIO_S16SYS;
    if (swapped)
        for (int i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(SDL_Swap16(static_cast<Uint16>(samples[i])));
    tetherixProcess(samples, count, frequency);
    if (swapped)
        for (int i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(SDL_Swap16(static_cast<Uint16>(samples[i])));
}
