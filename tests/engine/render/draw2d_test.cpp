// The 2-D helpers' geometry, recorded by a renderer without a window: corners,
// texture coordinates and the order of the two triangles.
#include "draw2d.h"

#include <gtest/gtest.h>

#include "fake_renderer.h"

using namespace Qor;

namespace {

// Calls the 2-D drawing helpers and compares the primitive type, positions and texture coordinates
// kept by the fake renderer with lists worked out by hand. The helpers are given no renderer, yet
// their output lands in the one owned by the fixture's headless device, so that device must exist
// before any drawing. A new draw replaces the record of the last one, so results have to be
// checked before the next helper is called.
class Draw2D : public ::testing::Test {
protected:
    vwtest::HeadlessDevice dev;
    vwtest::FakeRenderer& r() { return *dev.renderer; }
};

}  // namespace

TEST_F(Draw2D, RectangleIsTwoTrianglesOverItsFourCorners) {
    drawRectangle(Vector2<float>(1, 2), Vector2<float>(5, 7), 123.0f);  // the third argument does nothing
    EXPECT_EQ(r().lastType, TRIANGLES);
    ASSERT_EQ(r().lastCount, 6);
    // Corners lower-left, upper-left, upper-right, lower-right, drawn 0 2 1 2 0 3.
    std::vector<Vector3> expected = {Vector3(1, 2, 0), Vector3(5, 7, 0), Vector3(1, 7, 0),
                                     Vector3(5, 7, 0), Vector3(1, 2, 0), Vector3(5, 2, 0)};
    EXPECT_EQ(r().lastPositions, expected);
    std::vector<Vector2<float>> uvs = {Vector2<float>(0, 0), Vector2<float>(1, 1), Vector2<float>(0, 1),
                                       Vector2<float>(1, 1), Vector2<float>(0, 0), Vector2<float>(1, 0)};
    EXPECT_EQ(r().lastUVs, uvs);

    drawRectangleAtZ(Vector2<float>(1, 2), Vector2<float>(5, 7), -3);
    for (const Vector3& p : r().lastPositions) EXPECT_EQ(p.z, -3);

    drawRectangle(Vector2<float>(0, 0), Vector2<float>(2, 2), Vector2<float>(0.25f, 0.5f),
                  Vector2<float>(0.75f, 1));
    // Indices follow the drawing order 0 2 1 2 0 3, so entries 0, 1, 2 and 5 are the lower-left,
    // upper-right, upper-left and lower-right corners.
    EXPECT_EQ(r().lastUVs[0], Vector2<float>(0.25f, 0.5f));
    EXPECT_EQ(r().lastUVs[1], Vector2<float>(0.75f, 1));
    EXPECT_EQ(r().lastUVs[2], Vector2<float>(0.25f, 1));
    EXPECT_EQ(r().lastUVs[5], Vector2<float>(0.75f, 0.5f));
}

TEST_F(Draw2D, FullScreenRectangleReachesOneUnitBeyondTheVirtualScreen) {
    dev.device->updateFakeSize(1920, 1080);
    drawFullScreenRectangle();
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const Vector3& p : r().lastPositions) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    EXPECT_EQ(minX, -1);
    // At 16:9 the virtual width is 768 * 16 / 9 - 1 = 1364.333, and the extra unit makes 1365.333.
    EXPECT_NEAR(maxX, 1365.333f, 1e-3);
    EXPECT_EQ(minY, -1);
    EXPECT_EQ(maxY, 768);
}

TEST_F(Draw2D, WireRectangleAndLineAreLineLists) {
    drawWireRectangle(Vector2<float>(0, 0), Vector2<float>(4, 3));
    EXPECT_EQ(r().lastType, LINES);
    // A line list shares no vertices, so the four edges need eight entries, with each corner
    // ending one edge and starting the next.
    std::vector<Vector3> outline = {Vector3(0, 0, 0), Vector3(0, 3, 0), Vector3(0, 3, 0), Vector3(4, 3, 0),
                                    Vector3(4, 3, 0), Vector3(4, 0, 0), Vector3(4, 0, 0), Vector3(0, 0, 0)};
    EXPECT_EQ(r().lastPositions, outline);
    drawLine(Vector2<float>(1, 2), Vector2<float>(3, 4));
    EXPECT_EQ(r().lastType, LINES);
    EXPECT_EQ(r().lastPositions, (std::vector<Vector3>{Vector3(1, 2, 0), Vector3(3, 4, 0)}));
}
