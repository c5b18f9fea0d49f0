/*
 * Checks cubic spline curves through key points, both by the Spline class and by the lower-level
 * spline and splint functions. Adding a key marks the curve dirty, and the next eval solves the
 * second derivatives and clears the mark. Between and beyond the keys, values come from the cubic
 * of the nearest interval. A key table that cannot be evaluated ends the process.
 */
#include "spline.h"

#include <gtest/gtest.h>

namespace {

Spline make(std::initializer_list<std::pair<float, float>> keys) {
    Spline s;
    for (auto& k : keys) s.add(k.first, k.second);
    return s;
}

}  // namespace

// For the hump, the middle second derivative is -12 and the interval width 0.5. At x = 0.25 the
// straight line gives 0.5, and the curvature adds (0.125 - 0.5) * -12 * 0.25 / 6 = 0.1875, making
// 0.6875.
TEST(Spline, KnownValues) {
    struct Case {
        const char* name;
        Spline s;
        float x, want;
    } cases[] = {
        {"line, inside", make({{0, 0}, {1, 1}}), 0.5f, 0.5f},
        {"line, above", make({{0, 0}, {1, 1}}), 2, 2},
        {"line, below", make({{0, 0}, {1, 1}}), -1, -1},
        {"hump, key", make({{0, 0}, {0.5f, 1}, {1, 0}}), 0.5f, 1},
        {"hump, between", make({{0, 0}, {0.5f, 1}, {1, 0}}), 0.25f, 0.6875f},
        {"hump, mirrored", make({{0, 0}, {0.5f, 1}, {1, 0}}), 0.75f, 0.6875f},
        // Beyond the ends the end intervals' cubics carry on; nothing is clamped.
        {"hump, extended above", make({{0, 0}, {0.5f, 1}, {1, 0}}), 1.25f, -0.6875f},
        {"hump, extended below", make({{0, 0}, {0.5f, 1}, {1, 0}}), -0.25f, -0.6875f},
        {"flat", make({{0, 2}, {0.3f, 2}, {1, 2}}), 5, 2},
        {"flat, below", make({{0, 2}, {0.3f, 2}, {1, 2}}), -3, 2},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.s.eval(c.x), c.want, 1e-5f) << c.name;
}

TEST(Spline, NaturalSecondDerivatives) {
    Spline s = make({{0, 0}, {0.5f, 1}, {1, 0}});
    EXPECT_TRUE(s.dirty);
    s.eval(0.1f);
    EXPECT_FALSE(s.dirty);
    ASSERT_EQ(s.secondDerivatives.size(), 3u);
    EXPECT_NEAR(s.secondDerivatives[0], 0, 1e-6f);
    // The end values are 0, so the middle one solves y2 * (0.5 + 0.5) / 3 = -2 - 2, the change of
    // slope at the key, giving -12.
    EXPECT_NEAR(s.secondDerivatives[1], -12, 1e-5f);
    EXPECT_NEAR(s.secondDerivatives[2], 0, 1e-6f);
}

TEST(Spline, PassesThroughItsKeysSmoothly) {
    // Uneven spacing, like the hand-made particle and pop-in curves.
    const float xs[] = {0, 0.1f, 0.35f, 0.4f, 0.8f, 1};
    const float ys[] = {0, 1.5f, 0.2f, 0.9f, -0.4f, 1};
    Spline s;
    for (int i = 0; i < 6; ++i) s.add(xs[i], ys[i]);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(s.eval(xs[i]), ys[i], 1e-5f) << "key " << i;
    // The slope is continuous across every inner key (second-order one-sided
    // differences, so the steep curvature here does not swamp the comparison).
    const float e = 1e-3f;
    // Each side samples up to 2 * e = 0.002 from the key, well inside the narrowest gap of 0.05,
    // so neither estimate crosses into another interval.
    for (int i = 1; i < 5; ++i) {
        const float x = xs[i];
        const float left = (3 * s.eval(x) - 4 * s.eval(x - e) + s.eval(x - 2 * e)) / (2 * e);
        const float right = (-3 * s.eval(x) + 4 * s.eval(x + e) - s.eval(x + 2 * e)) / (2 * e);
        EXPECT_NEAR(left, right, 0.02f) << "key " << i;
    }
}

TEST(Spline, CopyKeepsSolutionAndIsIndependent) {
    Spline src = make({{0, 0}, {0.5f, 1}, {1, 0}});
    const float before = src.eval(0.25f);
    Spline copy = src;
    EXPECT_FALSE(copy.dirty);
    EXPECT_EQ(copy.eval(0.25f), before);
    // The copy must have arrays of its own. The new key bends only its curve, while the source
    // keeps three keys and its earlier result.
    copy.add(2, 5);
    EXPECT_NE(copy.eval(1.5f), src.eval(1.5f));
    EXPECT_EQ(src.xs.size(), 3u);
    EXPECT_EQ(src.eval(0.25f), before);
}

TEST(Spline, AddAfterEvaluationRecomputes) {
    Spline s = make({{0, 0}, {1, 1}});
    EXPECT_NEAR(s.eval(1.5f), 1.5f, 1e-6f);
    s.add(2, 0);
    EXPECT_TRUE(s.dirty);
    EXPECT_NEAR(s.eval(2), 0, 1e-6f);
}

TEST(Spline, GivenEndSlopesAreHonoured) {
    const float xs[] = {0, 1, 2};
    const float ys[] = {0, 1, 0};
    float y2[3];
    // The 0 and 0.5 are the wanted slopes at the first and last key, and y2 receives one second
    // derivative per key.
    spline(xs, ys, 3, 0.0f, 0.5f, y2);
    const float e = 1e-3f;
    // A one-step difference is off by about half of e times the second derivative, here roughly
    // 0.003 to 0.004, which the 0.01 tolerance allows.
    EXPECT_NEAR((splint(xs, ys, y2, 3, e) - splint(xs, ys, y2, 3, 0)) / e, 0.0f, 0.01f);
    EXPECT_NEAR((splint(xs, ys, y2, 3, 2) - splint(xs, ys, y2, 3, 2 - e)) / e, 0.5f, 0.01f);
}

using SplineDeathTest = ::testing::Test;

// Two keys at the same x leave an interval of width zero, which eval would have to divide by. The
// expected text is a pattern, so its brackets and parentheses are escaped.
TEST_F(SplineDeathTest, InvalidKeyTableEndsTheProcess) {
    const char* message = "Bad `xa\\[\\]\xC2\xB4 input to splint\\(\\)";
    EXPECT_EXIT(make({{0, 0}, {0, 1}}).eval(0.5f), ::testing::ExitedWithCode(1), message);
    EXPECT_EXIT(make({{0, 0}, {0, 1}}).eval(-2), ::testing::ExitedWithCode(1), message);
    // Too few keys to bracket anything.
    EXPECT_EXIT(Spline().eval(0), ::testing::ExitedWithCode(1), message);
    EXPECT_EXIT(make({{1, 1}}).eval(1), ::testing::ExitedWithCode(1), message);
}
