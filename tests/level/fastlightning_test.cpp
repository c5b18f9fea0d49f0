// The lightning bolt's shape and its shared pool of drifting values.
#include "fastlightning.h"

#include <gtest/gtest.h>

#include <cmath>

#include "qrandom.h"

namespace {

struct PoolGuard : ::testing::Test {
    void TearDown() override { FastLightning::randVars.clear(); }
};

}  // namespace

TEST_F(PoolGuard, PoolValuesAndSpeedsAreInRange) {
    Qor::qsrand(5);
    FastLightning::setNumRandVars(100);
    ASSERT_EQ(FastLightning::randVars.size(), 100u);
    bool negative = false, positive = false;
    for (const auto& v : FastLightning::randVars) {
        EXPECT_GE(v.value, -1.0f);
        EXPECT_LE(v.value, 1.0f);
        EXPECT_GE(std::fabs(v.speed), 0.2f);
        EXPECT_LE(std::fabs(v.speed), 1.0f);
        (v.speed < 0 ? negative : positive) = true;
    }
    EXPECT_TRUE(negative && positive);
}

TEST_F(PoolGuard, ValuesBounceBetweenMinusOneAndOne) {
    FastLightning::randVars = {{0.99f, 0.5f}, {-0.99f, -0.5f}, {0.0f, 0.5f}};
    FastLightning::updateRandVars(0.01f);
    EXPECT_EQ(FastLightning::randVars[0].value, 1.0f);
    EXPECT_EQ(FastLightning::randVars[0].speed, -0.5f);
    EXPECT_EQ(FastLightning::randVars[1].value, -1.0f);
    EXPECT_EQ(FastLightning::randVars[1].speed, 0.5f);
    EXPECT_FLOAT_EQ(FastLightning::randVars[2].value, 0.035f);
    EXPECT_EQ(FastLightning::randVars[2].speed, 0.5f);
}

TEST_F(PoolGuard, ThreeSubdivisionsStayNearTheUnitLine) {
    FastLightning::setNumRandVars(100);
    FastLightning bolt;
    bolt.setSubdivs(3);
    ASSERT_EQ(bolt.points.size(), 9u);
    bolt.updateDrawCache();
    EXPECT_EQ(bolt.points.front(), Qor::Vector3(0, 0, 0));
    EXPECT_EQ(bolt.points.back(), Qor::Vector3(1, 0, 0));
    EXPECT_NEAR(bolt.points[4].x, 0.5f, 0.05f);
    EXPECT_NEAR(bolt.points[4].y, 0.0f, 0.05f);
    EXPECT_NEAR(bolt.points[4].z, 0.0f, 0.05f);
    // Drifting the pool changes the shape; the ends stay put.
    auto before = bolt.points;
    FastLightning::updateRandVars(0.1f);
    bolt.updateDrawCache();
    EXPECT_NE(bolt.points[4], before[4]);
    EXPECT_EQ(bolt.points.back(), Qor::Vector3(1, 0, 0));
}

TEST_F(PoolGuard, CacheUpdateReadsThreeValuesPerInnerPointWrappingThePool) {
    FastLightning::setNumRandVars(100);
    FastLightning bolt;
    bolt.setSubdivs(6);
    ASSERT_EQ(bolt.points.size(), 65u);
    bolt.start = 50;
    bolt.updateDrawCache();
    // 63 inner points read 189 values: the last is (50 + 188) mod 100 = 38.
    EXPECT_EQ(bolt.cursor, 39u);
}

// With no shared values at all the bolt is the straight line, and nothing is
// taken modulo the empty pool's size.
TEST_F(PoolGuard, EmptyPoolGivesTheStraightLine) {
    FastLightning::randVars.clear();
    FastLightning bolt;
    bolt.setSubdivs(4);
    bolt.updateDrawCache();
    ASSERT_EQ(bolt.points.size(), 17u);
    for (size_t k = 0; k < bolt.points.size(); ++k) {
        EXPECT_FLOAT_EQ(bolt.points[k].x, k / 16.0f);
        EXPECT_EQ(bolt.points[k].y, 0.0f);
        EXPECT_EQ(bolt.points[k].z, 0.0f);
    }
    FastLightning fresh;  // no points yet: nothing to do
    fresh.updateDrawCache();
    EXPECT_TRUE(fresh.points.empty());
}
