#include "editorgrid.h"

#include <gtest/gtest.h>

#include <vector>

TEST(EditorGridTest, GridRuleGoesToNearestMultipleHalvesDownNegativesTowardZero) {
    struct Case {
        float v, s, want;
    } cases[] = {{0.05f, 0.1f, 0.0f}, {0.06f, 0.1f, 0.1f}, {-0.06f, 0.1f, 0.0f},  {0.26f, 0.1f, 0.3f},
                 {0.34f, 0.1f, 0.3f}, {1.0f, 0.25f, 1.0f}, {-0.3f, 0.25f, -0.25f}};
    for (const Case& c : cases) EXPECT_NEAR(EditorGrid::gridRule(c.v, c.s), c.want, 1e-6) << c.v;
}

TEST(EditorGridTest, SnapGoesToTheNearestCrossingFromTheViewCorner) {
    EditorGrid g;
    g.lowerLeft = Qor::Vector3(0.03f, 0.03f, 0);
    g.spacing = 0.1f;
    Qor::Vector2<float> p = g.snap_to_point(Qor::Vector2<float>(0.26f, 0.34f));
    EXPECT_NEAR(p.x, 0.3f, 1e-6);
    EXPECT_NEAR(p.y, 0.3f, 1e-6);
}

TEST(EditorGridTest, SpacingStepsOnceperDrawAndHoldsBetween20And50Pixels) {
    EditorGrid g;
    EXPECT_FLOAT_EQ(g.spacing, 0.1f);
    // Cells exactly 50 or 20 wide keep the factor.
    g.adapt(50);
    EXPECT_FLOAT_EQ(g.factor, 6);
    g.adapt(20);
    EXPECT_FLOAT_EQ(g.factor, 6);
    EXPECT_FLOAT_EQ(g.spacing, 0.1f / 6);
    // Zooming in fourfold makes a 30-pixel cell 120 wide: two doublings over
    // two draws, one per draw.
    float pixelsPerUnit = 30 / g.spacing * 4;
    g.adapt(g.spacing * pixelsPerUnit);
    EXPECT_FLOAT_EQ(g.factor, 12);
    g.adapt(g.spacing * pixelsPerUnit);
    EXPECT_FLOAT_EQ(g.factor, 24);
    g.adapt(g.spacing * pixelsPerUnit);
    EXPECT_FLOAT_EQ(g.factor, 24);
    EXPECT_FALSE(g.changed);
    g.adapt(5);
    EXPECT_FLOAT_EQ(g.factor, 12);
}

TEST(EditorGridTest, LinesCoverTheViewAndStayBoundedFarFromTheOrigin) {
    std::vector<float> xs = EditorGrid::linePositions(0.03f, 0.52f, 0.1f);
    ASSERT_EQ(xs.size(), 6u);  // 0, 0.1 .. 0.5
    EXPECT_NEAR(xs.front(), 0.0f, 1e-6);
    EXPECT_NEAR(xs.back(), 0.5f, 1e-6);
    // A camera a million units out (a level with wild coordinates): adding
    // the step leaves the float unchanged, yet the line list ends.
    std::vector<float> far = EditorGrid::linePositions(1e6f, 1e6f + 10, 0.0167f);
    EXPECT_LE(far.size(), (size_t)EditorGrid::MAX_LINES);
    EXPECT_TRUE(EditorGrid::linePositions(0, 1, 0).empty());
}
