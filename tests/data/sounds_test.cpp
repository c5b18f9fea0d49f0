// The sounds decode through SDL_mixer (dummy driver) straight from the package,
// are normalised and clean, and the two looping ones loop without a click; the
// music tracks beside the package decode, last at least 30 s and loop.
#include <SDL.h>
#include <SDL_mixer.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "fileninja.h"
#include "manifest.h"
#include "multisound.h"
#include "package_fixture.h"
#include "sdlreadfile.h"

using namespace datatest;

namespace {

// Largest jump from the last frame back to the first, over the channels.
double seamJump(const std::vector<int16_t>& s, int channels) {
    double worst = 0;
    for (int c = 0; c < channels; ++c) worst = std::max(worst, (double)std::abs(s[s.size() - channels + c] - s[c]));
    return worst;
}

// Largest step between neighbouring samples of one channel inside the sound.
double largestStep(const std::vector<int16_t>& s, int channels) {
    double worst = 0;
    for (size_t i = channels; i < s.size(); ++i) worst = std::max(worst, (double)std::abs(s[i] - s[i - channels]));
    return worst;
}

// Root mean square of `frames` frames starting at frame `from`.
double rms(const std::vector<int16_t>& s, int channels, size_t from, size_t frames) {
    double sum = 0;
    for (size_t i = from * channels; i < (from + frames) * channels; ++i) sum += (double)s[i] * s[i];
    return std::sqrt(sum / (frames * channels));
}

// A loop restarts cleanly when the step from its last frame to its first is no
// larger than the steps inside it, and it neither fades out nor fades in there.
void expectSeamlessLoop(const std::vector<int16_t>& s, int channels) {
    EXPECT_LE(seamJump(s, channels), largestStep(s, channels)) << "click where the loop restarts";
    size_t edge = 2205, frames = s.size() / channels;
    double head = rms(s, channels, 0, edge), tail = rms(s, channels, frames - edge, edge);
    EXPECT_GT(head, 300) << "silent start: a gap in the loop";
    EXPECT_GT(tail, 300) << "silent end: a gap in the loop";
    EXPECT_LT(std::max(head, tail) / std::max(std::min(head, tail), 1.0), 4.0) << "level jumps at the restart";
}

}  // namespace

class Sounds : public PackageTest {
protected:
    static void SetUpTestSuite() {
        PackageTest::SetUpTestSuite();
        audioOpen_ = SDL_Init(SDL_INIT_AUDIO) == 0 && Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) == 0;
        if (audioOpen_) MultiSound::initChannels();
    }
    static void TearDownTestSuite() {
        if (audioOpen_) Mix_CloseAudio();
        SDL_Quit();
        PackageTest::TearDownTestSuite();
    }
    void SetUp() override {
        PackageTest::SetUp();
        ASSERT_TRUE(audioOpen_) << "the dummy audio driver did not open: " << SDL_GetError();
    }
    static inline bool audioOpen_ = false;
};

TEST_F(Sounds, EverySoundDecodesNormalisedShortAndClean) {
    for (const SoundEntry& first : sounds()) {
        for (int n = 1; n <= first.variants; ++n) {
            SoundEntry item = first;
            item.path = variantPath(first, n);
            SCOPED_TRACE(item.path);
            std::string raw = bytes(item.path);
            ASSERT_GT(raw.size(), 44u);
            // 16-bit PCM at the mixer's own rate: nothing is lost in conversion.
            EXPECT_EQ(raw.compare(0, 4, "RIFF"), 0);
            EXPECT_EQ(*(const uint16_t*)&raw[20], 1) << "PCM";
            EXPECT_EQ(*(const uint32_t*)&raw[24], 44100u);
            EXPECT_EQ(*(const uint16_t*)&raw[34], 16);

            Qor::SmartPtr<Qor::ReadFile> f = package_->open(item.path);
            ASSERT_TRUE(f);
            SDL_RWops* rw = SDL_RWFromReadFile(f.get());
            Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 0);
            SDL_FreeRW(rw);
            ASSERT_NE(chunk, nullptr) << Mix_GetError();
            std::vector<int16_t> s((const int16_t*)chunk->abuf, (const int16_t*)(chunk->abuf + chunk->alen));
            Mix_FreeChunk(chunk);
            double seconds = s.size() / 2.0 / 44100.0;
            EXPECT_GT(seconds, 0.03);
            EXPECT_LE(seconds, item.maxSeconds);
            int peak = 0;
            for (int16_t v : s) peak = std::max(peak, std::abs((int)v));
            EXPECT_GT(peak, 0.85 * 32767) << "normalise to full scale: the program plays sounds quietly";
            if (item.loop) {
                expectSeamlessLoop(s, 2);
            } else {
                // Starts and ends in silence: no click.
                EXPECT_LT(std::abs(s[0]), 300);
                EXPECT_LT(std::abs(s[s.size() - 1]), 300);
            }
        }
    }
}

TEST_F(Sounds, TheGamesSoundLoaderFindsEveryVariant) {
    // Mounted the way the program mounts it, read by the game's own loader.
    Qor::FileNinja files;
    ASSERT_EQ(files.addSearchPath(VW_DATA_DAT, "zip"), 0);
    MultiSound::setFileSystem(&files);
    for (const SoundEntry& item : sounds()) {
        SCOPED_TRACE(item.path);
        // "media/sounds/" + set + name + "1.wav"
        std::string rest = item.path.substr(13, item.path.size() - 13 - 5);
        size_t slash = rest.rfind('/');
        std::string set = slash == std::string::npos ? "" : rest.substr(0, slash + 1);
        std::string name = rest.substr(set.size());
        MultiSound s;
        s.load(name, set, -1, item.loop, &s);
        EXPECT_EQ(s.variants.size(), (size_t)item.variants);
        s.unload();
    }
    MultiSound::setFileSystem(nullptr);
}

TEST_F(Sounds, MusicTracksDecodeLastThirtySecondsAndLoop) {
    std::set<long long> lengths;
    for (const std::string& name : musicTracks()) {
        SCOPED_TRACE(name);
        std::string path = std::string(VW_GAMEDATA) + "/media/music/" + name + ".ogg";
        Mix_Music* music = Mix_LoadMUS(path.c_str());
        ASSERT_NE(music, nullptr) << Mix_GetError();
        // The program plays a track once and restarts it when it ends.
        EXPECT_EQ(Mix_PlayMusic(music, 1), 0) << Mix_GetError();
        Mix_HaltMusic();
        Mix_FreeMusic(music);

        OggVorbis_File vf;
        ASSERT_EQ(ov_fopen(path.c_str(), &vf), 0);
        vorbis_info* info = ov_info(&vf, -1);
        int channels = info->channels;
        EXPECT_EQ(info->rate, 44100);
        EXPECT_GE(ov_time_total(&vf, -1), 30.0);
        std::vector<int16_t> pcm;
        char buf[16384];
        int section;
        long n;
        while ((n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section)) > 0)
            pcm.insert(pcm.end(), (int16_t*)buf, (int16_t*)(buf + n));
        ov_clear(&vf);
        ASSERT_GT(pcm.size(), 30u * 44100 * channels);
        lengths.insert((long long)pcm.size());
        expectSeamlessLoop(pcm, channels);
        int peak = 0;
        for (int16_t v : pcm) peak = std::max(peak, std::abs((int)v));
        EXPECT_GT(peak, 10000) << "audible";
    }
    EXPECT_GE(lengths.size(), 5u) << "the tracks are distinct pieces";
}
