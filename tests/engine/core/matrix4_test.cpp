/*
 * Checks 4x4 matrices and quaternions against hand-worked points and against each other. Constants
 * are written row by row through a helper, and results are compared element by element within a
 * tolerance. The tests pin three conventions together: elements are stored row by row, a product
 * applies its right-hand factor first, and Euler angles turn the opposite way to a quaternion of
 * the same angle. A shared set of invertible matrices feeds the composition, transpose and inverse
 * tests, which copy an entry before changing it.
 */
#include "matrix4.h"

#include <gtest/gtest.h>

#include <cmath>

#include "quaternion.h"

using Qor::Matrix4;
using Qor::Quaternion;
using Qor::Vector3;

namespace {

void expectNear(const Vector3& got, const Vector3& want, float tol = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// A tolerance of 0 demands equal elements, so it suits only results that involve no rounding, such
// as identity or a plain translation.
void expectMatrixNear(const Matrix4& got, const Matrix4& want, float tol) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got.m[i], want.m[i], tol) << "element " << i;
}

// Expects exactly 16 values in row order: the array is not cleared first, and nothing limits the
// copy. Value 4 * r + c becomes row r, column c.
Matrix4 fromRows(std::initializer_list<float> v) {
    float a[16];
    int i = 0;
    for (float f : v) a[i++] = f;
    return Matrix4(a);
}

// Matrices the program really inverts: a placed and scaled model, a perspective
// projection, and a dense matrix with no zero structure to hide index mistakes.
const Matrix4 kInvertible[] = {
    Matrix4::makeTranslation({4, -2, 7}) * Matrix4::makeEulerRotation({0.3f, -1.1f, 2.0f}) *
        Matrix4::makeScale({2, 0.5f, 3}),
    fromRows({1.3f, 0, 0, 0, 0, 1.7f, 0, 0, 0, 0, -1.002f, -0.2002f, 0, 0, -1, 0}),
    fromRows({2, -1, 0.5f, 3, 1, 4, -2, 0.25f, -3, 0.5f, 5, 1, 0.75f, -2, 1, 6}),
};

}  // namespace

// The last two cases fix the order of a product. With translation * scale, (1,0,0) is first scaled
// to (2,0,0) and then moved to (3,2,3). With scale * translation it is first moved to (2,2,3) and
// then scaled to (4,6,12).
TEST(Matrix4, TransformsPoints) {
    const float t = 0.7f;
    struct Case {
        const char* name;
        Matrix4 m;
        Vector3 in, out;
    } cases[] = {
        {"translation", Matrix4::makeTranslation({1, 2, 3}), {0, 0, 0}, {1, 2, 3}},
        {"scale", Matrix4::makeScale({2, 3, 4}), {1, 1, 1}, {2, 3, 4}},
        {"euler z turns by minus the angle", Matrix4::makeEulerRotation({0, 0, t}), {1, 0, 0},
         {std::cos(t), -std::sin(t), 0}},
        {"ortho top right", Matrix4::makeOrtho(0, 1024, 0, 768, -1, 1), {1024, 768, 0}, {1, 1, 0}},
        {"ortho bottom left", Matrix4::makeOrtho(0, 1024, 0, 768, -1, 1), {0, 0, 0}, {-1, -1, 0}},
        {"translation then scale", Matrix4::makeTranslation({1, 2, 3}) * Matrix4::makeScale({2, 3, 4}),
         {1, 0, 0}, {3, 2, 3}},
        {"scale then translation", Matrix4::makeScale({2, 3, 4}) * Matrix4::makeTranslation({1, 2, 3}),
         {1, 0, 0}, {4, 6, 12}},
    };
    for (const Case& c : cases) {
        // Names the case in the failure text, because the checks themselves sit in a shared helper
        // and would report the same lines for every case.
        SCOPED_TRACE(c.name);
        expectNear(c.m * c.in, c.out);
    }
}

// Starts from a scale of 5 so that a setTranslate that wrote only the last column would leave 5s
// on the diagonal and fail.
TEST(Matrix4, TranslationSitsInLastColumnAndSetTranslateResets) {
    Matrix4 m = Matrix4::makeScale({5, 5, 5});
    m.setTranslate({1, 2, 3});
    expectMatrixNear(m, fromRows({1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}), 0);
}

TEST(Matrix4, EulerRotationIsTransposeOfZYXProduct) {
    const float a = 0.4f, b = -0.9f, c = 1.3f;
    auto rx = fromRows({1, 0, 0, 0, 0, std::cos(a), -std::sin(a), 0, 0, std::sin(a), std::cos(a), 0, 0, 0, 0, 1});
    auto ry = fromRows({std::cos(b), 0, std::sin(b), 0, 0, 1, 0, 0, -std::sin(b), 0, std::cos(b), 0, 0, 0, 0, 1});
    auto rz = fromRows({std::cos(c), -std::sin(c), 0, 0, std::sin(c), std::cos(c), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // Transposing a rotation inverts it, so the expected matrix equals Rx(-a) * Ry(-b) * Rz(-c):
    // each angle is negated and the z turn reaches a vector first.
    expectMatrixNear(Matrix4::makeEulerRotation({a, b, c}), (rz * ry * rx).transpose(), 1e-6f);
}

TEST(Matrix4, ProductComposesTransforms) {
    const Matrix4& a = kInvertible[0];
    const Matrix4 b = Matrix4::makeEulerRotation({1, 2, 3}) * Matrix4::makeTranslation({-1, 0.5f, 2});
    const Vector3 p(0.3f, -4, 2.5f);
    // Transforming by the combined matrix must equal transforming by b and then by a. The two
    // routes round differently, hence the wider tolerance.
    expectNear((a * b) * p, a * (b * p), 1e-4f);
}

TEST(Matrix4, TransposeReturnsCopy) {
    const Matrix4 m = kInvertible[2];
    const Matrix4 t = m.transpose();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(t.m[4 * c + r], m.m[4 * r + c]);
    // Element 1 is -1 and its mirror, element 4, is 1, so a transpose done in place would show up
    // here.
    EXPECT_EQ(m.m[1], -1.0f);
}

// invert() works in place, so each matrix is copied first. Both product orders are checked, and
// inverting twice must lead back to the start, with a looser tolerance because rounding from two
// inversions adds up.
TEST(Matrix4, InverseTimesMatrixIsIdentity) {
    for (const Matrix4& m : kInvertible) {
        Matrix4 inv = m;
        inv.invert();
        expectMatrixNear(m * inv, Matrix4::makeIdentity(), 1e-5f);
        expectMatrixNear(inv * m, Matrix4::makeIdentity(), 1e-5f);
        Matrix4 twice = inv;
        twice.invert();
        expectMatrixNear(twice, m, 1e-4f);
    }
}

TEST(Matrix4, InverseOfTranslationMovesBack) {
    Matrix4 m = Matrix4::makeTranslation({3, -4, 5});
    m.invert();
    expectMatrixNear(m, Matrix4::makeTranslation({-3, 4, -5}), 1e-6f);
}

TEST(Quaternion, IdentityGivesIdentityMatrix) {
    // Starts from a real rotation so that loadIdentity has to replace all four components.
    Quaternion q(0.5f, 0.5f, 0.5f, 0.5f);
    q.loadIdentity();
    expectMatrixNear(q.getMatrix(), Matrix4::makeIdentity(), 0);
    expectMatrixNear(Quaternion().getMatrix(), Matrix4::makeIdentity(), 0);
}

// The scalar part comes first, then x, y, z, and the components use half the turning angle. In the
// half-turn case the scalar is 0 and v goes to 2(n.v)n - v: (1,1,0) - (1,0,0) = (0,1,0).
TEST(Quaternion, RotatesAboutItsAxis) {
    const float t = 0.8f;
    const float c = std::cos(t / 2), s = std::sin(t / 2);
    struct Case {
        const char* name;
        Quaternion q;
        Vector3 in, out;
    } cases[] = {
        {"z", {c, 0, 0, s}, {1, 0, 0}, {std::cos(t), std::sin(t), 0}},
        {"x", {c, s, 0, 0}, {0, 1, 0}, {0, std::cos(t), std::sin(t)}},
        {"y", {c, 0, s, 0}, {0, 0, 1}, {std::sin(t), 0, std::cos(t)}},
        {"half turn about the diagonal", {0, 0.70710678f, 0.70710678f, 0}, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        expectNear(k.q.getMatrix() * k.in, k.out);
    }
}

TEST(Quaternion, AgreesWithEulerRotation) {
    // The Euler helper turns by minus its angle, the quaternion by plus.
    const float t = 1.2f;
    const Quaternion q(std::cos(t / 2), 0, 0, std::sin(t / 2));
    expectMatrixNear(q.getMatrix(), Matrix4::makeEulerRotation({0, 0, -t}), 1e-6f);
}
