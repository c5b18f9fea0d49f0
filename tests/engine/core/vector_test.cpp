/*
 * Checks Vector3 and Vector2 sums, differences, products, length and default construction on small
 * numbers. Whole vectors are compared with ==, single numbers with a small float tolerance.
 */
#include <gtest/gtest.h>

#include "vector2.h"
#include "vector3.h"

using Qor::Vector2;
using Qor::Vector3;

TEST(Vector, ArithmeticAndProducts) {
    const Vector3 a(1, 2, 3), b(-2, 0.5f, 4);
    EXPECT_EQ(a + b, Vector3(-1, 2.5f, 7));
    EXPECT_EQ(a - b, Vector3(3, 1.5f, -1));
    EXPECT_EQ(2.0f * a, Vector3(2, 4, 6));
    // 1 * -2 + 2 * 0.5 + 3 * 4 = 11.
    EXPECT_FLOAT_EQ(a.dot(b), 11);
    // Right-handed: x cross y is z, and the cross product is orthogonal to both.
    EXPECT_EQ(Vector3(1, 0, 0).cross(Vector3(0, 1, 0)), Vector3(0, 0, 1));
    // The cross product is (6.5, -10, 4.5); with a it gives 6.5 - 20 + 13.5 = 0.
    EXPECT_FLOAT_EQ(a.cross(b).dot(a), 0);
    EXPECT_FLOAT_EQ(a.cross(b).dot(b), 0);

    const Vector2<float> p(3, 4);
    EXPECT_FLOAT_EQ(p.length(), 5);
    EXPECT_FLOAT_EQ(p.normalized().x, 0.6f);
    EXPECT_EQ(p - Vector2<float>(1, 1), Vector2<float>(2, 3));
    EXPECT_EQ(Vector2<float>(), Vector2<float>(0, 0));
    EXPECT_EQ(Vector3(), Vector3(0, 0, 0));
}
