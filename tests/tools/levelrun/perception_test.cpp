// What the reaction-limited player sees: places read with a small error drawn
// from the attempt's seed, motion judged from the looks rather than read, and
// a look-ahead that plans on what was seen.
#include "perception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixture_levels.h"
#include "game.h"
#include "lookaheadplanner.h"
#include "qrandom.h"
#include "reactionplayer.h"
#include "waypoints.h"

using namespace levelrun;
using namespace levelrun::keybits;
using levelruntest::kHall;
using levelruntest::load;

namespace {

PerceptionSettings exact() {
    PerceptionSettings s;
    s.positionError = 0;
    s.angleError = 0;
    return s;
}

}  // namespace

TEST(Perception, MotionIsJudgedFromTheLooksNotRead) {
    // The ship falls from the start: its true velocity grows on every tick,
    // while a look can only tell how far it went since the look before.
    const QuibLevel level = load(kHall);
    LiveRun run(level);
    Perception eyes(1, exact());
    const SeenShip first = eyes.look(run.ship(), 0);
    EXPECT_EQ(first.velocity, (Qor::Vector2<float>(0, 0)));
    EXPECT_EQ(first.spin, 0);
    for (int tick = 0; tick < kObserveTicks; ++tick) run.step(R);
    const auto before = first.position;
    const SeenShip second = eyes.look(run.ship(), kObserveTicks);
    const float elapsed = kObserveTicks * GAME_TICK;
    EXPECT_EQ(second.position, run.ship().ship.getPos(0));
    EXPECT_NEAR(second.velocity.x, (second.position.x - before.x) / elapsed, 1e-4);
    EXPECT_NEAR(second.velocity.y, (second.position.y - before.y) / elapsed, 1e-4);
    EXPECT_GT((second.velocity - run.ship().ship.getVel()).length(), 0.05f)
        << "the average motion since the last look, not the motion now";
    EXPECT_NE(second.spin, 0) << "the turn of the heading since the last look";
    EXPECT_NE(second.spin, run.ship().ship.getRotVel());
}

TEST(Perception, ErrorsAreOfTheSettingsSizeAndFollowTheSeed) {
    const QuibLevel level = load(kHall);
    LiveRun run(level);
    const PerceptionSettings settings;
    EXPECT_NEAR(settings.positionError, 0.013f, 0.001f) << "about three pixels at the default view";
    Perception a(7), b(7), c(8);
    double squares = 0;
    const int looks = 400;
    bool differs = false;
    for (int i = 0; i < looks; ++i) {
        const SeenShip sa = a.look(run.ship(), i * kObserveTicks), sb = b.look(run.ship(), i * kObserveTicks);
        const SeenShip sc = c.look(run.ship(), i * kObserveTicks);
        ASSERT_EQ(sa.position, sb.position);
        ASSERT_EQ(sa.angle, sb.angle);
        differs |= sa.position != sc.position;
        const auto e = sa.position - run.ship().ship.getPos(0);
        squares += e.x * e.x + e.y * e.y;
    }
    EXPECT_TRUE(differs);
    // Seeing draws nothing from the game's generator.
    Qor::qsrand(4242);
    const unsigned before = Qor::qrandState();
    a.look(run.ship(), looks * kObserveTicks);
    EXPECT_EQ(Qor::qrandState(), before);
    const double rms = std::sqrt(squares / (2 * looks));
    EXPECT_GT(rms, 0.7 * settings.positionError);
    EXPECT_LT(rms, 1.3 * settings.positionError);
}

TEST(Perception, TheLookAheadPlansOnWhatWasSeen) {
    // The copy a plan is tried on stands where the ship was seen, beam included.
    const QuibLevel level = load(kHall);
    LiveRun run(level);
    for (int tick = 0; tick < 90; ++tick) run.step(tick < 3 ? F : 0);
    ASSERT_EQ(run.ship().grappleState, Player::GRAPPLE_ATTACHED);
    Perception eyes(3);
    eyes.look(run.ship(), 81);
    const SeenShip seen = eyes.look(run.ship(), 90);
    LiveRun copy(level);
    copy.copyFrom(run);
    copy.takeSeenShip(seen);
    EXPECT_EQ(copy.ship().ship.getPos(0), seen.position);
    EXPECT_EQ(copy.ship().ship.getVel(), seen.velocity);
    EXPECT_EQ(copy.ship().grappleLength, seen.beamLength);
    ASSERT_EQ(copy.ship().attachPoints.size(), seen.holdPoints.size());
    EXPECT_EQ(copy.ship().attachPoints.back().position, seen.holdPoints.back());
    EXPECT_NE(copy.ship().ship.getPos(0), run.ship().ship.getPos(0));
    // It swings on from there, still held.
    for (int tick = 0; tick < 30; ++tick) copy.step(0);
    EXPECT_EQ(copy.ship().grappleState, Player::GRAPPLE_ATTACHED);
}

TEST(Perception, AnAttemptIsReproducibleAndLeavesTheGamesGeneratorAsALiveRunDoes) {
    const QuibLevel level = load(kHall);
    const Waypoints waypoints(level);
    std::vector<uint8_t> keys[2];
    unsigned after[2];
    for (int i = 0; i < 2; ++i) {
        Qor::qsrand(99);
        LookaheadPlanner planner(waypoints, 1001);
        playReactionLimited(level, planner, 1001, 300, &keys[i]);
        after[i] = Qor::qrandState();
    }
    EXPECT_EQ(keys[0], keys[1]);
    EXPECT_EQ(after[0], after[1]);
    // The same keys played with no one looking draw the same from the game's generator.
    Qor::qsrand(99);
    playKeys(level, keys[0]);
    EXPECT_EQ(Qor::qrandState(), after[0]);
}
