#include <dirent.h>

#include "shell_fixture.h"

namespace {

using apptest::ShellTest;

// Attract mode on the options screen (a watched menu this build always has).
class AttractTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        shell->transition.cut(SCREEN_OPTIONS);
    }

    // Wins a level once, which leaves a local replay and its score.
    void winLevel(const std::string& file, int depth = 0) {
        writeWinningLevel(file, depth);
        game->playLevel(file, false);
        playOut();
        ASSERT_TRUE(game->won);
    }

    void idle(float seconds, float dt = 0.5f) {
        for (float t = 0; t < seconds; t += dt) shell->idleWatch(dt, *keys);
    }

    // Attract mode comes and plays a replay that loads; Escape then ends it.
    void expectAReplayPlays() {
        idle(31);
        ASSERT_EQ(shell->transition.next, SCREEN_ATTRACT_REPLAY);
        EXPECT_EQ(game->mode, MODE_PLAYBACK);
        EXPECT_EQ(game->replay.loadStatus, Replay::LOADED);
        EXPECT_EQ(game->level.loadResult, QuibLevel::LOAD_OK);
        shell->attractStep(0.1f, *keys);
        keys->currentState[27] = 1;
        shell->attractStep(0.1f, *keys);
        settle();
        clearKeys();
    }

    // Attract mode finds nothing to play: the menu stays, the live attempt left
    // on the game is untouched, and each replay skipped is logged.
    void expectNothingPlays() {
        testing::internal::CaptureStdout();
        idle(31);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(shell->transition.current, SCREEN_OPTIONS);
        EXPECT_FALSE(shell->transition.running());
        EXPECT_EQ(game->mode, MODE_LIVE);
        EXPECT_EQ(game->level.loadResult, QuibLevel::LOAD_OK);
        EXPECT_NE(out.find("could not be read; attract mode skips it"), std::string::npos) << out;
    }
};

TEST_F(AttractTest, NoReplayMeansTheMenuStays) {
    idle(30.5f);
    EXPECT_EQ(shell->transition.current, SCREEN_OPTIONS);
    EXPECT_LT(shell->idleTime, 1.0f);  // the next try comes 30 s later
}

TEST_F(AttractTest, HeldKeyKeepsItAway) {
    winLevel("lev/Noob/a.quib");
    keys->currentState[Qor::Input::MOUSE_LEFT] = 1;
    idle(120);
    EXPECT_EQ(shell->idleTime, 0);
    EXPECT_EQ(shell->transition.current, SCREEN_OPTIONS);
}

TEST_F(AttractTest, OnlyTheWatchedMenusCount) {
    winLevel("lev/Noob/a.quib");
    const ScreenId unwatched[] = {SCREEN_GAME, SCREEN_LEVEL_END, SCREEN_PLAY_GAME_MENU, SCREEN_TRANSITION};
    for (ScreenId id : unwatched) {
        shell->transition.current = id;
        idle(40);
        EXPECT_EQ(shell->idleTime, 0) << id;
        EXPECT_EQ(shell->transition.current, id) << id;
    }
}

TEST_F(AttractTest, ThreeReplaysThenBack) {
    winLevel("lev/Noob/a.quib");
    winLevel("lev/Noob/b.quib");
    run->active = true;
    idle(31);
    ASSERT_EQ(shell->transition.next, SCREEN_ATTRACT_REPLAY);
    EXPECT_EQ(shell->attractReturnScreen, SCREEN_OPTIONS);
    EXPECT_TRUE(run->active);  // entering attract mode changes no run
    EXPECT_EQ(game->mode, MODE_PLAYBACK);
    settle();

    int frames = 0, starts = 1;
    float lastTimer = shell->attractTimer;
    while (shell->transition.current == SCREEN_ATTRACT_REPLAY && frames < 2000) {
        device->frameLength = 0.1f;
        shell->attractStep(0.1f, *keys);
        if (shell->attractTimer == Shell::ATTRACT_PLAYING && lastTimer != Shell::ATTRACT_PLAYING) ++starts;
        lastTimer = shell->attractTimer;
        ++frames;
    }
    EXPECT_EQ(starts, 3);
    EXPECT_EQ(shell->transition.next, SCREEN_OPTIONS);
    EXPECT_EQ(shell->attractReplayCount, 0);
    EXPECT_FALSE(run->active);  // back on a menu screen
}

TEST_F(AttractTest, KeyPressEndsItAndIsConsumed) {
    winLevel("lev/Noob/a.quib");
    idle(31);
    settle();
    ASSERT_EQ(shell->transition.current, SCREEN_ATTRACT_REPLAY);
    clearKeys();
    keys->currentState[27] = 1;  // Escape, pressed this frame
    shell->attractStep(0.1f, *keys);
    EXPECT_EQ(shell->transition.next, SCREEN_OPTIONS);
    EXPECT_FALSE(keys->keyPressed(27));  // the menu does not see it
}

TEST_F(AttractTest, OneReplayOnlyGoesBackAfterIt) {
    winLevel("lev/Noob/a.quib");
    idle(31);
    settle();
    for (int i = 0; i < 2000 && shell->transition.current == SCREEN_ATTRACT_REPLAY; ++i) {
        device->frameLength = 0.1f;
        shell->attractStep(0.1f, *keys);
    }
    // The same replay is never drawn twice in a row, so there is no second one.
    EXPECT_EQ(shell->transition.next, SCREEN_OPTIONS);
    EXPECT_EQ(shell->attractReplayCount, 0);
}

// Unreadable replays are skipped: attract mode plays one that loads, or none.
// It never shows the game as it was left, where a live attempt would play on
// without input and overwrite the last replay.
TEST_F(AttractTest, UnreadableReplaysAreSkipped) {
    winLevel("lev/Noob/a.quib");
    winLevel("lev/Noob/b.quib");
    std::vector<std::string> replays;
    for (const std::string& name : {std::string("unnamedreplays")}) {
        DIR* d = opendir(name.c_str());
        ASSERT_NE(d, nullptr);
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') replays.push_back(name + "/" + e->d_name);
        closedir(d);
    }
    ASSERT_EQ(replays.size(), 2u);
    const std::string damaged = "QvRP, then nothing";
    ASSERT_TRUE(writeFile(path(replays[0]), damaged));

    // One damaged, one good: the good one plays, whichever is drawn first.
    game->playLevel("lev/Noob/a.quib", false);  // a live attempt left on the game
    ASSERT_NO_FATAL_FAILURE(expectAReplayPlays());

    // Both damaged: nothing plays, the live attempt stays untouched, and the last
    // replay and the damaged files are kept.
    ASSERT_TRUE(writeFile(path(replays[1]), damaged));
    const std::string last = readFile(path("lev/Named Replays/Last Replay.rep"));
    ASSERT_FALSE(last.empty());
    game->playLevel("lev/Noob/a.quib", false);
    expectNothingPlays();
    EXPECT_EQ(readFile(path("lev/Named Replays/Last Replay.rep")), last);
    for (const std::string& r : replays) EXPECT_EQ(readFile(path(r)), damaged);
}

// Replays whose level no longer loads (removed or damaged since they were
// recorded) are skipped too: attract mode never plays on an empty level.
TEST_F(AttractTest, ReplaysOfALevelThatNoLongerLoadsAreSkipped) {
    winLevel("lev/Noob/a.quib");
    winLevel("lev/Noob/gone.quib", 1);
    ASSERT_EQ(std::remove("lev/Noob/gone.quib"), 0);

    // One level gone, one there: the replay on the one there plays, whichever
    // is drawn first.
    game->playLevel("lev/Noob/a.quib", false);  // a live attempt left on the game
    ASSERT_NO_FATAL_FAILURE(expectAReplayPlays());
    EXPECT_EQ(game->level.path, "lev/Noob/a.quib");

    // Both gone: nothing plays, and the live attempt stays untouched.
    ASSERT_EQ(std::remove("lev/Noob/a.quib"), 0);
    writeWinningLevel("lev/Noob/b.quib", 2);  // a level there, without replays
    game->playLevel("lev/Noob/b.quib", false);
    expectNothingPlays();
    EXPECT_EQ(game->level.path, "lev/Noob/b.quib");
}

}  // namespace
