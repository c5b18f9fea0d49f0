// The level renderer's batches, built without a window: the GLU tessellator
// needs no drawing context.
#include "levelrenderer.h"

#include <algorithm>
#include <cmath>

#include "level_test_util.h"

using leveltest::loadText;
using leveltest::square;
using leveltest::V2;

namespace {

std::string regularPolygon(int corners, float radius) {
    std::string s = "polygon\n";
    for (int i = 0; i < corners; ++i) {
        double a = 2 * 3.14159265358979 * i / corners;
        s += std::to_string(radius * std::cos(a)) + " " + std::to_string(radius * std::sin(a)) + "\n";
    }
    return s + "end\n";
}

}  // namespace

TEST(LevelRendererBatches, KeyedByTextureAndAttachOpaqueFirst) {
    QuibLevel level = loadText(square(0, 0, 1, true, 0, 5) + square(5, 0, 1, true, 1, 5) +
                               square(10, 0, 1, true, 1, 20) + square(15, 0, 1, true, 1, -2));
    LevelRenderer r;
    r.setLevel(&level);
    std::vector<RenderState> keys;
    for (const auto& b : r.tessellated.batches) keys.push_back(b.first);
    ASSERT_EQ(keys.size(), 3u);
    // Attachable (opaque) batches first; out-of-range textures use texture 12.
    EXPECT_EQ(keys[0].texture, 5);
    EXPECT_EQ(keys[0].alpha, 1.0f);
    EXPECT_EQ(keys[1].texture, 12);
    EXPECT_EQ(keys[1].alpha, 1.0f);
    EXPECT_EQ(keys[2].texture, 5);
    EXPECT_EQ(keys[2].alpha, 0.35f);
    // Both polygons with index 20 and -2 share the texture-12 batch.
    EXPECT_EQ(r.tessellated.batches.begin()->second.front.size(), 6u);
    EXPECT_EQ(std::next(r.tessellated.batches.begin())->second.front.size(), 12u);
}

TEST(LevelRendererBatches, SquareRockWithSquareHole) {
    QuibLevel level = loadText(square(0, 0, 3) + square(0, 0, 1));
    LevelRenderer r;
    r.setLevel(&level);
    ASSERT_EQ(r.tessellated.batches.size(), 1u);
    const Geometry& g = r.tessellated.batches.begin()->second;
    // Every corner of a square is sharp: one lone pair, then one strip per wall;
    // the hole adds the same five strips to the same batch.
    EXPECT_EQ(g.stripLengths, (std::vector<int>{2, 4, 4, 4, 4, 2, 4, 4, 4, 4}));
    EXPECT_EQ(g.sides.size(), 36u);
    // The front is one face with a hole: 8 triangles, all at z = 0.1, none in the hole.
    ASSERT_EQ(g.front.size(), 24u);
    double area = 0;
    for (size_t i = 0; i < g.front.size(); i += 3) {
        const FrontPt &a = g.front[i], &b = g.front[i + 1], &c = g.front[i + 2];
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(g.front[i + k].z, 0.1f);
            EXPECT_EQ(g.front[i + k].s, g.front[i + k].x * 0.5f);
        }
    }
    EXPECT_NEAR(area, 36 - 4, 1e-4);
    // Culling box around the front.
    EXPECT_EQ(g.boxCentre, Qor::Vector3(0, 0, 0));
    EXPECT_EQ(g.boxHalf, Qor::Vector3(3, 3, 0.15f));
}

TEST(LevelRendererBatches, WallPairsColourAndTexture) {
    QuibLevel level = loadText(square(0, 0, 1, true, 0));
    LevelRenderer r;
    r.setLevel(&level);
    const Geometry& g = r.tessellated.batches.begin()->second;
    for (size_t i = 0; i < g.sides.size(); i += 2) {
        const SidePt &top = g.sides[i], &bottom = g.sides[i + 1];
        EXPECT_EQ(top.x, bottom.x);
        EXPECT_EQ(top.y, bottom.y);
        EXPECT_EQ(top.z, 0.1f);
        EXPECT_EQ(bottom.z, -0.2f);
        EXPECT_EQ(top.t, 0.05f);
        EXPECT_EQ(bottom.t, -0.1f);
        EXPECT_EQ(top.a, 0.35f);  // not attachable
        EXPECT_GE(top.r, 0.25f);
    }
    // The right-hand wall (normal +x) is lit by the light from (3, 1, 1).
    float lit = 0.8f * 3 / std::sqrt(11.0f);
    bool found = false;
    for (const auto& p : g.sides)
        if (std::fabs(p.r - lit) < 1e-5) found = true;
    EXPECT_TRUE(found);
}

// Each flat wall is shaded by its own outward normal: a wall facing the light
// is bright and one facing away is the darkest grey.
TEST(LevelRendererBatches, FlatWallsAreShadedByTheirOwnNormal) {
    QuibLevel level = loadText(square(0, 0, 1) + square(0, 0, 0.5f));
    LevelRenderer r;
    r.setLevel(&level);
    const Geometry& g = r.tessellated.batches.begin()->second;
    const Qor::Vector3 light = Qor::Vector3(3, 1, 1).normalized();
    size_t first = 0;
    int walls = 0;
    for (int len : g.stripLengths) {
        if (len == 4) {
            const SidePt &a = g.sides[first], &b = g.sides[first + 2];
            V2 e = V2(b.x - a.x, b.y - a.y).normalized();
            float expected = std::max(0.25f, 0.8f * (e.y * light.x - e.x * light.y));
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(g.sides[first + k].r, expected, 1e-6);
            ++walls;
        }
        first += len;
    }
    EXPECT_EQ(walls, 8);
}

TEST(LevelRendererBatches, RegularTwelveGonIsOneSmoothStrip) {
    QuibLevel level = loadText(regularPolygon(12, 2));
    LevelRenderer r;
    r.setLevel(&level);
    const Geometry& g = r.tessellated.batches.begin()->second;
    EXPECT_EQ(g.stripLengths, (std::vector<int>{26}));
    // Smooth shading: the texture coordinate runs along the wall's length.
    EXPECT_GT(g.sides.back().s, g.sides.front().s);
}

// Rings of fewer than three corners get no front and no walls, whether rock or
// hole; the rock around a short hole is built as usual.
TEST(LevelRendererBatches, ShortRingsBuildNothing) {
    QuibLevel lonely = loadText("polygon\n0 0\n1 0\nend\npolygon\n5 5\nend\npolygon\nend\n");
    LevelRenderer r;
    r.setLevel(&lonely);
    EXPECT_TRUE(r.tessellated.batches.empty());

    QuibLevel holed = loadText(square(0, 0, 3) + "polygon\n0 0\n1 0\nend\n");
    ASSERT_EQ(holed.polygons[1].tier, 1);
    r.setLevel(&holed);
    ASSERT_EQ(r.tessellated.batches.size(), 1u);
    const Geometry& g = r.tessellated.batches.begin()->second;
    EXPECT_EQ(g.stripLengths.size(), 5u);
    EXPECT_EQ(g.front.size(), 6u);
}

TEST(LevelRendererBatches, IslandInHoleIsDrawnAndUnassignedPolygonsAreNot) {
    QuibLevel level = loadText(square(0, 0, 4) + square(0, 0, 2) + square(0, 0, 1) +
                               "polygon\n 11 11\n 9 11\n 9 9\n 11 9\nend\n"
                               "polygon\n 9.5 9.5\n 11.5 9.5\n 11.5 11.5\n 9.5 11.5\nend\n");
    LevelRenderer r;
    r.setLevel(&level);
    const Geometry& g = r.tessellated.batches.begin()->second;
    // Rock with hole (10 strips) and the island (5); the crossing pair is skipped.
    EXPECT_EQ(g.stripLengths.size(), 15u);
    EXPECT_EQ(g.front.size(), 24u + 6u);
    r.setLevel(nullptr);
    EXPECT_TRUE(r.tessellated.batches.empty());
    r.draw(nullptr);  // nothing to draw, and no GL call made
}
