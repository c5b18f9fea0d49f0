// A player's journey through the real program drawing as many frames as it
// can, as a player with vertical sync off runs it: hundreds a second, where a
// key held for a moment spans many frames and a tap only one, and a frame may
// pass without a tick of the game. Every key is still proved seen by a frame
// while it is held (a screenshot), as in the other journeys.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "journey_fixture.h"

namespace {

using vwtest::Picture;
using vwtest::textShare;

class UncappedJourney : public vwtest::JourneyTest {
protected:
    UncappedJourney() { frameRate = 0; }
    // What the start that just ended ran at, for the record of the run.
    void reportFrameRate() {
        const double rate = framesASecond();
        EXPECT_GT(rate, 0) << "the program's frames were not counted";
        std::printf("start %d ran at %.0f frames a second\n", starts, rate);
        RecordProperty("frames_a_second_start_" + std::to_string(starts), std::to_string((int)(rate + 0.5)));
    }
};

// First start: the first tutorial level won live, its replay named at the
// level end, then found and watched in Level Select; the menus lead out. The
// next start still has the time, the replay and the profile.
TEST_F(UncappedJourney, FirstLevelWonNamedAndWatched) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(pressForNewScreen("Return"));  // Play Game
    ASSERT_TRUE(pressForNewScreen("Return"));  // Main Game
    ASSERT_TRUE(pressForOutput("Return", "PLAYGAME:"));  // Tutorial

    // The hint: the beam at the ceiling, then swing to the exit.
    size_t from = output().size();
    ASSERT_NO_FATAL_FAILURE(winWithBeamThenHold("Right"));
    ASSERT_TRUE(levelEndTakesKeys(from));
    screenshot("level-complete");

    ASSERT_TRUE(press("Down"));
    ASSERT_TRUE(press("Down"));
    ASSERT_TRUE(press("Return"));  // Name Replay
    ASSERT_TRUE(programTimePassed(0.5));
    ASSERT_TRUE(typeText("first"));
    ASSERT_TRUE(press("Return"));
    const std::string named = root + "/lev/Named Replays/first.rep";
    ASSERT_TRUE(vwtest::StepDeadline(10).waitFor([&] { return fileExists(named); }));
    ASSERT_TRUE(press("Down"));  // Save and Quit
    ASSERT_TRUE(press("Return"));
    ASSERT_TRUE(programTimePassed(0.5));
    ASSERT_TRUE(press("Up"));  // "Yes"
    ASSERT_TRUE(press("Return"));
    ASSERT_TRUE(programTimePassed(1.5));
    ASSERT_TRUE(press("Escape"));  // the tier choice -> Main Game / Level Select
    ASSERT_TRUE(programTimePassed(1.5));
    ASSERT_NO_FATAL_FAILURE(chooseLevelSelect());
    ASSERT_NO_FATAL_FAILURE(openEntry("lev/Tutorials"));
    ASSERT_TRUE(browseTo("lev/Tutorials/Simple.quib"));
    ASSERT_TRUE(programTimePassed(1.0));
    const std::string listed = screenshot("level-with-its-time");
    Picture withTime(listed);
    ASSERT_TRUE(withTime.loaded());
    EXPECT_GT(textShare(withTime, 360, 370, 460, 386), 0.03) << "no time listed";
    ASSERT_TRUE(press("space"));  // the level's replays
    ASSERT_TRUE(programTimePassed(1.5));
    ASSERT_TRUE(browseTo("first.rep"));
    screenshot("named-replay-listed");
    Replay firstReplay;
    firstReplay.load(named);
    ASSERT_EQ(firstReplay.loadStatus, Replay::LOADED);
    ASSERT_NO_FATAL_FAILURE(watchSelectedReplay(firstReplay.time));
    screenshot("replay-watched");

    // Each Escape below changes the screen, and each may be pressed again:
    // the level-end screen comes when the replay has played on the game's
    // clock, which a loaded machine runs slower than the wall clock; the
    // browser takes Escape only while its wheel rests, and its wheel turns
    // to "Go Back" and the list changes for a time that depends on how far
    // it turns. Nothing on the screen marks either end.
    const int untilTaken = 3;
    ASSERT_TRUE(pressForNewScreen("Escape", untilTaken));  // Go Back: the browser
    // In the browser Escape turns the wheel to "Go Back" and takes it.
    for (int level = 0; level < 2; ++level)  // the replay list, then the tier
        ASSERT_TRUE(pressForNewScreen("Escape", untilTaken));
    // the browser's top list -> Main Game / Level Select
    ASSERT_TRUE(pressForNewScreen("Escape", untilTaken));
    ASSERT_TRUE(pressForNewScreen("Escape"));  // the main menu
    ASSERT_TRUE(mainMenuTakesKeys());
    pressToLeave("Escape");
    ASSERT_EQ(waitForExit(), 0) << output();
    reportFrameRate();

    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_EQ(closeWindow(), 0) << output();
    reportFrameRate();
    LevelHashTable cache = loadScoreCache();
    const LevelData* simple = nullptr;
    for (const auto& level : cache.levels)
        if (level.second.fileName == "lev/Tutorials/Simple.quib") simple = &level.second;
    ASSERT_NE(simple, nullptr);
    ASSERT_EQ(simple->scores.size(), 1u);
    const LevelScore& best = *simple->scores.begin();
    EXPECT_TRUE(best.completed());
    const std::string file = best.getLocalFilename(root + "/unnamedreplays");
    Replay won;
    won.load(file);
    ASSERT_EQ(won.loadStatus, Replay::LOADED) << file;
    EXPECT_EQ(won.replayHash, best.replayHash);
    EXPECT_EQ(won.time, best.time);
    EXPECT_TRUE(won.completed);
    firstReplay.load(named);
    ASSERT_EQ(firstReplay.loadStatus, Replay::LOADED);
    EXPECT_EQ(firstReplay.levelHash, won.levelHash);
    EXPECT_EQ(firstReplay.time, won.time);
    // Named replays are found by their folder at each start, not kept in the cache.
    EXPECT_NE(output().find("loading replay: lev/Named Replays/first.rep"), std::string::npos);
    ProfileManager profiles = loadProfiles();
    EXPECT_GE(profiles.getCurrentProfile().unlocked[0], 1);
}

}  // namespace
