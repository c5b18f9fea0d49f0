// The reaction-limited player: it looks at the game on every ninth tick only,
// its keys come a reaction time later, its look-ahead leaves the real run as
// it was, and it wins a simple level.
#include "reactionplayer.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixture_levels.h"
#include "lookaheadplanner.h"
#include "player.h"
#include "qrandom.h"
#include "waypoints.h"

using namespace levelrun;
using namespace levelrun::keybits;
using levelruntest::kHall;
using levelruntest::load;

namespace {

// Decides a fixed round of keys, noting when it was asked and what it saw.
class Recorder : public Decider {
public:
    std::vector<int> looks;
    std::vector<int> ticksSeen;
    uint8_t decide(const LiveRun& run, const KeySchedule&, int now) override {
        looks.push_back(now);
        ticksSeen.push_back(run.ticks());
        const uint8_t round[] = {L, 0, R, R, F, 0};
        return round[looks.size() % 6];
    }
};

}  // namespace

TEST(ReactionPlayer, LooksOnEveryNinthTickAndItsKeysComeAReactionTimeLater) {
    const QuibLevel level = load(kHall);
    Recorder recorder;
    std::vector<uint8_t> keys;
    const ReactionResult r = playReactionLimited(level, recorder, 7, 120, &keys);
    ASSERT_EQ(r.ticks, 120);
    ASSERT_EQ(keys.size(), 120u);
    ASSERT_EQ(recorder.looks.size(), 14u);
    for (size_t i = 0; i < recorder.looks.size(); ++i) {
        EXPECT_EQ(recorder.looks[i], static_cast<int>(9 * i));
        EXPECT_EQ(recorder.ticksSeen[i], recorder.looks[i]) << "the game as it stands on the look";
    }
    // Every change of held keys lies 7 to 11 ticks after the look that decided it.
    uint8_t held = 0;
    for (int tick = 0; tick < 120; ++tick) {
        if (keys[tick] == held) continue;
        held = keys[tick];
        bool decided = false;
        for (int look : recorder.looks) decided |= tick - look >= 7 && tick - look <= 11;
        EXPECT_TRUE(decided) << "keys changed on tick " << tick;
    }
    EXPECT_EQ(keys[6], 0) << "no key before the first reaction time";
}

TEST(ReactionPlayer, TheLookAheadLeavesTheRealRunAsItWas) {
    const QuibLevel level = load(kHall);
    const Waypoints waypoints(level);
    LookaheadPlanner planner(waypoints, 1001);
    // One look: the game's generator stands where it stood.
    {
        LiveRun run(level);
        KeySchedule schedule(1);
        Qor::qsrand(4242);
        const unsigned before = Qor::qrandState();
        planner.decide(run, schedule, 0);
        EXPECT_EQ(Qor::qrandState(), before);
        EXPECT_EQ(run.ticks(), 0);
    }
    // A whole attempt: its keys played again without any look-ahead end the same way.
    LookaheadPlanner fresh(waypoints, 1002);
    std::vector<uint8_t> keys;
    const ReactionResult r = playReactionLimited(level, fresh, 1002, 600, &keys);
    const RunResult again = playKeys(level, keys);
    EXPECT_EQ(again.playState, r.playState);
    EXPECT_EQ(again.ticks, r.ticks);
    EXPECT_EQ(again.timedTicks, r.timedTicks);
    EXPECT_EQ(again.attachments, r.attachments);
}

TEST(ReactionPlayer, WinsASimpleLevel) {
    const QuibLevel level = load(kHall);
    const Waypoints waypoints(level);
    for (unsigned seed : {1001u, 1002u, 1003u}) {
        SCOPED_TRACE(seed);
        LookaheadPlanner planner(waypoints, seed);
        const ReactionResult r = playReactionLimited(level, planner, seed, 600);
        EXPECT_EQ(r.playState, Player::WON);
        EXPECT_GE(r.attachments, 1);
    }
}

TEST(LiveRun, ACopyGoesOnAsTheRunItWasTakenFrom) {
    const QuibLevel level = load(kHall);
    // Fire at the ceiling and swing: the copy is taken while the beam holds.
    LiveRun run(level);
    for (int tick = 0; tick < 90; ++tick) run.step(tick < 3 ? F : tick > 20 ? L : 0);
    ASSERT_EQ(run.ship().grappleState, Player::GRAPPLE_ATTACHED);
    LiveRun copy(level);
    copy.step(R);  // a copy that went its own way before
    copy.copyFrom(run);
    EXPECT_EQ(copy.ticks(), run.ticks());
    for (int tick = 0; tick < 60; ++tick) {
        const uint8_t keys = tick < 30 ? R : 0;
        run.step(keys);
        copy.step(keys);
    }
    const auto a = run.ship().ship.getPos(0), b = copy.ship().ship.getPos(0);
    EXPECT_NEAR(a.x, b.x, 1e-3);
    EXPECT_NEAR(a.y, b.y, 1e-3);
    EXPECT_EQ(copy.ship().grappleState, run.ship().grappleState);
    EXPECT_EQ(copy.level().objects.size(), run.level().objects.size());
    EXPECT_EQ(copy.ship().playState, run.ship().playState);
}
