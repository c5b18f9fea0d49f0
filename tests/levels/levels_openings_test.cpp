// The levels of a tier open in shapes a person tells apart. A player knows a
// level by what it flies over (the sky, which the tier chooses, so every level
// of a tier shares it) and by the shape of the cave it opens in: where the
// ship starts, the way the rock falls and rises around it and up to its first
// steps. Levels that open in one corridor play and look alike whatever lies
// along it, so the outline of each opening is compared with every other of its
// tier, apart from the backdrop.
//
// The opening is the cave in a window around the start, 4 units behind it and
// 14 ahead (the swing, the let-go and the first steps), 4 above and below,
// sampled every 0.2 unit as open space or rock. Two openings are compared as
// the share of their open cells that differ, the second moved by up to 2.4
// units each way to where it matches the first best, so that a corridor moved
// a little still counts as the same corridor. Calibration on these levels as
// they were, when ten of the upper tiers' levels opened in one corridor:
// pairs in that corridor, however they differed behind the start, measured
// 0.07 to 0.34; a corridor against an opening of another shape 0.34 to 0.65.
// The bound lies just over the corridor's pairs.
//
// The upper tiers are held to it: their levels are played for themselves, one
// after another. The tutorials and the first two tiers still open several
// levels in one room (Medium's Gauntlet and Needle Row measure 0.03).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "game.h"
#include "level_sources.h"

using namespace levelsrc;

namespace {

using V2 = Qor::Vector2<float>;

// The least outline distance at which two openings of one backdrop count as unlike.
const double OUTLINE_BOUND = 0.35;

const float CELL = 0.2f;
const int BEHIND = 20, AHEAD = 70, BELOW = 20, ABOVE = 20;  // in cells
const int SHIFT = 12;                                       // cells each way

struct Opening {
    std::string name;
    int backdrop = 0;  // the sky: the tier's background entry
    int width = 0, height = 0;
    std::vector<unsigned char> open;  // width x height, with SHIFT cells of margin each side
    bool at(int x, int y) const { return open[(size_t)y * width + x] != 0; }
};

Opening opening(const Source& s) {
    Opening o;
    o.name = s.name;
    o.backdrop = Game::getDifficultyFromFile("lev/" + s.tier + "/" + s.name + ".quib");
    V2 start(0, 0);
    for (const QuibObject& obj : s.level.objects)
        if (obj.type == 4) start = V2(obj.x, obj.y);
    o.width = BEHIND + AHEAD + 2 * SHIFT;
    o.height = BELOW + ABOVE + 2 * SHIFT;
    o.open.resize((size_t)o.width * o.height);
    for (int y = 0; y < o.height; ++y)
        for (int x = 0; x < o.width; ++x) {
            const V2 p(start.x + (x - SHIFT - BEHIND + 0.5f) * CELL,
                       start.y + (y - SHIFT - BELOW + 0.5f) * CELL);
            o.open[(size_t)y * o.width + x] = inOpenSpace(s.level, p);
        }
    return o;
}

// The share of open cells (in either) that differ, b moved to where it matches
// a best; the window is a's, without its margin.
double outlineDistance(const Opening& a, const Opening& b) {
    double best = 1;
    for (int dy = -SHIFT; dy <= SHIFT; ++dy)
        for (int dx = -SHIFT; dx <= SHIFT; ++dx) {
            long differ = 0, either = 0;
            for (int y = SHIFT; y < a.height - SHIFT; ++y)
                for (int x = SHIFT; x < a.width - SHIFT; ++x) {
                    const bool oa = a.at(x, y), ob = b.at(x + dx, y + dy);
                    differ += oa != ob;
                    either += oa || ob;
                }
            if (either > 0) best = std::min(best, (double)differ / either);
        }
    return best;
}

class Openings : public ::testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(Openings, TierOpeningsAreDistinct) {
    const std::string tier = GetParam();
    std::vector<Opening> openings;
    for (const Source& s : allLevels())
        if (s.tier == tier) openings.push_back(opening(s));
    ASSERT_GE(openings.size(), 2u);

    double least = 1;
    std::string pair = "-";
    for (size_t i = 0; i < openings.size(); ++i)
        for (size_t j = i + 1; j < openings.size(); ++j) {
            const Opening &a = openings[i], &b = openings[j];
            // A pair under different skies is told apart by its backdrop.
            if (a.backdrop != b.backdrop) continue;
            const double d = outlineDistance(a, b);
            if (d < least) least = d, pair = a.name + " / " + b.name;
            EXPECT_GE(d, OUTLINE_BOUND)
                << tier << ": " << a.name << " and " << b.name << " open in one outline over one backdrop";
        }
    std::printf("| Tier | Levels | Backdrops | Least outline distance | Closest pair |\n");
    std::set<int> backdrops;
    for (const Opening& o : openings) backdrops.insert(o.backdrop);
    std::printf("| %s | %zu | %zu | %.2f | %s |\n", tier.c_str(), openings.size(), backdrops.size(), least,
                pair.c_str());
}

INSTANTIATE_TEST_SUITE_P(Tiers, Openings, ::testing::Values("Gosu", "Zesty", "Psycho"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
