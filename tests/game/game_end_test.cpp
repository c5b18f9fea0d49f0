// The end of an attempt, headless: the time in milliseconds, "Last Replay.rep",
// the won replay under its identity with its scores, the replay header, and a
// live run that plays back bit for bit.
#include <dirent.h>

#include "explodingship.h"
#include "game_fixture.h"

using namespace gametest;

namespace {

const char* const CAVE = "lev/Medium/cave.quib";
const char* const EXIT = "lev/Tutorials/Simple.quib";
// Serves both as the file's path and as its key in namedReplays, so the two must be spelled alike.
const char* const LAST_REPLAY = "lev/Named Replays/Last Replay.rep";

// A folder that does not exist gives an empty list, so the checks that nothing was saved hold
// whether or not the folder was ever created. Names starting with a dot are left out, which also
// drops "." and "..".
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        // Names come in whatever order the system returns them. Each is copied into a string at
        // once, since the entry may be overwritten by the next readdir.
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

class GameEndTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        writeLevel(CAVE, openCave());
        writeLevel(EXIT, exitAtStart());
        PlayerProfile ann;
        ann.name = "Ann";
        ann.buildGUID();
        ProfileManager& profiles = globalResources()->profileManager;
        profiles.profiles.push_back(ann);
        // The current profile is chosen by index, so this must follow the push_back; the last
        // index is Ann's whatever profiles were there before.
        profiles.currentProfile = static_cast<int>(profiles.profiles.size()) - 1;
    }

    // A live attempt on the cave that dies by Escape after `ticks` timed ticks.
    void dieAfter(Game& g, int ticks) {
        g.playLevel(CAVE, false);
        finishCountdown(g);
        // Escape adds the final tick, so one fewer is run here: for 7 ticks, 6 now and 1 below.
        // For a single tick Escape's is the only one.
        if (ticks > 1) runTicks(g, ticks - 1);
        // Time left over in the accumulator could add ticks to the Escape frame and spoil the
        // exact count.
        g.accumulator = 0;
        press(ESC);
        frame(g, 0);  // Escape runs exactly one tick
        ASSERT_TRUE(g.levelOver);
        ASSERT_EQ(g.ship->tickCount, ticks);
    }
};

}  // namespace

// Sixty ticks make a second and fractions are cut off, not rounded: 1 tick is 16.67 ms and gives
// 16, 7 ticks are 116.67 ms and give 116.
TEST(GameTime, TimedTicksToMilliseconds) {
    const struct {
        int ticks, ms;
    } cases[] = {{0, 0}, {1, 16}, {2, 33}, {3, 50}, {6, 100}, {7, 116}, {60, 1000}, {3600, 60000}};
    for (const auto& c : cases) EXPECT_EQ(ticksToMs(c.ticks), c.ms) << c.ticks;
}

TEST_F(GameEndTest, ShortDeathSavesNothing) {
    Game g;
    // Six ticks are exactly 100 ms, the longest death here that leaves no file; the next test dies
    // one tick later and is saved.
    dieAfter(g, 6);
    EXPECT_EQ(g.timeMs, 100);
    EXPECT_FALSE(g.completed);
    EXPECT_EQ(g.state, STATE_FINISHED);
    EXPECT_FALSE(fileExists(LAST_REPLAY));
    EXPECT_TRUE(globalResources()->levelHashTable.namedReplays.empty());
    EXPECT_TRUE(filesIn("unnamedreplays").empty());
}

TEST_F(GameEndTest, LongerDeathKeepsTheLastReplayOnly) {
    Game g;
    dieAfter(g, 7);
    EXPECT_EQ(g.timeMs, 116);
    ASSERT_TRUE(fileExists(LAST_REPLAY));
    LevelHashTable& table = globalResources()->levelHashTable;
    // Counted before the lookups below, because operator[] on a map would itself create a missing
    // entry.
    ASSERT_EQ(table.namedReplays.count(LAST_REPLAY), 1u);
    EXPECT_EQ(table.namedReplays[LAST_REPLAY].levelHash, g.level.hash);
    EXPECT_EQ(table.namedReplays[LAST_REPLAY].score.time, 116);
    EXPECT_TRUE(filesIn("unnamedreplays").empty());
    EXPECT_TRUE(table.levels[g.level.hash].scores.empty());

    // Read back from disk, so that the header is checked as written and not as it stands in the
    // running game.
    Replay saved;
    saved.load(LAST_REPLAY);
    ASSERT_EQ(saved.loadStatus, 0);
    EXPECT_EQ(saved.time, 116);
    EXPECT_FALSE(saved.completed);
    EXPECT_EQ(saved.levelHash, g.level.hash);
    EXPECT_EQ(saved.playerName, "Ann");
    EXPECT_EQ(saved.playerGUID, globalResources()->profileManager.getCurrentProfile().GUID);
    EXPECT_EQ(saved.numTicks, 7);
}

TEST_F(GameEndTest, WonAttemptSavesBothReplaysAndAddsTheScores) {
    Game g;
    g.playLevel(EXIT, false);
    finishCountdown(g);
    // The ship starts on the exit and wins on the first tick; the other two run after the win and
    // must still show in the time.
    runTicks(g, 3);
    ASSERT_TRUE(g.levelOver);
    EXPECT_TRUE(g.won);
    EXPECT_FALSE(g.died);
    EXPECT_TRUE(g.completed);
    EXPECT_EQ(g.lives, 2);
    EXPECT_EQ(g.state, STATE_FINISHED);
    EXPECT_EQ(g.timeMs, ticksToMs(g.ship->tickCount)) << "ticks after the win count too";

    ASSERT_TRUE(fileExists(LAST_REPLAY));
    const std::vector<std::string> won = filesIn("unnamedreplays");
    ASSERT_EQ(won.size(), 1u);
    // The file in the unnamed folder takes its name from the hash that g.replay holds once both
    // saves are done.
    EXPECT_EQ(won[0], g.replay.replayHash.getString() + ".rep");

    Replay last, kept;
    last.load(LAST_REPLAY);
    kept.load("unnamedreplays/" + won[0]);
    ASSERT_EQ(last.loadStatus, 0);
    ASSERT_EQ(kept.loadStatus, 0);
    EXPECT_NE(last.replayHash, kept.replayHash) << "each save draws its own seed";
    EXPECT_TRUE(kept.completed);
    EXPECT_EQ(kept.numTicks, last.numTicks);

    LevelHashTable& table = globalResources()->levelHashTable;
    // The two saves go to different places: the named entry carries the hash of "Last Replay.rep",
    // the level's score that of the kept file. Two files are written, yet only one score is added.
    EXPECT_EQ(table.namedReplays[LAST_REPLAY].score.replayHash, last.replayHash);
    const std::set<LevelScore>& scores = table.levels[g.level.hash].scores;
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores.begin()->replayHash, kept.replayHash);
    EXPECT_EQ(scores.begin()->time, g.timeMs);
}

TEST_F(GameEndTest, PlaybackReproducesTheLiveRunBitForBit) {
    // A live run with changing keys long enough to cross three stored full states.
    const std::vector<shiptest::Step> script = {
        {40, shiptest::NONE}, {30, shiptest::LEFT}, {1, shiptest::FIRE}, {60, shiptest::RIGHT | shiptest::UP},
        {50, shiptest::NONE}, {45, shiptest::LEFT}, {1, shiptest::FIRE}, {150, shiptest::RIGHT},
    };
    // Entry b is the key for bit b of a step's keys, so the order must match the bits of the
    // shiptest constants.
    const int keyOf[] = {UP, DOWN, LEFT, RIGHT, SPACE};
    Game live;
    live.playLevel(CAVE, false);
    finishCountdown(live);
    std::vector<PlayerState> liveStates;
    for (const shiptest::Step& step : script) {
        // Sets all five keys at every step, releasing those not asked for, so none stays held from
        // the step before.
        for (int b = 0; b < 5; ++b) {
            if (step.keys & (1 << b)) hold(keyOf[b]);
            else release(keyOf[b]);
        }
        for (int i = 0; i < step.ticks; ++i) {
            // One tick at a time, because the state after each tick is needed for the comparison.
            runTicks(live, 1);
            liveStates.push_back(live.ship->getPlayerState());
        }
    }
    clearKeys();
    live.accumulator = 0;
    press(ESC);
    frame(live, 0);  // Escape runs exactly one tick
    ASSERT_TRUE(live.levelOver);
    // The Escape tick is recorded too. Its state is not compared, but it makes the list as long as
    // the replay: 377 scripted ticks and this one, 378 in all.
    liveStates.push_back(live.ship->getPlayerState());
    ASSERT_GT(live.replay.numTicks, 3 * Replay::FULL_STATE_INTERVAL);

    // A replay knows its level only by hash. The table leads from there to the file, so the cave
    // has to be listed before playback can load it.
    globalResources()->levelHashTable.levels[live.level.hash].fileName = CAVE;
    Game played;
    played.playReplay(LAST_REPLAY);
    ASSERT_EQ(played.replay.loadStatus, 0);
    EXPECT_EQ(played.mode, MODE_PLAYBACK);
    EXPECT_EQ(played.level.hash, live.level.hash);
    finishResume(played);
    size_t tick = 0;
    // The second condition ends the loop if the playback fails to stop by itself. Together with
    // the checks after it, this shows that the playback ends on the very tick the live run did.
    while (!played.levelOver && tick < liveStates.size()) {
        runTicks(played, 1);
        // On the last tick the live ship was already dead (Escape) while the
        // played one still flies through it and dies when the replay runs out.
        if (tick + 1 < liveStates.size())
            ASSERT_TRUE(shiptest::sameState(played.ship->getPlayerState(), liveStates[tick])) << "tick " << tick;
        ++tick;
    }
    EXPECT_EQ(tick, liveStates.size());
    EXPECT_TRUE(played.levelOver);
    EXPECT_TRUE(played.died);
    EXPECT_EQ(played.ship->tickCount, live.ship->tickCount);
    EXPECT_EQ(played.lives, 2) << "a playback never takes a life";
    // Unlike a live attempt, which ends in STATE_FINISHED, a playback stays in the running state
    // after its last tick.
    EXPECT_EQ(played.state, STATE_RUNNING);
}

TEST_F(GameEndTest, PlaybackOfAWonReplay) {
    Game g;
    g.playLevel(EXIT, false);
    finishCountdown(g);
    runTicks(g, 1);
    ASSERT_TRUE(g.won);
    globalResources()->levelHashTable.levels[g.level.hash].fileName = EXIT;
    // Taken before the playback, to show afterwards that it left both the folder and the table
    // unchanged.
    const std::vector<std::string> savedFiles = filesIn("unnamedreplays");
    const size_t namedBefore = globalResources()->levelHashTable.namedReplays.size();

    Game p;
    p.playReplay(LAST_REPLAY);
    // The stored result shows before a single tick has run; the hint stays hidden.
    EXPECT_TRUE(p.completed);
    EXPECT_EQ(p.timeMs, g.timeMs);
    EXPECT_EQ(p.state, STATE_RESUMING);
    // Playing this same level live would show its tutorial hint.
    EXPECT_FALSE(p.hintBox.shown);
    EXPECT_FALSE(p.rainOn);
    EXPECT_EQ(p.levelName, "Simple");
    finishResume(p);
    runTicks(p, 1);
    // The replay holds a single tick, so the win and the end of the recording fall together. A
    // replay that runs out kills the ship, and here the win has to come first.
    EXPECT_TRUE(p.levelOver);
    EXPECT_TRUE(p.won);
    EXPECT_FALSE(p.died) << "the last tick reached the exit";
    // A playback saves nothing and adds no score.
    EXPECT_EQ(filesIn("unnamedreplays"), savedFiles);
    EXPECT_EQ(globalResources()->levelHashTable.namedReplays.size(), namedBefore);
}

TEST_F(GameEndTest, UnreadableReplayLeavesTheGameAsItWas) {
    Game g;
    g.playLevel(CAVE, false);
    // Kept only to compare addresses: a failed load must not even replace the ship with an equal
    // one.
    const PlayerRenderable* ship = g.ship.get();
    ASSERT_TRUE(vwtest::TempDirTest::writeFile(path("broken.rep"), "QvRP not a replay"));
    g.playReplay(path("broken.rep"));
    // The load status does change; mode, state, level and ship must not.
    EXPECT_NE(g.replay.loadStatus, 0);
    EXPECT_EQ(g.mode, MODE_LIVE);
    EXPECT_EQ(g.state, STATE_READY_GO);
    EXPECT_EQ(g.level.path, CAVE);
    EXPECT_EQ(g.ship.get(), ship);
}

TEST_F(GameEndTest, ReplayOfAnUnknownLevelAddsAnEmptyEntry) {
    Game g;
    dieAfter(g, 10);
    LevelHashTable& table = globalResources()->levelHashTable;
    // Forgets the cave's hash, while the replay file stays on disk.
    table.levels.clear();
    Game p;
    p.playReplay(LAST_REPLAY);
    ASSERT_EQ(p.replay.loadStatus, 0);
    // Counting first matters here, since the lookups below would add the very entry being tested
    // for.
    ASSERT_EQ(table.levels.count(g.level.hash), 1u);
    EXPECT_TRUE(table.levels[g.level.hash].fileName.empty());
    EXPECT_FALSE(table.levels[g.level.hash].seen);
    // The replay itself loads, but with an empty file name there is no level to go with it.
    EXPECT_NE(p.level.loadResult, 0);
}

TEST_F(GameEndTest, DeathStartsTheExplosionWhereTheShipWas) {
    Game g;
    dieAfter(g, 20);
    // Compared without tolerance: position, velocity and zoom are those of the ship on its last
    // tick. The explosion refers to this game's own level object, not to a copy.
    EXPECT_EQ(g.deathPos, g.ship->ship.getPos(0));
    EXPECT_EQ(g.deathVel, g.ship->ship.getVel());
    EXPECT_EQ(g.deathZoom, g.ship->zoom);
    EXPECT_EQ(globalExplodingShip().level, &g.level);
}

TEST_F(GameEndTest, TimerShowsTimedTicksPlusTheLeftover) {
    Game g;
    g.playLevel(CAVE, false);
    // Set directly instead of played: 600 ticks at 60 a second are 10000 ms, and a leftover of
    // 0.01 s adds 10 ms.
    g.ship->tickCount = 600;
    EXPECT_EQ(g.displayedTimeMs(0), 10000);
    EXPECT_EQ(timeStr(g.displayedTimeMs(0)), timeStr(10000));
    EXPECT_EQ(g.displayedTimeMs(0.01f), 10010);
    // While a cupcake's time stop runs the timer shows whole ticks only.
    g.ship->pauseTicks = 5;
    EXPECT_EQ(g.displayedTimeMs(0.01f), 10000);
}
