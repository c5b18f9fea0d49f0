// Scenery patches: grid re-centring, prop motion and layout.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "proppatch.h"
#include "qrandom.h"

using V2 = Qor::Vector2<float>;

namespace {

// The plain stepping the re-centring must agree with.
float steppedOffset(float camera, float size, float offset) {
    while (camera < offset - size / 2) offset -= size;
    while (camera > offset + size / 2) offset += size;
    // The result is the tile centre within half a tile of the camera. For camera 3.2, size 2 and
    // offset 0, 3.2 > 1 gives 2, 3.2 > 3 gives 4, and 3.2 > 5 fails, so 4 is returned. Both
    // comparisons are strict, so a camera exactly on a tile's edge, such as 1 with offset 0,
    // doesn't move it.
    return offset;
}

// Stands in for a drawable patch with 2 by 2 tiles at z = -5: it keeps the centre of each tile it
// is asked to draw and ignores the frustum.
struct RecordingPatch : RepeatablePatch {
    RecordingPatch() : RepeatablePatch(Qor::Vector3(2, 2, 0), -5) {}
    std::vector<Qor::Vector3> centres;
    void drawPatch(const Qor::Vector3& c, const Qor::Frustum&) override { centres.push_back(c); }
};

}  // namespace

TEST(RepeatablePatch, RecentreMatchesSteppingByWholeTiles) {
    struct Case {
        float camera, size, offset;
    } cases[] = {
        {3.2f, 2, 0},       {-3.2f, 2, 0},      {1, 2, 0},        {-1, 2, 0},
        {1.0001f, 2, 0},    {0, 2, 8},          {12345.6f, 2, 0}, {-7.5f, 3, 1.5f},
        {0.3f, 0.7f, -100}, {100.25f, 0.5f, 0}, {5, 10, 5},
    };
    for (const auto& c : cases) {
        RepeatablePatch p(Qor::Vector3(c.size, c.size, 0), 0);
        p.offset = V2(c.offset, c.offset);
        // The y axis gets the negated camera, so each case is checked in both directions, and a
        // mix-up of the two axes shows.
        p.recentre(V2(c.camera, -c.camera));
        EXPECT_EQ(p.offset.x, steppedOffset(c.camera, c.size, c.offset)) << c.camera << " " << c.size;
        EXPECT_EQ(p.offset.y, steppedOffset(-c.camera, c.size, c.offset)) << c.camera << " " << c.size;
    }
}

// Values that would keep a stepping loop going forever leave the axis alone.
TEST(RepeatablePatch, RecentreSkipsNonFiniteAndEmptyTiles) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    RepeatablePatch p(Qor::Vector3(2, 0, 0), 0);
    p.offset = V2(4, 6);
    p.recentre(V2(nan, 100));  // x not finite, y has a zero-size tile
    EXPECT_EQ(p.offset, V2(4, 6));
    // Infinity passes a plain NaN check yet would still step for ever, so it needs its own case.
    p.recentre(V2(inf, -inf));
    EXPECT_EQ(p.offset, V2(4, 6));
    // A tile size that is NaN or negative must leave the offset at its starting value of zero.
    RepeatablePatch q(Qor::Vector3(nan, -2, 0), 0);
    q.recentre(V2(50, 50));
    EXPECT_EQ(q.offset, V2(0, 0));
    // Far away but finite: still ends, within half a tile.
    p.recentre(V2(3e7f, 0));
    // Floats near 3e7 are 2 apart, which is one whole tile here, so a difference of at most 1 can
    // only be 0.
    EXPECT_LE(std::fabs(p.offset.x - 3e7f), 1.0f);
}

TEST(RepeatablePatch, DrawsTheFiveByFiveGridAroundTheCamera) {
    RecordingPatch p;
    Qor::Frustum everything;
    // The box reaches 1000 units each way, far past the grid, so no tile can be left out for being
    // out of view.
    everything.createFromClipMatrix(Qor::Matrix4::makeOrtho(-1000, 1000, -1000, 1000, -1000, 1000));
    p.draw(V2(3.2f, 0), everything);
    // Drawing re-centres first: 3.2 moves the x offset to 4, and two tiles on either side give the
    // columns 0 to 8 below. The y offset stays at 0.
    EXPECT_EQ(p.offset.x, 4.0f);
    ASSERT_EQ(p.centres.size(), 25u);
    std::set<float> xs, ys;
    for (const auto& c : p.centres) {
        xs.insert(c.x);
        ys.insert(c.y);
        EXPECT_EQ(c.z, -5.0f);
    }
    EXPECT_EQ(xs, (std::set<float>{0, 2, 4, 6, 8}));
    EXPECT_EQ(ys, (std::set<float>{-4, -2, 0, 2, 4}));
}

TEST(PropPatch, PropsDriftAndWrapOnce) {
    PropPatch p(Qor::Vector3(2, 2, 1), 0, 1);
    p.props[0].pos = Qor::Vector3(0.99f, -0.5f, 0.3f);
    p.props[0].vel = Qor::Vector3(0.1f, 0, 5);
    p.props[0].rot = Qor::Vector3(0, 0, 0);
    p.props[0].angvel = Qor::Vector3(0, 1, 0);
    // The patch is 2 wide, so x wraps at 1: 0.99 + 0.1 * 0.2 = 1.01, less one width, is -0.99. In
    // z, 0.3 + 5 * 0.2 = 1.3 stays, though it is beyond the half depth of 0.5.
    p.update(0.2f);
    EXPECT_NEAR(p.props[0].pos.x, -0.99f, 1e-5);
    EXPECT_NEAR(p.props[0].pos.z, 1.3f, 1e-5);  // z does not wrap
    EXPECT_NEAR(p.props[0].rot.y, 0.2f, 1e-6);
}

TEST(PropPatch, SameSeedSameLayoutAndModelsByKind) {
    auto layout = [](unsigned seed, int kind, int count) {
        // Seeding comes before the patch is built, so the layout depends on the arguments alone
        // and not on earlier tests.
        Qor::qsrand(seed);
        PropPatch p(Qor::Vector3(60, 40, 10), -10, count);
        // Set before the props are laid out, and to a number outside the ordinary models, so a
        // special prop can be told by its model.
        p.specialModel = 7;
        p.resetProps(kind);
        return p.props;
    };
    auto a = layout(11, 2, 40), b = layout(11, 2, 40);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].pos, b[i].pos);
        EXPECT_EQ(a[i].rot, b[i].rot);
        EXPECT_EQ(a[i].model, b[i].model);
    }
    std::set<int> models2, models4;
    // 19 seeds of 30 props give 570 props for each kind, enough for a one-in-thirty choice to turn
    // up. The seeds are fixed, so the outcome is the same on each run.
    for (unsigned seed = 1; seed < 20; ++seed) {
        for (const auto& p : layout(seed, 2, 30)) {
            models2.insert(p.model);
            // The limits are 0.45 of the patch's size, 60 * 0.45 = 27 in x, which keeps props 3
            // units inside the edge at 30. The z limit is around 0 although the patch lies at -10,
            // so positions are relative to the patch.
            EXPECT_LE(std::fabs(p.pos.x), 27.0f);
            EXPECT_LE(std::fabs(p.pos.y), 18.0f);
            EXPECT_LE(std::fabs(p.pos.z), 4.5f);
            EXPECT_GE(p.rot.x, -0.3f);
            EXPECT_LE(p.rot.x, 0.3f);
            EXPECT_EQ(p.angvel.x, 0.0f);
            // Ordinary props stand still; only special ones drift.
            if (p.model < 6) EXPECT_EQ(p.vel, Qor::Vector3(0, 0, 0));
        }
        for (const auto& p : layout(seed, 4, 30)) models4.insert(p.model);
    }
    EXPECT_EQ(models2.count(4), 0u);
    EXPECT_EQ(models4.count(4), 1u);
    // A set holds each model once, so a count of 1 means at least one special prop, not exactly
    // one.
    EXPECT_EQ(models2.count(7), 1u);  // one in thirty is special
}

// With one prop there is nothing to keep clear of: exactly one placement is
// drawn, so the generator moves on by the same number of draws every time.
TEST(PropPatch, SinglePropNeverRetries) {
    for (unsigned seed = 1; seed < 50; ++seed) {
        Qor::qsrand(seed);
        int first = Qor::qrand();
        int draws = first % 30 == 0 ? 10 : 9;  // special props take one more
        // Seeding again replays the sequence from its start, so the draw that was looked at above
        // is counted among the 9 or 10.
        Qor::qsrand(seed);
        for (int i = 0; i < draws; ++i) Qor::qrand();
        int expectedNext = Qor::qrand();

        Qor::qsrand(seed);
        PropPatch p(Qor::Vector3(2, 2, 2), 0, 1);
        p.resetProps(0);
        // The next number drawn shows how far the generator has moved; a retry, or a draw in the
        // constructor, would shift it.
        EXPECT_EQ(Qor::qrand(), expectedNext) << "seed " << seed;
    }
}

TEST(PropPatch, PropsKeepApartWhenThereIsRoom) {
    Qor::qsrand(3);
    PropPatch p(Qor::Vector3(100, 100, 0), 0, 6);
    p.resetProps(1);
    // Each pair is checked once. A gap of 10 on either axis is enough, so one prop rules out at
    // most a 20 by 20 square, and five of them take 2000 of the patch's 10000 square units.
    for (size_t i = 0; i < p.props.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            EXPECT_TRUE(std::fabs(p.props[i].pos.x - p.props[j].pos.x) >= 10 ||
                        std::fabs(p.props[i].pos.y - p.props[j].pos.y) >= 10);
}
