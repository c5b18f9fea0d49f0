#pragma once
// 4x4 float matrix, row-major: element (row r, column c) is m[4 * r + c].
// Points are column vectors multiplied from the right, so a translation sits at
// indices 3, 7 and 11. OpenGL wants columns: the renderer transposes at the boundary.
#include "vector3.h"

namespace Qor {

class Matrix4 {
public:
    float m[16];

    // A default matrix is the identity, so an unset transform does nothing.
    Matrix4();
    // Sixteen floats in row-major order.
    explicit Matrix4(const float values[16]);

    static Matrix4 makeIdentity();
    void setIdentity();

    static Matrix4 makeTranslation(const Vector3& t);
    // In place: the same matrix makeTranslation builds.
    void setTranslate(const Vector3& t);
    static Matrix4 makeScale(const Vector3& s);
    // Rotation from the angles (radians) about x, y and z: the transpose of
    // Rz(e.z) * Ry(e.y) * Rx(e.x) in the column-vector convention.
    static Matrix4 makeEulerRotation(const Vector3& e);
    // OpenGL's orthographic projection, written row-major.
    static Matrix4 makeOrtho(float left, float right, float bottom, float top, float nearZ, float farZ);

    // this * b.
    Matrix4 operator*(const Matrix4& b) const;
    // The point (p, 1) transformed and divided by its w; w = 0 is not guarded.
    Vector3 operator*(const Vector3& p) const;

    // The transposed copy; this matrix is unchanged.
    Matrix4 transpose() const;
    // In place, by cofactors. A singular matrix yields non-finite elements:
    // callers only invert camera and plane matrices, which are regular.
    void invert();
};

}  // namespace Qor
