// The beam sound's filter, on buffers with known input.
#include <gtest/gtest.h>

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>

#include <cmath>
#include <vector>

#include "tetherixsound.h"

namespace {

constexpr int kRate = 44100;

class TetherixTest : public ::testing::Test {
protected:
    void SetUp() override {
        tetherixParams = TetherixParams();
        tetherixResetFilter();
    }
    // Runs silence through the filter until the coefficient has settled.
    void settle() {
        std::vector<int16_t> silence(30000, 0);
        tetherixProcess(silence.data(), static_cast<int>(silence.size()), kRate);
    }
    // The first output sample for an impulse of the given height.
    int impulse(int16_t height) {
        int16_t s = height;
        tetherixProcess(&s, 1, kRate);
        return s;
    }
};

}  // namespace

TEST_F(TetherixTest, ImpulseThroughSixStagesAtBothEndsOfTheSweep) {
    tetherixParams.volume = 1;
    // Sweep 0: coefficient 1, each stage negates its input, six of them pass it unchanged.
    settle();
    EXPECT_NEAR(impulse(16384), 16384, 1);

    // Sweep 1: coefficient 0.5, the first sample is scaled by 0.5^6.
    SetUp();
    tetherixParams.volume = 1;
    tetherixParams.lfo = 1;
    settle();
    EXPECT_NEAR(impulse(16384), 256, 1);
}

TEST_F(TetherixTest, SilenceStaysSilentAndVolumeZeroSilencesAll) {
    tetherixParams.volume = 1;
    std::vector<int16_t> silence(4096, 0);
    tetherixProcess(silence.data(), 4096, kRate);
    for (int16_t s : silence) ASSERT_EQ(s, 0);

    tetherixParams.volume = 0;
    std::vector<int16_t> loud(4096);
    for (size_t i = 0; i < loud.size(); ++i) loud[i] = static_cast<int16_t>((i % 2) ? 30000 : -30000);
    tetherixProcess(loud.data(), 4096, kRate);
    for (int16_t s : loud) ASSERT_EQ(s, 0);
}

TEST_F(TetherixTest, OutputIsClampedAndVolumeNeverExceedsOne) {
    tetherixParams.volume = 0.5f;
    tetherixParams.volume_step = 100;  // would overshoot within the buffer
    std::vector<int16_t> loud(8192);
    for (size_t i = 0; i < loud.size(); ++i) loud[i] = static_cast<int16_t>((i / 7) % 2 ? 32767 : -32768);
    tetherixProcess(loud.data(), 8192, kRate);
    EXPECT_EQ(tetherixParams.volume, 1.0f);
    for (int16_t s : loud) {
        ASSERT_GE(s, -32767);
        ASSERT_LE(s, 32767);
    }
}

TEST_F(TetherixTest, CoefficientGlidesAfterAJump) {
    // From the reset coefficient 0 towards 1 (sweep 0) at 0.00004 per sample:
    // halfway after 12500 samples, so an impulse there sees about 0.5^6.
    tetherixParams.volume = 1;
    std::vector<int16_t> silence(12500, 0);
    tetherixProcess(silence.data(), 12500, kRate);
    EXPECT_NEAR(impulse(16384), 256, 2);
}

TEST_F(TetherixTest, PausedRampsStandStill) {
    tetherixParams.volume = 0.5f;
    tetherixParams.volume_step = 1;
    tetherixParams.lfo = 0.25f;
    tetherixParams.lfo_step = 1;
    tetherixParams.lfo_angle = 1;
    tetherixParams.lfo_angle_step = 3;
    tetherixParams.paused = true;
    std::vector<int16_t> buf(2048, 1000);
    for (int i = 0; i < 10; ++i) tetherixProcess(buf.data(), 2048, kRate);
    tetherixParams.lfo_by_wave = true;
    for (int i = 0; i < 10; ++i) tetherixProcess(buf.data(), 2048, kRate);
    EXPECT_EQ(tetherixParams.volume, 0.5f);
    EXPECT_EQ(tetherixParams.lfo, 0.25f);
    EXPECT_EQ(tetherixParams.lfo_angle, 1.0f);
}

TEST_F(TetherixTest, SpeedScalarScalesEveryRamp) {
    for (float k : {0.15f, 1.0f, 2.0f}) {
        SetUp();
        tetherixParams.sound_change_scalar = k;
        tetherixParams.volume_step = -0.5f;
        tetherixParams.volume = 1;
        tetherixParams.lfo_step = 1.2f;
        std::vector<int16_t> buf(4410, 0);  // 0.1 s
        tetherixProcess(buf.data(), 4410, kRate);
        EXPECT_NEAR(tetherixParams.volume, 1 - 0.05f * k, 5e-4) << k;
        EXPECT_NEAR(tetherixParams.lfo, 0.12f * k, 5e-4) << k;

        tetherixParams.lfo_by_wave = true;
        tetherixParams.lfo_angle = 0;
        tetherixParams.lfo_angle_step = 4;
        tetherixProcess(buf.data(), 4410, kRate);
        EXPECT_NEAR(tetherixParams.lfo_angle, 0.4f * k, 5e-4) << k;
    }
}

TEST_F(TetherixTest, SinePhaseWrapsAtTwoPi) {
    tetherixParams.lfo_by_wave = true;
    tetherixParams.lfo_angle = 6.2f;
    tetherixParams.lfo_angle_step = 44100;  // one radian per sample
    int16_t s[1] = {0};
    tetherixProcess(s, 1, kRate);
    EXPECT_NEAR(tetherixParams.lfo_angle, 7.2f - 6.2831855f, 1e-5);
    tetherixParams.lfo_angle = -6.2f;
    tetherixParams.lfo_angle_step = -44100;
    tetherixProcess(s, 1, kRate);
    EXPECT_NEAR(tetherixParams.lfo_angle, -7.2f + 6.2831855f, 1e-5);
}

// The mixer callback checks the output format on every call.
TEST_F(TetherixTest, EffectProcessesSigned16BitOnly) {
    std::vector<int16_t> ref(512, 12000);
    tetherixParams.volume = 0;

    // No mixer open: nothing to check against, the buffer passes unchanged.
    std::vector<int16_t> buf = ref;
    tetherix_effect(0, buf.data(), 1024, nullptr);
    EXPECT_EQ(buf, ref);

    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    const struct {
        Uint16 format;
        bool processed;
    } cases[] = {{AUDIO_U8, false}, {AUDIO_S8, false}, {AUDIO_U16SYS, false}, {AUDIO_S16SYS, true}};
    int checked = 0;
    for (const auto& c : cases) {
        ASSERT_EQ(Mix_OpenAudio(kRate, c.format, 2, 1024), 0) << Mix_GetError();
        int f = 0, ch = 0;
        Uint16 fmt = 0;
        Mix_QuerySpec(&f, &fmt, &ch);
        if (fmt == c.format) {
            buf = ref;
            tetherix_effect(0, buf.data(), 1024, nullptr);
            // Volume 0 zeroes a processed buffer.
            EXPECT_EQ(buf == ref, !c.processed) << "format " << std::hex << c.format;
            ++checked;
        }
        Mix_CloseAudio();
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    EXPECT_GE(checked, 2) << "the mixer gave none of the formats asked for";
}

// Samples in the other byte order are filtered as the numbers they are, not as
// their bytes read backwards.
TEST_F(TetherixTest, OtherByteOrderIsFilteredByValue) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    const Uint16 other = AUDIO_S16SYS == AUDIO_S16LSB ? AUDIO_S16MSB : AUDIO_S16LSB;
    ASSERT_EQ(Mix_OpenAudio(kRate, other, 2, 1024), 0) << Mix_GetError();
    int f = 0, ch = 0;
    Uint16 fmt = 0;
    Mix_QuerySpec(&f, &fmt, &ch);
    if (fmt == other && f == kRate) {
        tetherixParams.volume = 0.5f;
        settle();  // sweep 0: the first sample of an impulse passes, at the volume
        int16_t s[2] = {static_cast<int16_t>(SDL_Swap16(1000)), 0};
        tetherix_effect(0, s, 2, nullptr);
        EXPECT_NEAR(static_cast<int16_t>(SDL_Swap16(static_cast<Uint16>(s[0]))), 500, 1);
    }
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (fmt != other) GTEST_SKIP() << "the mixer would not open in the other byte order";
}
