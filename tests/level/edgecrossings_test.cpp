// Counting where a level's edges cross.
#include <gtest/gtest.h>

#include <cmath>

#include "edgecrossings.h"
#include "quiblevel.h"

namespace {

QuibPolygon poly(std::vector<Qor::Vector2<float>> v) {
    QuibPolygon p;
    p.vertices = std::move(v);
    return p;
}

// The star polygon {n/k}: n corners on a circle of radius r, each joined to the
// k-th next. It crosses itself n * (k - 1) times.
QuibPolygon star(int n, int k, double r) {
    const double pi = 3.14159265358979323846;
    QuibPolygon p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * pi * (double)((int64_t)i * k % n) / n;
        p.vertices.emplace_back((float)(r * std::cos(a)), (float)(r * std::sin(a)));
    }
    return p;
}

}  // namespace

TEST(EdgeCrossings, CountsCrossingsButNotSharedCorners) {
    const QuibPolygon square = poly({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    const QuibPolygon bowTie = poly({{0, 0}, {4, 4}, {4, 0}, {0, 4}});
    // A plus sign of two thin triangles: each long edge crosses both long edges of the other.
    const QuibPolygon across = poly({{-1, 2}, {5, 2}, {5, 2.1f}});
    const QuibPolygon upright = poly({{2, -1}, {2, 5}, {2.1f, 5}});
    const QuibPolygon farAway = poly({{100, 100}, {101, 100}, {100, 101}});
    struct Case {
        const char* what;
        std::vector<QuibPolygon> polygons;
        int64_t crossings;
    } cases[] = {
        {"nothing", {}, 0},
        {"a square: neighbours share corners", {square}, 0},
        {"a bow tie crosses itself once", {bowTie}, 1},
        {"one point and two-point polygons", {poly({{1, 1}}), poly({{0, 0}, {3, 3}})}, 0},
        {"two thin triangles across each other", {across, upright}, 4},
        {"a triangle across a square", {square, across}, 4},
        {"apart", {square, farAway}, 0},
        // Found whatever the scale or the angle.
        {"a bow tie 0.01 across", {poly({{0, 0}, {0.01f, 0.01f}, {0.01f, 0}, {0, 0.01f}})}, 1},
        {"a flat bow tie: long edges at a tiny angle", {poly({{0, 0}, {10, 2e-5f}, {10, 0}, {0, 2e-5f}})}, 1},
        {"a star {7/2} of radius 0.001", {star(7, 2, 0.001)}, 7},
        {"a star {1001/2} of radius 30", {star(1001, 2, 30)}, 1001},
        // Touching is not crossing.
        {"a corner resting on an edge", {square, poly({{4, 2}, {6, 1}, {6, 3}})}, 0},
        {"edges overlapping along a line", {square, poly({{4, 1}, {6, 1}, {6, 3}, {4, 3}})}, 0},
        {"a corner on a corner", {square, poly({{4, 4}, {6, 4}, {6, 6}})}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(EdgeCrossings::count(c.polygons, 10000), c.crossings) << c.what;
}

TEST(EdgeCrossings, StopsOnceTheCountPassesTheLimit) {
    const std::vector<QuibPolygon> plus = {poly({{-1, 2}, {5, 2}, {5, 2.1f}}), poly({{2, -1}, {2, 5}, {2.1f, 5}})};
    EXPECT_EQ(EdgeCrossings::count(plus, 4), 4);
    EXPECT_EQ(EdgeCrossings::count(plus, 1), 2);
    EXPECT_EQ(EdgeCrossings::count(plus, 0), 1);
}

// 24 KB of vertices crossing over a million times in a speck: the bound must see
// them, or preparing the level takes minutes; levelc and the loader refuse it.
TEST(EdgeCrossings, ATinyStarCrossingAMillionTimesPassesTheBound) {
    QuibLevel level;
    level.polygons.push_back(star(2999, 400, 0.02));
    EXPECT_EQ(EdgeCrossings::count(level.polygons, 1000), 1001);
    EXPECT_EQ(level.limitProblem(), "more edge crossings than the crossing bound");
}
