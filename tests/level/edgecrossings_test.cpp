// Counting where a level's edges cross.
#include <gtest/gtest.h>

#include "edgecrossings.h"

namespace {

QuibPolygon poly(std::vector<Qor::Vector2<float>> v) {
    QuibPolygon p;
    p.vertices = std::move(v);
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
    };
    for (const auto& c : cases) EXPECT_EQ(EdgeCrossings::count(c.polygons, 1000), c.crossings) << c.what;
}

TEST(EdgeCrossings, StopsOnceTheCountPassesTheLimit) {
    const std::vector<QuibPolygon> plus = {poly({{-1, 2}, {5, 2}, {5, 2.1f}}), poly({{2, -1}, {2, 5}, {2.1f, 5}})};
    EXPECT_EQ(EdgeCrossings::count(plus, 4), 4);
    EXPECT_EQ(EdgeCrossings::count(plus, 1), 2);
    EXPECT_EQ(EdgeCrossings::count(plus, 0), 1);
}
