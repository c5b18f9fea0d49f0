// The player's sense of how far it is from winning: path lengths through the
// cave's open space, where the ship fits, to the nearest coin left and then
// to the exit.
#include "waypoints.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fixture_levels.h"

using levelrun::Waypoints;
using levelruntest::load;
using levelruntest::pillarCave;
using V2 = Waypoints::V2;

TEST(Waypoints, MeasureThePathRoundTheRockWhereTheShipFits) {
    // From (2, 1) to the exit at (8, 1) the pillar between them is passed over
    // its top; the straight line would be 6 long.
    const float over = 2 * std::hypot(3.0f, 3.0f);  // up to the gap's height and down again, roughly
    const struct {
        float gap;
        float least, most;
    } cases[] = {
        {1.0f, 7.0f, over + 1.5f},  // the ship fits through the gap
        {0.3f, 1e5f, 1e7f},         // too low for the ship: the exit cannot be reached
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gap);
        const QuibLevel level = load(pillarCave(c.gap, "object Start 2 1\nobject Exit 8 1\n"));
        const Waypoints w(level);
        const float d = w.remaining(V2(2, 1), level.objects);
        EXPECT_GT(d, c.least);
        EXPECT_LT(d, c.most);
        if (c.gap > 0.5f) EXPECT_LT(w.remaining(V2(7.5f, 1), level.objects), 1.0f) << "beside the exit";
    }
}

TEST(Waypoints, CountTheCoinsLeftThenLeadToTheExit) {
    const QuibLevel level =
        load(pillarCave(1.0f, "object Start 2 1\nobject Coin 1 1\nobject Coin 9 1\nobject Exit 8 3\n"));
    const Waypoints w(level);
    std::vector<QuibObject> left = level.objects;
    const V2 at(2, 1);
    // Both coins left: the near one counts, on the ship's side of the pillar.
    const float both = w.remaining(at, left);
    EXPECT_GT(both, 2 * Waypoints::kCoinWeight);
    EXPECT_LT(both, 2 * Waypoints::kCoinWeight + 1.5f);
    // The near coin taken: the far one, over the pillar.
    left.erase(left.begin() + 1);
    const float one = w.remaining(at, left);
    EXPECT_GT(one, Waypoints::kCoinWeight + 7);
    EXPECT_LT(one, Waypoints::kCoinWeight + 12);
    // Both taken: the exit.
    left.erase(left.begin() + 1);
    const float none = w.remaining(at, left);
    EXPECT_GT(none, 5);
    EXPECT_LT(none, 9);
    EXPECT_LT(none, one);
    // In the rock, far from any open cell, no path is known.
    EXPECT_GE(w.remaining(V2(5, 1), level.objects), 1e6f);
}
