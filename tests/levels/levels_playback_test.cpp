// Every shipped level is won by the game itself: its recorded run is played
// live by the real Game, tick by tick with the run's keys, which records the
// attempt (with its full-state write-back) and saves the won replay with
// Replay::save; the saved file is then loaded and played back by another Game,
// which must end with the level won too.
#include <gtest/gtest.h>

#include "../game/game_fixture.h"
#include "default_key_bindings.h"
#include "level_sources.h"
#include "playerstate.h"

using namespace levelsrc;

namespace {

class LevelPlaybackTest : public gametest::GameTest {
protected:
    // Plays the run live; true when the attempt ended.
    bool playLive(Game& game, const std::string& path, const std::string& steps) {
        game.soundEnabled = false;
        game.playLevel(path, false);
        EXPECT_EQ(game.level.loadResult, QuibLevel::LOAD_OK);
        finishCountdown(game);
        for (uint8_t bits : levelrun::runKeys(steps)) {
            if (game.levelOver) break;
            holdKeyBits(bits);
            runTicks(game, 1);
        }
        holdKeyBits(0);
        return game.levelOver;
    }
};

}  // namespace

TEST_F(LevelPlaybackTest, RecordedRunWinsEveryLevelLiveAndFromItsSavedReplay) {
    std::map<std::string, std::string> runs = winningRuns();
    ASSERT_FALSE(allLevels().empty());
    for (const Source& s : allLevels()) {
        SCOPED_TRACE(s.id());
        auto run = runs.find(s.id());
        if (run == runs.end()) {
            ADD_FAILURE() << "no winning run recorded";
            continue;
        }
        const std::string path = "lev/" + s.tier + "/" + s.name + ".quib";
        ASSERT_TRUE(createDirectories("lev/" + s.tier));
        QuibLevel copy = s.level;
        ASSERT_EQ(copy.save(path), 0);

        Game live;
        const bool over = playLive(live, path, run->second);
        const Qor::Vector2<float> at = live.ship->ship.getPos(0);
        EXPECT_TRUE(over && live.won) << "live: " << live.level.countObjects(2) << " coins left, ship at (" << at.x
                                      << ", " << at.y << ")" << (live.died ? ", dead" : "");
        if (!over) continue;  // an attempt still running saved no replay

        // The level browser finds a replay's level by its identity.
        globalResources()->levelHashTable.levels[live.level.hash].fileName = path;
        Game played;
        played.soundEnabled = false;
        played.playReplay("lev/Named Replays/Last Replay.rep");
        ASSERT_EQ(played.replay.loadStatus, Replay::LOADED);
        ASSERT_EQ(played.mode, MODE_PLAYBACK);
        finishResume(played);
        // One tick a frame: the game keeps ticking to the end of a frame once the
        // level is over, which would add to the ship's time.
        for (int i = 0; i <= played.replay.numTicks && !played.levelOver; ++i) runTicks(played, 1);
        EXPECT_TRUE(played.levelOver);
        EXPECT_TRUE(played.won) << "playback of the saved replay";
        EXPECT_EQ(played.ship->tickCount, live.ship->tickCount);
        runs.erase(run);
    }
    for (const auto& stale : runs) ADD_FAILURE() << "a run for a level that does not exist: " << stale.first;
}
