#pragma once
// Shared set-up of the audio tests: a real SDL_mixer on the dummy driver (the
// test environment sets SDL_AUDIODRIVER=dummy), opened once per process the way
// the renderer opens it, with the channel table sized right after; a fresh
// temporary folder mounted as the file system the sounds are read from; and
// short WAV files written in code.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "fileninja.h"
#include "multisound.h"
#include "temp_dir_test.h"

namespace audiotest {

const int FREQUENCY = 44100;

// A PCM WAV: 16-bit samples, `channels` interleaved, every sample `value`.
inline std::string wavBytes(int frames, int channels = 2, int16_t value = 16000, int frequency = FREQUENCY) {
    auto le32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto le16 = [](std::string& s, uint16_t v) {
        s.push_back(static_cast<char>(v & 0xff));
        s.push_back(static_cast<char>(v >> 8));
    };
    const uint32_t dataSize = static_cast<uint32_t>(frames) * channels * 2;
    std::string s = "RIFF";
    le32(s, 36 + dataSize);
    s += "WAVEfmt ";
    le32(s, 16);
    le16(s, 1);  // PCM
    le16(s, static_cast<uint16_t>(channels));
    le32(s, static_cast<uint32_t>(frequency));
    le32(s, static_cast<uint32_t>(frequency) * channels * 2);
    le16(s, static_cast<uint16_t>(channels * 2));
    le16(s, 16);
    s += "data";
    le32(s, dataSize);
    for (uint32_t i = 0; i < dataSize / 2; ++i) le16(s, static_cast<uint16_t>(value));
    return s;
}

inline int framesFor(int ms) { return FREQUENCY * ms / 1000; }

// Opens the mixer once per process, as the renderer does at start-up.
inline void openAudioOnce() {
    static bool opened = false;
    if (opened) return;
    opened = true;
    ASSERT_EQ(0, SDL_Init(SDL_INIT_AUDIO)) << SDL_GetError();
    ASSERT_EQ(0, Mix_OpenAudio(FREQUENCY, AUDIO_S16LSB, 2, 1024)) << Mix_GetError();
    MultiSound::initChannels();
}

// Holds the audio lock: while it is held the mixer thread stands still, so
// expiry times and natural ends cannot interleave with a test's steps.
class MixerFrozen {
public:
    MixerFrozen() { SDL_LockAudio(); }
    ~MixerFrozen() { SDL_UnlockAudio(); }
};

// A copy of a channel record taken under the lock.
inline ChannelData record(int channel) {
    MixerFrozen frozen;
    return channelData.at(static_cast<size_t>(channel));
}

// Waits (up to `ms`) until `done` holds, letting the mixer thread run.
template <class F>
bool waitFor(F done, int ms = 3000) {
    for (int waited = 0; waited < ms; waited += 5) {
        if (done()) return true;
        SDL_Delay(5);
    }
    return done();
}

class AudioTest : public vwtest::TempDirTest {
protected:
    void SetUp() override {
        vwtest::TempDirTest::SetUp();
        openAudioOnce();
        ASSERT_EQ(8u, channelData.size());
        disableAllSounds = false;
        Mix_HaltChannel(-1);
        MultiSound::setVolumeScalar(1.0f);
        MultiSound::setCamera(Qor::Matrix4::makeIdentity());
        files.reset(new Qor::FileNinja());
        ASSERT_EQ(0, files->addSearchPath(tempDir() + "/", "_directory"));
        MultiSound::setFileSystem(files.get());
    }

    void TearDown() override {
        Mix_HaltChannel(-1);
        for (MultiSound& s : sounds) s.unload();
        sounds.clear();
        MultiSound::setFileSystem(nullptr);
        files.reset();
        disableAllSounds = false;
        vwtest::TempDirTest::TearDown();
    }

    // Writes "media/sounds/<set><name><n>.wav" under the temporary folder.
    void writeSound(const std::string& set, const std::string& name, int n, const std::string& bytes) {
        std::string dir = tempDir() + "/media";
        mkdirs(dir);
        dir += "/sounds";
        mkdirs(dir);
        if (!set.empty()) {
            dir += "/" + set.substr(0, set.size() - 1);
            mkdirs(dir);
        }
        ASSERT_TRUE(writeFile(dir + "/" + name + std::to_string(n) + ".wav", bytes));
    }

    // A loaded sound that the fixture keeps, and whose chunks it frees, until the
    // end of the test.
    MultiSound& sound(const std::string& name, int policy, bool loop, const std::string& set = "") {
        sounds.emplace_back();
        MultiSound& s = sounds.back();
        s.load(name, set, policy, loop, &s);
        return s;
    }

    // Number of mixer channels whose record the sound owns and that still count as playing.
    static int instances(const MultiSound& s) {
        MixerFrozen frozen;
        int n = 0;
        for (const ChannelData& c : channelData)
            if (c.volume > 0 && c.owner == s.handle) ++n;
        return n;
    }

    std::unique_ptr<Qor::FileNinja> files;
    std::list<MultiSound> sounds;

private:
    static void mkdirs(const std::string& d) { mkdir(d.c_str(), 0755); }
};

}  // namespace audiotest
