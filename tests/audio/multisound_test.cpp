// MultiSound on the real mixer (dummy driver): variants, repeat policies, the
// volume effect and its fade, the channel-finished hook, panning, reloads and
// the silent path.
#include <atomic>
#include <cmath>
#include <limits>
#include <list>
#include <thread>

#include "audio_fixture.h"
#include "qrandom.h"

using audiotest::AudioTest;
using audiotest::framesFor;
using audiotest::MixerFrozen;
using audiotest::record;
using audiotest::waitFor;
using audiotest::wavBytes;

namespace {

const float NONE = -1.0f;

}  // namespace

TEST_F(AudioTest, VariantsRunUpToTheFirstMissingOrUndecodableFile) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // index i is variant i + 1; "" = no file, "bad" = junk
        size_t expected;
    };
    const std::string wav = wavBytes(100);
    const Case cases[] = {
        {"none", {}, 0},
        {"three then a gap", {wav, wav, wav, "", wav}, 3},
        {"junk second", {wav, "bad", wav}, 1},
        {"nine present, eight kept", {wav, wav, wav, wav, wav, wav, wav, wav, wav}, 8},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "v" + std::to_string(n++) + "_";
        for (size_t i = 0; i < c.files.size(); ++i) {
            if (c.files[i].empty()) continue;
            writeSound("normal/", name, static_cast<int>(i) + 1,
                       c.files[i] == "bad" ? "RIFF junk" : c.files[i]);
        }
        MultiSound& s = sound(name, 0, false, "normal/");
        EXPECT_EQ(c.expected, s.variants.size()) << c.what;
        EXPECT_EQ(name, s.name);
        EXPECT_EQ("normal/", s.soundSet);
    }
}

TEST_F(AudioTest, SoundWithoutVariantsPlaysNothing) {
    MultiSound& s = sound("missing", 0, false);
    last_channel = 5;
    s.play(1.0f, Qor::Vector3(0, 0, 0));
    EXPECT_EQ(-1, last_channel);
    EXPECT_EQ(0, Mix_Playing(-1));
}

TEST_F(AudioTest, VariantIsPickedByTheGameGenerator) {
    for (int i = 1; i <= 3; ++i) writeSound("", "pick", i, wavBytes(framesFor(500)));
    MultiSound& s = sound("pick", 0, false);
    ASSERT_EQ(3u, s.variants.size());

    MixerFrozen frozen;
    Qor::qsrand(11);
    std::vector<int> expected;
    for (int i = 0; i < 12; ++i) expected.push_back(Qor::qrand() % 3);
    Qor::qsrand(11);
    std::vector<bool> used(3, false);
    for (int i = 0; i < 12; ++i) {
        s.play(1.0f);
        ASSERT_NE(-1, last_channel);
        EXPECT_EQ(s.variants[expected[i]], Mix_GetChunk(last_channel)) << "play " << i;
        used[expected[i]] = true;
        Mix_HaltChannel(last_channel);
    }
    EXPECT_TRUE(used[0] && used[1] && used[2]);
}

TEST_F(AudioTest, RestartPolicyFadesTheOldInstanceAndStartsANewOne) {
    writeSound("", "coin", 1, wavBytes(framesFor(2000)));
    MultiSound& s = sound("coin", MultiSound::REPEAT_RESTART, false);

    MixerFrozen frozen;  // expiry needs the mixer thread, which stands still
    s.play(0.8f);
    ASSERT_EQ(0, last_channel);
    s.play(0.6f);
    ASSERT_EQ(1, last_channel);
    EXPECT_FLOAT_EQ(0.8f, channelData[0].fade);  // fading from its volume
    EXPECT_EQ(NONE, channelData[1].fade);

    // The fading first instance is still the lowest channel of the sound: a
    // third play expires it again and leaves the second one alone.
    s.play(1.0f);
    ASSERT_EQ(2, last_channel);
    EXPECT_FLOAT_EQ(0.8f, channelData[0].fade);
    EXPECT_EQ(NONE, channelData[1].fade);
    EXPECT_EQ(NONE, channelData[2].fade);
    EXPECT_EQ(3, Mix_Playing(-1));
}

TEST_F(AudioTest, RestartedInstanceEndsAfterTheFade) {
    writeSound("", "coin", 1, wavBytes(framesFor(2000)));
    MultiSound& s = sound("coin", MultiSound::REPEAT_RESTART, false);
    s.play(1.0f);
    s.play(1.0f);
    // The first channel is halted by the library 100 ms later and its record freed.
    ASSERT_TRUE(waitFor([] { return Mix_Playing(0) == 0; }));
    ChannelData r = record(0);
    EXPECT_EQ(-1.0f, r.volume);
    EXPECT_EQ(NONE, r.fade);
    EXPECT_EQ(nullptr, r.owner);
    EXPECT_EQ(1, Mix_Playing(1));
}

TEST_F(AudioTest, SingleInstanceLoopKeepsOneChannelAndItsTailNeverBlocks) {
    writeSound("normal/", "propulsion", 1, wavBytes(framesFor(50)));
    MultiSound& s = sound("propulsion", MultiSound::REPEAT_SINGLE, true, "normal/");

    MixerFrozen frozen;
    for (int frame = 0; frame < 10; ++frame) s.play(1.0f, Qor::Vector3(frame * 0.1f, 0, 0));
    EXPECT_EQ(1, instances(s));
    EXPECT_EQ(1, Mix_Playing(-1));
    EXPECT_TRUE(channelData[0].positional);

    s.stop();
    EXPECT_EQ(nullptr, channelData[0].owner);  // the tail is no instance any more
    EXPECT_FLOAT_EQ(1.0f, channelData[0].fade);
    s.play(1.0f);
    EXPECT_EQ(1, last_channel);  // started at once, beside the fading tail
    EXPECT_EQ(1, instances(s));
}

TEST_F(AudioTest, AtMostNHaltsTheHighestRunningChannel) {
    writeSound("", "falling_letter", 1, wavBytes(framesFor(2000)));
    writeSound("", "shippart", 1, wavBytes(framesFor(2000)));
    MultiSound& letters = sound("falling_letter", 2, false);
    MultiSound& debris = sound("shippart", 4, false);

    MixerFrozen frozen;
    letters.play(1.0f);
    letters.play(1.0f);
    ASSERT_EQ(1, last_channel);
    letters.play(0.5f);
    // Channel 1 was halted and is the first free one again.
    EXPECT_EQ(1, last_channel);
    EXPECT_FLOAT_EQ(0.5f, channelData[1].volume);
    EXPECT_EQ(2, instances(letters));

    for (int i = 0; i < 5; ++i) debris.play(1.0f);
    EXPECT_EQ(4, instances(debris));
    EXPECT_EQ(6, Mix_Playing(-1));
}

TEST_F(AudioTest, FullMixerDropsAPlayUnlessAChannelIsFading) {
    writeSound("", "hit", 1, wavBytes(framesFor(2000)));
    writeSound("", "zoomin", 1, wavBytes(framesFor(2000)));
    MultiSound& hit = sound("hit", MultiSound::REPEAT_UNLIMITED, false);
    MultiSound& zoom = sound("zoomin", MultiSound::REPEAT_RESTART, false);

    MixerFrozen frozen;
    for (int i = 0; i < 7; ++i) hit.play(1.0f);
    zoom.play(1.0f);
    ASSERT_EQ(7, last_channel);

    hit.play(1.0f);
    EXPECT_EQ(-1, last_channel);  // all eight busy, none fading
    EXPECT_EQ(7, instances(hit));

    zoom.stop();
    hit.play(0.25f);
    EXPECT_EQ(7, last_channel);  // took over the fading channel
    EXPECT_EQ(&hit, channelData[7].owner);
    EXPECT_FLOAT_EQ(0.25f, channelData[7].volume);
    EXPECT_EQ(NONE, channelData[7].fade);
    EXPECT_EQ(8, instances(hit));
}

TEST_F(AudioTest, VolumesAreClampedAndASilentPlayIsNoInstance) {
    writeSound("", "tetherix", 1, wavBytes(framesFor(2000)));
    MultiSound& s = sound("tetherix", MultiSound::REPEAT_SINGLE, true);

    MixerFrozen frozen;
    s.play(-0.5f);
    EXPECT_EQ(0.0f, channelData[0].volume);
    EXPECT_EQ(0, instances(s));
    s.play(1.7f);  // the silent one did not block it
    ASSERT_EQ(1, last_channel);
    EXPECT_EQ(1.0f, channelData[1].volume);
    s.play(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(-1, last_channel);  // single instance already running
}

TEST_F(AudioTest, VolumeScalarIsClampedAndWorksWithoutSound) {
    const float cases[][2] = {{0.3f, 0.3f}, {1.5f, 1.0f}, {-2.0f, 0.0f}, {1.0f, 1.0f}};
    for (auto& c : cases) {
        MultiSound::setVolumeScalar(c[0]);
        EXPECT_FLOAT_EQ(c[1], MultiSound::getVolumeScalar()) << c[0];
    }
    disableAllSounds = true;
    MultiSound::setVolumeScalar(0.5f);
    EXPECT_FLOAT_EQ(0.5f, MultiSound::getVolumeScalar());
}

// The volume effect itself, called the way the mixer calls it.
TEST_F(AudioTest, VolumeEffectScalesEverySampleTowardZero) {
    struct Case {
        float volume, scalar;
        int16_t in, out;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 16000, 16000},   {0.5f, 0.5f, 16000, 4000}, {0.5f, 0.5f, -16000, -4000},
        {0.5f, 1.0f, 3, 1},           {0.5f, 1.0f, -3, -1},      {0.0f, 1.0f, 32767, 0},
        {1.0f, 1.0f, -32768, -32768}, {1.0f, 0.0f, 1234, 0},
    };
    for (const Case& c : cases) {
        {
            MixerFrozen frozen;
            channelData[3].volume = c.volume;
            channelData[3].fade = NONE;
        }
        MultiSound::setVolumeScalar(c.scalar);
        std::vector<int16_t> buf(64, c.in);
        volume_callback(3, buf.data(), static_cast<int>(buf.size() * 2), nullptr);
        for (int16_t v : buf) ASSERT_EQ(c.out, v) << c.volume << " " << c.scalar << " " << c.in;
        EXPECT_EQ(c.volume, channelData[3].volume);  // not fading: unchanged
    }
}

TEST_F(AudioTest, FadeFallsByOneOverATenthOfASecond) {
    // 0.1 s of stereo output is 8820 samples. At full volume the channel reaches
    // silence at the end of them (give or take the rounding of 8820 float steps);
    // at half volume after 50 ms; and it stays silent.
    struct Case {
        float start;
        int silentFrom;
    };
    const Case cases[] = {{1.0f, 8820 + 20}, {0.5f, 4410 + 20}};
    for (const Case& c : cases) {
        {
            MixerFrozen frozen;
            channelData[2].volume = c.start;
            channelData[2].fade = c.start;
        }
        std::vector<int16_t> buf(8820 * 2, 20000);
        volume_callback(2, buf.data(), static_cast<int>(buf.size() * 2), nullptr);
        EXPECT_GT(buf[0], 0);
        EXPECT_GT(buf[c.silentFrom - 40], 0) << c.start;
        for (size_t i = static_cast<size_t>(c.silentFrom); i < buf.size(); ++i)
            ASSERT_EQ(0, buf[i]) << "start " << c.start << " sample " << i;
        EXPECT_EQ(0.0f, channelData[2].volume);
    }
}

TEST_F(AudioTest, StoppedChannelFadesThenItsRecordIsFreed) {
    writeSound("", "hit", 1, wavBytes(framesFor(2000)));
    MultiSound& s = sound("hit", MultiSound::REPEAT_UNLIMITED, false);
    s.play(0.5f);
    ASSERT_EQ(0, last_channel);
    s.stop();
    {
        ChannelData r = record(0);
        EXPECT_FLOAT_EQ(0.5f, r.fade);
        EXPECT_EQ(&s, r.owner);  // unlimited sounds keep owning their tail
    }
    s.stop();  // already fading: left alone
    EXPECT_FLOAT_EQ(0.5f, record(0).fade);

    ASSERT_TRUE(waitFor([] { return Mix_Playing(0) == 0; }));
    ChannelData r = record(0);
    EXPECT_EQ(-1.0f, r.volume);
    EXPECT_EQ(NONE, r.fade);
    EXPECT_EQ(nullptr, r.owner);
}

TEST_F(AudioTest, ChannelFinishedHookFreesTheRecordAtTheNaturalEndAndOnHalt) {
    writeSound("", "short", 1, wavBytes(framesFor(20)));
    writeSound("", "long", 1, wavBytes(framesFor(2000)));
    MultiSound& shortSound = sound("short", 0, false);
    MultiSound& longSound = sound("long", 0, false);

    shortSound.play(1.0f, Qor::Vector3(1, 2, 3));
    ASSERT_EQ(0, last_channel);
    ASSERT_TRUE(waitFor([] { return Mix_Playing(0) == 0; }));
    ChannelData r = record(0);
    EXPECT_EQ(-1.0f, r.volume);
    EXPECT_EQ(nullptr, r.owner);
    EXPECT_TRUE(r.positional);  // kept until the next play overwrites it
    EXPECT_EQ(Qor::Vector3(1, 2, 3), r.position);

    longSound.play(1.0f);
    ASSERT_EQ(0, last_channel);
    EXPECT_FALSE(record(0).positional);
    Mix_HaltChannel(0);  // the hook runs inside the halt, on this thread
    EXPECT_EQ(-1.0f, channelData[0].volume);
    EXPECT_EQ(nullptr, channelData[0].owner);
}

TEST(EarGain, FallsLinearlyToZeroAtElevenUnits) {
    struct Case {
        float d;
        int gain;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.0f, 254}, {1.8f, 213}, {3.6f, 171}, {5.5f, 127}, {10.99f, 1},
        {11.0f, 0},  {11.5f, 0},  {1e30f, 0},  {inf, 0},    {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.gain, MultiSound::earGain(c.d)) << c.d;
}

namespace {

// What the mixer finally writes, taken from its post-mix hook.
std::atomic<int> mixedLeft(0), mixedRight(0), mixCount(0);

void captureMix(void*, Uint8* stream, int len) {
    if (len < 4 * 64) return;
    const Sint16* s = reinterpret_cast<const Sint16*>(stream);
    mixedLeft = s[2 * 32];
    mixedRight = s[2 * 32 + 1];
    ++mixCount;
}

struct Captured {
    int left, right;
};

Captured captureAfterChange() {
    const int start = mixCount;
    waitFor([&] { return mixCount >= start + 3; });
    return Captured{mixedLeft, mixedRight};
}

// SDL_mixer's panning multiplies each side by gain / 255.
int panned(int sample, int gain) { return static_cast<int>(sample * (gain / 255.0f)); }

}  // namespace

TEST_F(AudioTest, PanningBetweenTwoEarsThroughTheMixer) {
    writeSound("", "tone", 1, wavBytes(framesFor(200), 2, 16000));
    MultiSound& s = sound("tone", MultiSound::REPEAT_SINGLE, true);
    Mix_SetPostMix(captureMix, nullptr);

    struct Case {
        Qor::Vector3 camera;  // listener placed here (translation by minus it)
        Qor::Vector3 source;
        int left, right;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 213, 213},      // the camera origin
        {{0, 0, 0}, {-1.8f, 0, 0}, 254, 171},  // at the left ear
        {{0, 0, 0}, {1.8f, 0, 0}, 171, 254},
        {{0, 0, 0}, {10.0f, 0, 0}, 0, 65},   // 11.8 and 8.2 from the ears
        {{0, 0, 0}, {0, 0, 50}, 0, 0},       // far away: silent both sides
        {{30, 0, 0}, {30, 0, 0}, 213, 213},  // follows the camera
    };
    s.play(1.0f, Qor::Vector3(0, 0, 0));
    ASSERT_EQ(0, last_channel);
    for (const Case& c : cases) {
        MultiSound::setCamera(Qor::Matrix4::makeTranslation(-c.camera));
        s.updatePosition(c.source);
        Captured got = captureAfterChange();
        EXPECT_EQ(panned(16000, c.left), got.left) << c.source.x << "," << c.source.z;
        EXPECT_EQ(panned(16000, c.right), got.right) << c.source.x << "," << c.source.z;
    }

    // A camera move alone re-pans the positional channel.
    s.updatePosition(Qor::Vector3(0, 0, 0));
    MultiSound::setCamera(Qor::Matrix4::makeTranslation(Qor::Vector3(1.8f, 0, 0)));
    Captured got = captureAfterChange();
    EXPECT_EQ(panned(16000, 171), got.left);
    EXPECT_EQ(panned(16000, 254), got.right);

    // Volume and effect volume scale the same output.
    MultiSound::setCamera(Qor::Matrix4::makeIdentity());
    s.updatePosition(Qor::Vector3(-1.8f, 0, 0));
    MultiSound::setVolumeScalar(0.5f);
    got = captureAfterChange();
    EXPECT_EQ(panned(8000, 254), got.left);
    Mix_SetPostMix(nullptr, nullptr);
}

TEST_F(AudioTest, ReloadHaltsTheChannelsOfTheOldChunks) {
    writeSound("normal/", "tetherix", 1, wavBytes(framesFor(100)));
    writeSound("goofy/", "tetherix", 1, wavBytes(framesFor(100)));
    MultiSound& s = sound("tetherix", MultiSound::REPEAT_SINGLE, true, "normal/");
    s.play(1.0f);
    s.stop();  // a fading tail that no longer names its owner
    s.play(1.0f);
    ASSERT_EQ(2, Mix_Playing(-1));

    s.load("tetherix", "goofy/", MultiSound::REPEAT_SINGLE, true, &s);
    EXPECT_EQ(0, Mix_Playing(-1));
    for (int c = 0; c < 2; ++c) {
        ChannelData r = record(c);
        EXPECT_EQ(-1.0f, r.volume) << c;
        EXPECT_EQ(nullptr, r.owner) << c;
    }
    s.play(1.0f);  // a fresh instance, not blocked by a stale record
    EXPECT_EQ(0, last_channel);
    EXPECT_EQ("goofy/", s.soundSet);
}

TEST_F(AudioTest, RegisteredEffectRunsOnOwnedAndLaterChannels) {
    writeSound("", "beam", 1, wavBytes(framesFor(2000)));
    MultiSound& s = sound("beam", MultiSound::REPEAT_UNLIMITED, true);
    static std::atomic<int> calls[8];
    for (auto& c : calls) c = 0;
    Mix_EffectFunc_t probe = [](int chan, void*, int, void*) {
        if (chan >= 0 && chan < 8) ++calls[chan];
    };
    s.play(1.0f);
    s.registerEffect(probe);  // attached to the running channel
    s.play(1.0f);             // and to the next one
    ASSERT_TRUE(waitFor([] { return calls[0] > 2 && calls[1] > 2; }));
    s.stop();  // detached from the fading tails
    SDL_Delay(30);
    const int seen = calls[0];
    SDL_Delay(60);
    EXPECT_EQ(seen, calls[0]);
}

// Whoever holds the audio lock (the mixer thread, every buffer) must never see a
// channel the mixer plays whose record is still free: the main thread changes
// channels and records under the lock, one whole operation at a time. An observer
// thread takes the lock as often as it can while the main thread starts, moves,
// stops and halts channels.
TEST_F(AudioTest, LockHoldersNeverSeeAHalfDoneOperation) {
    writeSound("", "blip", 1, wavBytes(framesFor(2000)));
    MultiSound& blip = sound("blip", MultiSound::REPEAT_UNLIMITED, false);
    std::atomic<bool> running(true);
    std::atomic<int> bad(0), looks(0);
    std::thread observer([&] {
        while (running) {
            SDL_LockAudio();
            for (int c = 0; c < static_cast<int>(channelData.size()); ++c)
                if (Mix_Playing(c) && channelData[c].volume < 0) ++bad;
            SDL_UnlockAudio();
            ++looks;
        }
    });
    ASSERT_TRUE(waitFor([&] { return looks > 10; }));
    for (int i = 0; i < 3000; ++i) {
        blip.play(0.7f, Qor::Vector3(static_cast<float>(i % 5), 0, 0));
        const int c = last_channel;
        blip.updatePosition(Qor::Vector3(0, static_cast<float>(i % 9), 0));
        if (i % 2) blip.stop();
        if (c >= 0) Mix_HaltChannel(c);  // frees the record for the next play
    }
    running = false;
    observer.join();
    EXPECT_GT(looks, 100);
    EXPECT_EQ(0, bad);
}

TEST_F(AudioTest, SilentPathDoesNothing) {
    writeSound("", "coin", 1, wavBytes(framesFor(2000)));
    MultiSound& loadedBefore = sound("coin", 0, false);
    disableAllSounds = true;

    MultiSound s;
    s.load("coin", "", 0, false, &s);
    EXPECT_TRUE(s.variants.empty());
    EXPECT_EQ(nullptr, s.handle);
    last_channel = 42;
    loadedBefore.play(1.0f);
    loadedBefore.play(1.0f, Qor::Vector3(0, 0, 0));
    EXPECT_EQ(42, last_channel);
    EXPECT_EQ(0, Mix_Playing(-1));
    loadedBefore.registerEffect(volume_callback);
    EXPECT_EQ(nullptr, loadedBefore.effect);

    Qor::Matrix4 m = Qor::Matrix4::makeTranslation(Qor::Vector3(1, 2, 3));
    MultiSound::setCamera(m);  // stored all the same
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], camera.m[i]);
}

// With no device at all the table stays empty and no hook is installed; run in a
// fresh process, since the table is sized once per process.
TEST(AudioNoDevice, ChannelTableStaysEmpty) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            disableAllSounds = true;
            MultiSound::initChannels();
            MultiSound s;
            s.play(1.0f);
            s.stop();
            s.updatePosition(Qor::Vector3(1, 1, 1));
            MultiSound::setCamera(Qor::Matrix4::makeIdentity());
            channelDone(0);
            std::exit(channelData.empty() && last_channel == -1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
