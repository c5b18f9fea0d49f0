// The recorded runs' makers: the step planner plays a level into a run that
// replays as it was played, and the search prefers, of runs as jitter-proof,
// the one that grabs least.
#include "search.h"

#include <gtest/gtest.h>

#include <string>

#include "fixture_levels.h"
#include "levelrun.h"
#include "player.h"
#include "stepplanner.h"
#include "waypoints.h"

using namespace levelrun;
using levelruntest::kHall;
using levelruntest::load;

namespace {
// The hall takes five steps to win: a beam this narrow and short never wins it.
const SearchLimits kNarrowBeam{1, 1, 1};
}  // namespace

TEST(StepPlanner, PlaysARunThatWinsAgainFromTheStartWithOneGrab) {
    const QuibLevel level = load(kHall);
    const Waypoints waypoints(level);
    for (unsigned seed : {7000u, 7001u, 7002u}) {
        SCOPED_TRACE(seed);
        const PlannedRun planned = planRun(level, waypoints, seed, 40);
        const std::string& steps = planned.steps;
        ASSERT_FALSE(steps.empty());
        EXPECT_TRUE(planned.won) << steps;
        EXPECT_EQ(steps.find_first_not_of("0123456789"), std::string::npos) << steps;
        // Played again from the start, as the level tests and the replay play
        // it: the look-ahead left nothing of its own in the real run.
        const RunResult r = playRun(level, steps);
        EXPECT_EQ(r.playState, Player::WON) << steps;
        EXPECT_GT(r.ticks, static_cast<int>(steps.size() - 1) * kStepTicks)
            << "the run ends on the step that won";
        // The hall asks for one grab, and the planner makes no more.
        EXPECT_EQ(r.attachments, 1) << steps;
        EXPECT_EQ(planRun(level, waypoints, seed, 40).steps, steps) << "a seed plans the same run again";
    }
}

TEST(StepPlanner, StopsAtTheStepLimitWhenTheLevelIsNotWon) {
    const QuibLevel level = load(kHall);
    const Waypoints waypoints(level);
    const PlannedRun planned = planRun(level, waypoints, 7000, 2);
    EXPECT_EQ(planned.steps.size(), 2u);
    EXPECT_FALSE(planned.won);
    EXPECT_EQ(playRun(level, planned.steps).playState, Player::PLAYING);
}

TEST(Search, AWinningRunThatGrabsMoreThanItNeedsGivesWayToOneWithFewer) {
    const QuibLevel level = load(kHall);
    // Fires, lets go, fires again and swings through: a win with two grabs.
    const std::string earlier = "1010133333";
    const RunResult before = playRun(level, earlier);
    ASSERT_EQ(before.playState, Player::WON);
    ASSERT_EQ(before.attachments, 2);
    // A beam of one candidate, one step deep, finds nothing better itself:
    // the run that replaces the earlier one is the step planner's.
    const std::string found = findWinningRun(level, kNarrowBeam, earlier);
    const RunResult after = playRun(level, found);
    EXPECT_EQ(after.playState, Player::WON) << found;
    EXPECT_EQ(after.attachments, 1) << found;
}

TEST(Search, TheStepPlannerWinsWhereTheBeamFindsNothing) {
    const QuibLevel level = load(kHall);
    const std::string found = findWinningRun(level, kNarrowBeam, "");
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(playRun(level, found).playState, Player::WON) << found;
}
