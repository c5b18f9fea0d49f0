// A replay's claim counts only when the verifier has played it through: each
// kind of forgery is refused for its own reason, and the genuine replay of
// every shipped level's winning run is verified.
#include <cmath>
#include <set>

#include "game.h"
#include "runfingerprint.h"
#include "statenudge.h"
#include "verify_fixture.h"

using namespace verifytest;

namespace {

const char* kLevel = "Tutorials/2 Coins";  // 680 ticks: five stored full states

class VerifyReplayTest : public VerifyTest {
protected:
    void SetUp() override {
        VerifyTest::SetUp();
        level = addLevel(shippedLevel(kLevel), "two coins");
        loadCatalog();
        win = recordWin(level, kLevel);
    }

    // The index of the n-th key tick that holds a full state.
    static size_t fullState(const Replay& r, int n) {
        for (size_t i = 0; i < r.keyTicks.size(); ++i)
            if (r.keyTicks[i].fullData && n-- == 0) return i;
        ADD_FAILURE() << "not that many full states";
        return 0;
    }

    // A key tick with no other within a tick of it, full or plain as asked.
    static size_t loneKeyTick(const Replay& r, bool full) {
        for (size_t i = 1; i + 1 < r.keyTicks.size(); ++i)
            if (r.keyTicks[i].fullData == full && r.keyTicks[i].tickNum - r.keyTicks[i - 1].tickNum > 1 &&
                r.keyTicks[i + 1].tickNum - r.keyTicks[i].tickNum > 1)
                return i;
        ADD_FAILURE() << "no lone key tick";
        return 0;
    }

    QuibLevel level;
    RecordedAttempt win;
};

// The frame the win falls in, run out with other presses (the game plays it
// on to its end, the ship's clock counting): the same run up to its win.
void playedOnAfterTheWin(Replay& r) {
    ReplayTick t = r.keyTicks.back();
    t.fullData = false;
    t.tickNum = r.numTicks;
    t.keystate ^= PlayerState::KEY_BIT_FIRE;
    r.keyTicks.push_back(t);
    r.numTicks += 2;
    r.time = ticksToMs(r.numTicks);
}

struct ForgeryCase {
    const char* name;
    std::function<void(Replay&)> edit;
    VerifyOutcome outcome;
    const char* reasonHas;
};

}  // namespace

TEST_F(VerifyReplayTest, TheGenuineReplayIsVerifiedWithWhatItNames) {
    const VerifyResult r = verifyReplay(bytesOf(win.file), catalog);
    EXPECT_EQ(r.outcome, VerifyOutcome::Verified) << r.reason;
    EXPECT_EQ(r.timeMs, win.replay.time);
    EXPECT_GT(r.timeMs, 0);
    EXPECT_EQ(r.replayHash, win.replay.replayHash);
    EXPECT_EQ(r.levelHash, level.hash);
    EXPECT_EQ(r.playerGUID, playerId("Ada"));
    EXPECT_EQ(r.ticks, win.replay.numTicks);
    EXPECT_EQ(r.fullStates, win.replay.numTicks / 120);
    EXPECT_STREQ(verifyOutcomeName(r.outcome), "verified");
}

TEST_F(VerifyReplayTest, EachForgeryIsRefusedForItsReason) {
    const int ticks = win.replay.numTicks;
    const ForgeryCase cases[] = {
        {"a shorter claimed time", [](Replay& r) { r.time -= 17; }, VerifyOutcome::TimeMismatch, "claims"},
        {"a millisecond less", [](Replay& r) { r.time -= 1; }, VerifyOutcome::TimeMismatch, "claims"},
        {"a time longer than its ticks", [](Replay& r) { r.time = ticksToMs(r.numTicks) + 20; },
         VerifyOutcome::TimeMismatch, "does not fit"},
        {"the same inputs cut short, with the time of the shorter attempt",
         [&](Replay& r) {
             r.numTicks = ticks - 40;
             r.time = ticksToMs(r.numTicks);
             while (r.keyTicks.back().tickNum >= r.numTicks) r.keyTicks.pop_back();
         },
         VerifyOutcome::NotAWin, "not reached the exit"},
        {"more ticks after the win, the time of the win kept",
         [&](Replay& r) { r.numTicks = ticks + 30; }, VerifyOutcome::TimeMismatch, "reaches the exit on tick"},
        {"no claim of a win", [](Replay& r) { r.completed = false; }, VerifyOutcome::NotAWin, "does not claim"},
        {"a level the server does not hold", [](Replay& r) { r.levelHash = playerId("elsewhere"); },
         VerifyOutcome::UnknownLevel, "not held"},
        {"a position moved by a thousandth",
         [&](Replay& r) { r.keyTicks[fullState(r, 1)].pos.x += 1e-3f; }, VerifyOutcome::StateMismatch, "tick 239"},
        {"a position moved through the wall",
         [&](Replay& r) { r.keyTicks[fullState(r, 2)].pos.y += 1.0f; }, VerifyOutcome::StateMismatch, "tick 359"},
        {"a velocity changed", [&](Replay& r) { r.keyTicks[fullState(r, 0)].vel.x += 0.02f; },
         VerifyOutcome::StateMismatch, "velocity"},
        {"a heading turned", [&](Replay& r) { r.keyTicks[fullState(r, 3)].rot += 0.02f; },
         VerifyOutcome::StateMismatch, "heading"},
        {"a turn rate changed", [&](Replay& r) { r.keyTicks[fullState(r, 4)].rotVel += 0.2f; },
         VerifyOutcome::StateMismatch, "turn rate"},
        {"the last full state sent home",
         [&](Replay& r) { r.keyTicks[fullState(r, 4)].pos = level.getStart(); }, VerifyOutcome::StateMismatch,
         "is not where the ship is"},
        // The tick count fixes how many full states the body holds, so the
        // game's reader itself refuses a file that lacks one.
        {"a stored full state dropped", [&](Replay& r) { r.keyTicks[fullState(r, 2)].fullData = false; },
         VerifyOutcome::Unreadable, "reader refuses"},
        {"a full state off its tick", [&](Replay& r) { r.keyTicks[loneKeyTick(r, true)].tickNum += 1; },
         VerifyOutcome::Unreadable, "full state"},
        {"key ticks out of order", [](Replay& r) { std::swap(r.keyTicks[1], r.keyTicks[2]); },
         VerifyOutcome::Unreadable, "order"},
        {"no key tick on the first tick", [](Replay& r) { r.keyTicks[0].tickNum = 1; }, VerifyOutcome::Unreadable,
         "first tick"},
        {"a key tick that changes nothing",
         [&](Replay& r) {
             const size_t i = loneKeyTick(r, false);
             ReplayTick again = r.keyTicks[i];
             again.tickNum += 1;
             r.keyTicks.insert(r.keyTicks.begin() + static_cast<long>(i) + 1, again);
         },
         VerifyOutcome::Unreadable, "without a change"},
    };
    for (const ForgeryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const VerifyResult r = verifyReplay(forged(win.replay, c.edit), catalog);
        EXPECT_EQ(r.outcome, c.outcome) << verifyOutcomeName(r.outcome) << ": " << r.reason;
        EXPECT_NE(r.reason.find(c.reasonHas), std::string::npos) << r.reason;
        EXPECT_EQ(r.timeMs, 0);
    }
}

TEST_F(VerifyReplayTest, AnAttemptPastTheReplayLimitsIsRefusedUnplayed) {
    // Any more ticks than a day's would cost more than any replay may.
    const VerifyResult r = verifyReplay(
        forged(win.replay, [](Replay& f) { f.numTicks = static_cast<int>(ReplayLimits::MAX_TICKS) + 1; }), catalog);
    // The game's reader may refuse such a count itself; either way nothing is played.
    EXPECT_TRUE(r.outcome == VerifyOutcome::TooLong || r.outcome == VerifyOutcome::Unreadable)
        << verifyOutcomeName(r.outcome);
    EXPECT_EQ(r.ticks, 0);

    // A day of ticks claimed by a file that holds a few seconds of them: the
    // full states a day would store are missing, so nothing is played either.
    const VerifyResult day = verifyReplay(
        forged(win.replay, [](Replay& f) { f.numTicks = static_cast<int>(ReplayLimits::MAX_TICKS); }), catalog);
    EXPECT_EQ(day.outcome, VerifyOutcome::Unreadable) << day.reason;
    EXPECT_EQ(day.ticks, 0);
}

TEST_F(VerifyReplayTest, DamagedOrOversizedFilesAreRefusedUnplayed) {
    std::vector<uint8_t> file = bytesOf(win.file);
    std::vector<uint8_t> truncated(file.begin(), file.end() - 1);
    std::vector<uint8_t> padded = file;
    padded.push_back(0);
    std::vector<uint8_t> flipped = file;
    flipped[file.size() / 2] ^= 0x01;  // a body byte: the identity no longer matches
    std::vector<uint8_t> renamed = file;
    renamed[file.size() - 1] ^= 0x80;  // the identity itself
    std::vector<uint8_t> wrongMagic = file;
    wrongMagic[0] ^= 0xff;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        VerifyOutcome outcome;
    } cases[] = {
        {"nothing", {}, VerifyOutcome::Unreadable},
        {"a header's worth of zeros", std::vector<uint8_t>(64, 0), VerifyOutcome::Unreadable},
        {"cut by one byte", truncated, VerifyOutcome::Unreadable},
        {"one byte too many", padded, VerifyOutcome::Unreadable},
        {"a body bit flipped", flipped, VerifyOutcome::Unreadable},
        {"another identity", renamed, VerifyOutcome::Unreadable},
        {"not a replay", wrongMagic, VerifyOutcome::Unreadable},
        {"larger than any replay", std::vector<uint8_t>(ReplayLimits::MAX_FILE_SIZE + 1, 0), VerifyOutcome::TooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VerifyResult r = verifyReplay(c.bytes, catalog);
        EXPECT_EQ(r.outcome, c.outcome) << r.reason;
        EXPECT_EQ(r.ticks, 0) << "nothing may be simulated";
        EXPECT_FALSE(r.reason.empty());
    }
}

TEST_F(VerifyReplayTest, AWinClaimedWithoutReachingTheExitIsRefused) {
    // The ship sits where it starts for ten seconds, then the replay claims a win.
    RecordedAttempt idle = recordAttempt(level, std::vector<uint8_t>(600, 0), "Ada", playerId("Ada"), 7);
    ASSERT_FALSE(idle.won);
    const VerifyResult r = verifyReplay(forged(idle.replay, [](Replay& f) { f.completed = true; }), catalog);
    EXPECT_EQ(r.outcome, VerifyOutcome::NotAWin) << r.reason;
    EXPECT_NE(r.reason.find("not reached the exit"), std::string::npos) << r.reason;
    EXPECT_EQ(r.ticks, 600);
}

TEST_F(VerifyReplayTest, AnExitReachedWithACoinLeftIsNoWin) {
    // The first tutorial with its coin moved off the swing: the run that wins
    // it carries the ship into the exit with the coin still there.
    QuibLevel coinAside = shippedLevel("Tutorials/Simple");
    bool moved = false;
    for (QuibObject& o : coinAside.objects)
        if (o.type == 2) {
            o.x = -5.5f;
            moved = true;
        }
    ASSERT_TRUE(moved);
    coinAside = addLevel(coinAside, "coin aside");
    loadCatalog();
    const QuibLevel simple = shippedLevel("Tutorials/Simple");
    const RecordedAttempt genuine = recordWin(simple, "Tutorials/Simple");
    // The same keys up to the tick the genuine run wins on, on the level with the coin aside.
    std::vector<uint8_t> keys = levelrun::runKeys(winningRuns().at("Tutorials/Simple"));
    keys.resize(static_cast<size_t>(genuine.replay.numTicks));
    RecordedAttempt a = recordAttempt(coinAside, keys, "Ada", playerId("Ada"), 7);
    ASSERT_FALSE(a.won);
    const VerifyResult r = verifyReplay(forged(a.replay, [](Replay& f) { f.completed = true; }), catalog);
    EXPECT_EQ(r.outcome, VerifyOutcome::NotAWin) << r.reason;
    EXPECT_NE(r.reason.find("1 coin(s) not taken"), std::string::npos) << r.reason;
}

TEST_F(VerifyReplayTest, EveryShippedLevelsWinningRunIsVerified) {
    std::vector<std::pair<std::string, RecordedAttempt>> wins;
    for (const levelrun::Source& s : shippedLevels()) {
        if (!winningRuns().count(s.id())) continue;
        const QuibLevel saved = addLevel(s.level, std::to_string(wins.size()));
        wins.emplace_back(s.id(), recordWin(saved, s.id()));
    }
    ASSERT_EQ(wins.size(), winningRuns().size());
    loadCatalog();
    for (const auto& w : wins) {
        SCOPED_TRACE(w.first);
        const VerifyResult r = verifyReplay(bytesOf(w.second.file), catalog);
        EXPECT_EQ(r.outcome, VerifyOutcome::Verified) << r.reason;
        EXPECT_EQ(r.timeMs, w.second.replay.time);
        // Same build, same numbers: the states stored are exactly where the ship is.
        EXPECT_EQ(r.drift.position, 0);
        EXPECT_EQ(r.drift.velocity, 0);
    }
}

TEST_F(VerifyReplayTest, ALaterTimeThanTheRunsIsRefusedToo) {
    // The run takes a cupcake, which stops the clock for a while: the ticks
    // played would hold a later time than the run's, so only the run itself
    // can refuse it.
    const QuibLevel leap = addLevel(shippedLevel("Tutorials/Leap"), "leap");
    loadCatalog();
    const RecordedAttempt run = recordWin(leap, "Tutorials/Leap");
    ASSERT_LT(run.replay.time + 100, ticksToMs(run.replay.numTicks)) << "the clock stood still";
    for (const int later : {1, 17, 100}) {
        SCOPED_TRACE(later);
        const VerifyResult r = verifyReplay(forged(run.replay, [&](Replay& f) { f.time += later; }), catalog);
        EXPECT_EQ(r.outcome, VerifyOutcome::TimeMismatch) << r.reason;
        EXPECT_NE(r.reason.find("claims"), std::string::npos) << r.reason;
    }
}

TEST_F(VerifyReplayTest, OneUnitInTheLastPlaceOfAnyStoredValueIsRefused) {
    // The smallest change a file can hold, up and down, in each of the six
    // values, on each of the full states in turn.
    const struct {
        const char* name;
        std::function<float&(ReplayTick&)> value;
    } fields[] = {
        {"position x", [](ReplayTick& t) -> float& { return t.pos.x; }},
        {"position y", [](ReplayTick& t) -> float& { return t.pos.y; }},
        {"velocity x", [](ReplayTick& t) -> float& { return t.vel.x; }},
        {"velocity y", [](ReplayTick& t) -> float& { return t.vel.y; }},
        {"heading", [](ReplayTick& t) -> float& { return t.rot; }},
        {"turn rate", [](ReplayTick& t) -> float& { return t.rotVel; }},
    };
    int n = 0;
    for (const auto& f : fields)
        for (const float towards : {INFINITY, -INFINITY}) {
            const int state = n++ % 5;
            SCOPED_TRACE(std::string(f.name) + (towards > 0 ? " up" : " down") + " in full state " +
                         std::to_string(state));
            const VerifyResult r = verifyReplay(forged(win.replay,
                                                       [&](Replay& rep) {
                                                           float& v = f.value(rep.keyTicks[fullState(rep, state)]);
                                                           v = std::nextafter(v, towards);
                                                       }),
                                                catalog);
            EXPECT_EQ(r.outcome, VerifyOutcome::StateMismatch) << r.reason;
            EXPECT_NE(r.reason.find("tick " + std::to_string(120 * state + 119)), std::string::npos) << r.reason;
        }
}

TEST_F(VerifyReplayTest, StatesNudgedAlongTheMotionByADoctoredRecorderAreRefused) {
    // The same presses, each full state moved along the ship's motion before
    // the ship takes it on: by as much as a once-allowed drift, and by the
    // least a stored float can move.
    const StateNudge nudges[] = {
        {9.5e-4f, 9.5e-3f, 9.5e-3f, 9.5e-2f, 0},
        {9.5e-4f, 0, 0, 0, 0},
        {0, 9.5e-3f, 0, 0, 0},
        {0, 0, 0, 0, 1},
    };
    const std::vector<uint8_t> keys = levelrun::runKeys(winningRuns().at(kLevel));
    for (const StateNudge& by : nudges) {
        SCOPED_TRACE("nudged by " + std::to_string(by.position) + "/" + std::to_string(by.velocity) + ", " +
                     std::to_string(by.ulps) + " ulps");
        const RecordedAttempt cheat =
            recordAttempt(level, keys, "Ada", playerId("Ada"), 7, [&](ReplayTick& t) { by.apply(t); });
        ASSERT_TRUE(cheat.won);
        const VerifyResult r = verifyReplay(bytesOf(cheat.file), catalog);
        EXPECT_EQ(r.outcome, VerifyOutcome::StateMismatch) << r.reason << " in " << cheat.replay.time << " ms";
        EXPECT_NE(r.reason.find("tick 119"), std::string::npos) << "the first moved state is refused: " << r.reason;
    }
}

TEST_F(VerifyReplayTest, EveryFileOfOneRunHasOnePathAndOtherRunsOthers) {
    const VerifyResult genuine = verifyReplay(bytesOf(win.file), catalog);
    ASSERT_EQ(genuine.outcome, VerifyOutcome::Verified) << genuine.reason;
    std::vector<uint8_t> keys = levelrun::runKeys(winningRuns().at(kLevel));
    keys.resize(static_cast<size_t>(win.replay.numTicks));
    std::vector<uint8_t> upOnTheFirstTick = keys;
    upOnTheFirstTick[0] |= PlayerState::KEY_BIT_UP;
    std::vector<uint8_t> waitedATick = keys;
    waitedATick.insert(waitedATick.begin(), 0);
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        bool samePath;
    } cases[] = {
        {"renamed", forged(win.replay,
                           [](Replay& r) {
                               r.playerName = "Bob";
                               r.playerGUID = playerId("Bob");
                           }),
         true},
        {"saved with another seed", bytesOf(Replay(win.replay).buildFile(12345)), true},
        {"recorded again from the same presses by another player",
         bytesOf(recordAttempt(level, keys, "Cy", playerId("Cy"), 99).file), true},
        {"the frame after the win played on with other presses",
         forged(win.replay, playedOnAfterTheWin),
         true},
        // A press that changes nothing the ship does leaves its path alone.
        {"up pressed too on the first tick",
         bytesOf(recordAttempt(level, upOnTheFirstTick, "Ada", playerId("Ada"), 7).file), true},
        {"the same presses a tick later", bytesOf(recordAttempt(level, waitedATick, "Ada", playerId("Ada"), 7).file),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VerifyResult r = verifyReplay(c.file, catalog);
        ASSERT_EQ(r.outcome, VerifyOutcome::Verified) << r.reason;
        EXPECT_NE(r.replayHash, genuine.replayHash) << "another file";
        EXPECT_EQ(r.pathDigest == genuine.pathDigest, c.samePath);
    }
}

// The fingerprints are those of the presses the ship played up to its win:
// the presses of the frame run out after it are free to change, as for the path.
TEST_F(VerifyTest, TheFingerprintsAreThoseOfThePressesPlayedUpToTheWin) {
    const char* id = "Noob/Stairway";
    const QuibLevel stairway = addLevel(shippedLevel(id), "stairway");
    loadCatalog();
    const RecordedAttempt run = recordWin(stairway, id);
    std::vector<uint8_t> keys = levelrun::runKeys(winningRuns().at(id));
    keys.resize(static_cast<size_t>(run.replay.numTicks));
    const VerifyResult genuine = verifyReplay(bytesOf(run.file), catalog);
    ASSERT_EQ(genuine.outcome, VerifyOutcome::Verified) << genuine.reason;
    ASSERT_FALSE(genuine.fingerprints.empty());
    EXPECT_EQ(genuine.fingerprints, RunFingerprint::ofKeys(keys));
    const VerifyResult playedOn = verifyReplay(forged(run.replay, playedOnAfterTheWin), catalog);
    ASSERT_EQ(playedOn.outcome, VerifyOutcome::Verified) << playedOn.reason;
    EXPECT_EQ(playedOn.fingerprints, genuine.fingerprints);
}

TEST(VerifyOutcomeNames, EachOutcomeHasItsOwnName) {
    const VerifyOutcome all[] = {VerifyOutcome::Verified,     VerifyOutcome::Unreadable,    VerifyOutcome::UnknownLevel,
                                 VerifyOutcome::NotAWin,      VerifyOutcome::TimeMismatch,  VerifyOutcome::StateMismatch,
                                 VerifyOutcome::TooLong,      VerifyOutcome::Failed};
    std::set<std::string> names;
    for (VerifyOutcome o : all) names.insert(verifyOutcomeName(o));
    EXPECT_EQ(names.size(), sizeof all / sizeof all[0]);
}

TEST(VerifyOtherBuild, ReplaysRecordedByAnotherBuildVerifyWithoutDrift) {
    // Recorded by a Release build made with gcc (verify_bench --save), verified
    // here by whatever build runs the tests: the numbers must agree to the bit.
    // After a deliberate change to the ship's physics, record them again with
    // verify_bench --save DIR and copy the two levels and replays over these.
    LevelCatalog catalog;
    const std::string dir = std::string(VW_TEST_DATA_DIR) + "/other_build";
    ASSERT_EQ(catalog.load("", dir), LevelCatalog::LOADED) << catalog.problem();
    for (const char* name : {"two-coins", "inverted-spire"}) {
        SCOPED_TRACE(name);
        const std::string text = levelrun::readText(dir + "/" + name + ".rep");
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        ASSERT_FALSE(bytes.empty());
        const VerifyResult r = verifyReplay(bytes, catalog);
        EXPECT_EQ(r.outcome, VerifyOutcome::Verified) << r.reason;
        EXPECT_GT(r.fullStates, 0);
        EXPECT_EQ(r.drift.position, 0);
        EXPECT_EQ(r.drift.velocity, 0);
        EXPECT_EQ(r.drift.rotation, 0);
        EXPECT_EQ(r.drift.spin, 0);
    }
}
