/*
 * Checks the geometry and easing helpers as free functions that take plain numbers, so the tests
 * share no state and can run in any order. Most compare a table of inputs with hand-worked
 * results, within a tolerance where rounding is expected. The plane and rotation tests also check
 * a property of the answer, such as the point lying on all three planes.
 */
#include "geomhelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Qor::Vector3;

TEST(GeomHelpers, IntersectThreePlanes) {
    // Four numbers a, b, c, d stand for the plane ax + by + cz + d = 0, so {1, 0, 0, -1} is x = 1
    // and the three meet at (1, 2, 3).
    const float x1[4] = {1, 0, 0, -1}, y2[4] = {0, 1, 0, -2}, z3[4] = {0, 0, 1, -3};
    const Vector3 p = Qor::intersectThreePlanes(x1, y2, z3);
    EXPECT_NEAR(p.x, 1, 1e-6f);
    EXPECT_NEAR(p.y, 2, 1e-6f);
    EXPECT_NEAR(p.z, 3, 1e-6f);

    // Slanted planes: the point must satisfy all three equations.
    const float a[4] = {1, 2, -1, 4}, b[4] = {-3, 0.5f, 2, -1}, c[4] = {0.25f, -1, 3, 2};
    const Vector3 q = Qor::intersectThreePlanes(a, b, c);
    for (const float* pl : {a, b, c}) EXPECT_NEAR(pl[0] * q.x + pl[1] * q.y + pl[2] * q.z + pl[3], 0, 1e-5f);

    // Parallel planes have no common point.
    const float x2[4] = {1, 0, 0, -5};
    // x = 5 never meets x = 1. Callers can detect this by testing the result, where at least one
    // component is not finite.
    const Vector3 r = Qor::intersectThreePlanes(x1, x2, z3);
    EXPECT_FALSE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z));
}

TEST(GeomHelpers, SineAcceleratedPosition) {
    struct Case {
        // Times outside 0 to 1 are held at the ends: -1 gives the start and 3 gives the target.
        float t, want;
    } cases[] = {{-1, 0}, {0, 0}, {0.5f, 50}, {1, 100}, {3, 100}};
    for (const Case& c : cases) EXPECT_NEAR(Qor::sineAcceleratedPosition(0, 100, c.t), c.want, 1e-4f) << c.t;
    // Gentle start and end: a tenth of the time covers far less than a tenth of the way.
    EXPECT_LT(Qor::sineAcceleratedPosition(0, 100, 0.1f), 2.0f);
    EXPECT_GT(Qor::sineAcceleratedPosition(0, 100, 0.9f), 98.0f);
}

TEST(GeomHelpers, GenericSin) {
    struct Case {
        // The wave swings between 1 and 5 around 3, and one full turn takes 2 units of t.
        float t, want;
    } cases[] = {{0, 3}, {0.5f, 5}, {1, 3}, {1.5f, 1}, {2, 3}};
    for (const Case& c : cases) EXPECT_NEAR(Qor::genericSin(2, 1, 4, c.t), c.want, 1e-5f) << c.t;
}

TEST(GeomHelpers, MoveTowardsStopsOnTarget) {
    std::vector<float> up, down;
    float v = 0;
    for (int i = 0; i < 5; ++i) {
        // The step is negative here and in the downward loop, yet both reach their targets:
        // direction comes from the target, not from the sign. From 0.9 a full step would give 1.2,
        // so it stops at 1.
        Qor::moveTowards(v, 1, -0.3f);
        up.push_back(v);
    }
    v = 1;
    for (int i = 0; i < 5; ++i) {
        Qor::moveTowards(v, 0, -0.3f);
        down.push_back(v);
    }
    const float wantUp[] = {0.3f, 0.6f, 0.9f, 1, 1};
    const float wantDown[] = {0.7f, 0.4f, 0.1f, 0, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(up[i], wantUp[i]) << i;
        // Counting down to 0.1 leaves a rounding error that is large beside so small a value,
        // hence an absolute tolerance.
        EXPECT_NEAR(down[i], wantDown[i], 1e-6f) << i;
    }
    EXPECT_EQ(up[3], 1.0f);  // exactly the target, not a rounding of it
    EXPECT_EQ(down[3], 0.0f);
}

// The first argument is the one tested against the other two, which may come in either order;
// equal to an end is not between.
TEST(GeomHelpers, BetweenIsStrictEitherOrder) {
    struct Case {
        float a, b, c;
        bool want;
    } cases[] = {{2, 3, 1, true}, {2, 1, 3, true}, {3, 3, 1, false}, {1, 3, 1, false}, {4, 1, 3, false},
                 {0, 1, 3, false}, {2, 2, 2, false}};
    for (const Case& c : cases) EXPECT_EQ(Qor::between(c.a, c.b, c.c), c.want) << c.a << " " << c.b << " " << c.c;
}

TEST(GeomHelpers, RotateByAngleTiltsByTheDeviation) {
    const Vector3 v = Vector3(1, 2, 0.5f).normalized();
    for (float a : {0.0f, 1.0f, 2.5f, -2.0f}) {
        for (float b : {0.0f, 0.3f, 1.2f}) {
            const Vector3 r = Qor::rotateByAngle(v, a, b);
            EXPECT_NEAR(r.length(), 1, 1e-5f);
            // Rounding can push the dot product just above 1, where acos gives NaN, so it is
            // capped. The tolerance is loose because acos is steep there: a dot product short by
            // 6e-8 already reads as an angle of about 3.5e-4.
            EXPECT_NEAR(std::acos(std::fmin(1.0f, r.dot(v))), b, 1e-3f) << a << " " << b;
        }
    }
    // Azimuth 0 tilts towards (-v.y, v.x, 0) in the x-y plane.
    const Vector3 r = Qor::rotateByAngle({1, 0, 0}, 0, Qor::PI / 2);
    EXPECT_NEAR(r.x, 0, 1e-6f);
    EXPECT_NEAR(r.y, 1, 1e-6f);
    EXPECT_NEAR(r.z, 0, 1e-6f);
}
