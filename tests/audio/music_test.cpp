// Music on the real mixer (dummy driver) with short generated WAV tracks under
// "media/music/" of a temporary program data root.
#include "music.h"

#include "audio_fixture.h"
#include "resourcelist.h"

using audiotest::AudioTest;
using audiotest::framesFor;
using audiotest::waitFor;
using audiotest::wavBytes;

namespace {

class MusicTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        mkdir((tempDir() + "/media").c_str(), 0755);
        mkdir((tempDir() + "/media/music").c_str(), 0755);
        writeTrack("short.wav", 80);
        writeTrack("long.wav", 5000);
        writeTrack("other.wav", 5000);
        writeTrack("third.wav", 5000);
        createGlobalResources();
        globalResources()->programDataRoot = tempDir();
        Mix_VolumeMusic(MIX_MAX_VOLUME);
    }
    void TearDown() override {
        // Leave no track behind for the next test: stop, let the fade end, and let
        // the upkeep release what was replaced.
        stopMusic();
        waitFor([] { return !Mix_PlayingMusic(); });
        musicUpdate();
        freeGlobalResources();
        AudioTest::TearDown();
    }

    void writeTrack(const std::string& name, int ms) {
        ASSERT_TRUE(writeFile(tempDir() + "/media/music/" + name, wavBytes(framesFor(ms))));
    }
    std::string path(const std::string& name) const { return tempDir() + "/media/music/" + name; }

    static void start() { testing::internal::CaptureStdout(); }
    static std::string output() { return testing::internal::GetCapturedStdout(); }
    // Waits for the mixer's end report, then runs one frame's upkeep.
    static void nextFrameAfterEnd() {
        ASSERT_TRUE(waitFor([] { return !Mix_PlayingMusic(); }));
        musicUpdate();
    }

    // Closes and reopens the device, so that a track that loaded cannot be played.
    static void closeDevice() { Mix_CloseAudio(); }
    static void reopenDevice() {
        ASSERT_EQ(0, Mix_OpenAudio(audiotest::FREQUENCY, AUDIO_S16LSB, 2, 1024)) << Mix_GetError();
    }
};

}  // namespace

TEST_F(MusicTest, PlaysAtOnceAndLoopsAfterEachEndReport) {
    start();
    playMusic("media/music/short.wav");
    EXPECT_EQ(1, Mix_PlayingMusic());
    for (int loop = 0; loop < 2; ++loop) {
        nextFrameAfterEnd();
        EXPECT_EQ(1, Mix_PlayingMusic()) << loop;
    }
    EXPECT_EQ(
        "play music " + path("short.wav") + "\nMusic stopped.\nMusic played\nMusic stopped.\nMusic played\n",
        output());
}

TEST_F(MusicTest, RequestingTheCurrentTrackChangesNothing) {
    playMusic("media/music/short.wav");
    ASSERT_TRUE(waitFor([] { return !Mix_PlayingMusic(); }));
    start();
    playMusic("media/music/short.wav");  // between its end and its restart
    EXPECT_EQ("play music media/music/short.wav, alreading playing\n", output());
    EXPECT_EQ(0, Mix_PlayingMusic());
    musicUpdate();
    EXPECT_EQ(1, Mix_PlayingMusic());
    start();
    playMusic("media/music/short.wav");
    EXPECT_EQ("play music media/music/short.wav, alreading playing\n", output());
    EXPECT_EQ(MIX_NO_FADING, Mix_FadingMusic());
}

TEST_F(MusicTest, EmptyNameWithNoTrackIsTheCurrentOne) {
    start();
    playMusic("");
    EXPECT_EQ("play music , alreading playing\n", output());
}

TEST_F(MusicTest, ReplacingFadesTheOldTrackAndTheLastRequestWins) {
    playMusic("media/music/long.wav");
    start();
    playMusic("media/music/other.wav");
    EXPECT_EQ(MIX_FADING_OUT, Mix_FadingMusic());
    playMusic("media/music/third.wav");  // within the fade: no second fade, no start
    EXPECT_EQ(MIX_FADING_OUT, Mix_FadingMusic());
    nextFrameAfterEnd();
    EXPECT_EQ(1, Mix_PlayingMusic());
    EXPECT_EQ(MIX_NO_FADING, Mix_FadingMusic());
    playMusic("media/music/third.wav");
    EXPECT_EQ("play music " + path("other.wav") + "\nplay music " + path("third.wav") +
                  "\nMusic stopped.\nMusic played\nplay music media/music/third.wav, alreading playing\n",
              output());
}

TEST_F(MusicTest, StopFadesOutAndTheEndRestartsNothing) {
    playMusic("media/music/long.wav");
    stopMusic();
    EXPECT_EQ(MIX_FADING_OUT, Mix_FadingMusic());
    stopMusic();  // nothing current: nothing happens
    start();
    nextFrameAfterEnd();
    musicUpdate();
    EXPECT_EQ(0, Mix_PlayingMusic());
    EXPECT_EQ("Music stopped.\n", output());
}

// Mend: a request made while the old track still fades waits for the end report
// instead of blocking inside the mixer until the fade is over.
TEST_F(MusicTest, RequestDuringAFadeWaitsForTheEndReport) {
    playMusic("media/music/long.wav");
    stopMusic();
    start();
    playMusic("media/music/other.wav");
    // Had it blocked, the fade would be over and the new track playing unfaded.
    EXPECT_EQ(MIX_FADING_OUT, Mix_FadingMusic());
    nextFrameAfterEnd();
    EXPECT_EQ(1, Mix_PlayingMusic());
    EXPECT_EQ(MIX_NO_FADING, Mix_FadingMusic());
    EXPECT_EQ("play music " + path("other.wav") + "\nMusic stopped.\nMusic played\n", output());
}

TEST_F(MusicTest, MissingTrackLeavesSilenceAndTheNextRequestPlaysAtOnce) {
    start();
    playMusic("media/music/absent.ogg");
    EXPECT_EQ(0, Mix_PlayingMusic());
    musicUpdate();
    playMusic("media/music/short.wav");
    EXPECT_EQ(1, Mix_PlayingMusic());
    EXPECT_EQ("play music " + path("absent.ogg") + "\nMusic " + path("absent.ogg") +
                  " couldn't be loaded\nplay music " + path("short.wav") + "\n",
              output());
}

// Mend: a track that cannot be played is released, so the next request plays at
// once instead of waiting for an end report that never comes.
TEST_F(MusicTest, TrackThatFailsToPlayIsDropped) {
    closeDevice();
    start();
    playMusic("media/music/long.wav");
    reopenDevice();
    playMusic("media/music/other.wav");
    EXPECT_EQ(1, Mix_PlayingMusic());
    EXPECT_EQ(MIX_NO_FADING, Mix_FadingMusic());
    // The failed one is not current: asking for it again plays it (after a fade).
    playMusic("media/music/long.wav");
    EXPECT_EQ(MIX_FADING_OUT, Mix_FadingMusic());
    const std::string out = output();
    EXPECT_NE(std::string::npos, out.find("Music " + path("long.wav") + " couldn't be played\n")) << out;
    EXPECT_EQ(std::string::npos, out.find("alreading")) << out;
}

// Mend: a restart that fails forgets the track's name too, so the same track can
// be requested again and plays at once.
TEST_F(MusicTest, FailedRestartClearsTheName) {
    playMusic("media/music/short.wav");
    ASSERT_TRUE(waitFor([] { return !Mix_PlayingMusic(); }));
    closeDevice();
    start();
    musicUpdate();
    reopenDevice();
    playMusic("media/music/short.wav");
    EXPECT_EQ(1, Mix_PlayingMusic());
    EXPECT_EQ("Music couldn't be played\nplay music " + path("short.wav") + "\n", output());
}

TEST_F(MusicTest, VolumeIsClampedAndKeptByTheMixer) {
    const float cases[][2] = {{1.3f, 1.0f}, {0.5f, 0.5f}, {-0.2f, 0.0f}, {0.3f, 38 / 128.0f}};
    for (auto& c : cases) {
        setMusicVolume(c[0]);
        EXPECT_FLOAT_EQ(c[1], getMusicVolume()) << c[0];
    }
    setMusicVolume(1.3f);
    EXPECT_EQ(128, Mix_VolumeMusic(-1));
    setMusicVolume(0.5f);
    EXPECT_EQ(64, Mix_VolumeMusic(-1));
}

TEST_F(MusicTest, SilentPathDoesNothing) {
    disableAllSounds = true;
    start();
    playMusic("media/music/long.wav");
    setMusicVolume(0.25f);
    EXPECT_EQ(0.0f, getMusicVolume());
    stopMusic();
    musicUpdate();
    EXPECT_EQ("", output());
    EXPECT_EQ(0, Mix_PlayingMusic());
    disableAllSounds = false;
    EXPECT_EQ(1.0f, getMusicVolume());
}
