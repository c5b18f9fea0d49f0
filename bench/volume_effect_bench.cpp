// LIBS: vw_audio
// Cost of the per-channel volume effect, which the mixer thread runs for every
// buffer of every playing channel: nanoseconds per sample, steady and fading.
#include <SDL.h>
#include <SDL_mixer.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "multisound.h"

// Calls volume_callback directly on channel 0 in two passes, steady then fading, and prints each
// average. Volume and fade are set before a pass's clock starts, so setup stays out of the
// figures.
int main() {
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 1024) != 0) {
        printf("no audio device (set SDL_AUDIODRIVER=dummy): %s\n", SDL_GetError());
        return 1;
    }
    MultiSound::initChannels();
    MultiSound::setVolumeScalar(0.8f);
    std::vector<int16_t> buffer(2048, 12345);
    const int rounds = 20000;
    for (int fading = 0; fading < 2; ++fading) {
        // Holding the lock keeps SDL's audio callback from running between the two writes.
        SDL_LockAudio();
        channelData[0].volume = 0.7f;
        channelData[0].fade = fading ? 0.7f : -1.0f;
        SDL_UnlockAudio();
        auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; ++r) {
            // A fade that has reached zero starts again at 0.7, so later rounds still have volume
            // to fade.
            if (fading && channelData[0].volume <= 0.0f) channelData[0].volume = 0.7f;
            // The length is in bytes: 2048 samples of two bytes give 4096.
            volume_callback(0, buffer.data(), static_cast<int>(buffer.size() * 2), nullptr);
        }
        double ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        // The divisor is 20000 * 2048 = 40,960,000 samples, counting left and right separately.
        double perSample = ns / (static_cast<double>(rounds) * buffer.size());
        printf("volume effect, %s: %.2f ns per sample, %.1f us per 1024-frame stereo buffer\n",
               fading ? "fading" : "steady", perSample, perSample * buffer.size() / 1000.0);
    }
    Mix_CloseAudio();
    SDL_Quit();
    return 0;
}
