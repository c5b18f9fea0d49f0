/*
 * Implements 4x4 float matrices stored row by row, with element (r, c) at m[4 * r + c]. They act
 * on column vectors, so translation sits in m[3], m[7] and m[11], and in a * b the factor b takes
 * effect first. The make functions return new matrices, while setIdentity, setTranslate and invert
 * change the object in place.
 */
#include "matrix4.h"

#include <cmath>
#include <cstring>

namespace Qor {

namespace {
// The C library's trigonometry runs in double; the matrices stay single precision.
float fcos(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }
float fsin(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
}  // namespace

Matrix4::Matrix4() { setIdentity(); }

Matrix4::Matrix4(const float values[16]) { std::memcpy(m, values, sizeof(m)); }

Matrix4 Matrix4::makeIdentity() { return Matrix4(); }

void Matrix4::setIdentity() {
    // The diagonal lies at 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

Matrix4 Matrix4::makeTranslation(const Vector3& t) {
    Matrix4 r;
    r.setTranslate(t);
    return r;
}

void Matrix4::setTranslate(const Vector3& t) {
    // Whatever the matrix held is discarded: this replaces a transform and does not add a
    // translation to it.
    setIdentity();
    m[3] = t.x;
    m[7] = t.y;
    m[11] = t.z;
}

Matrix4 Matrix4::makeScale(const Vector3& s) {
    Matrix4 r;
    r.m[0] = s.x;
    r.m[5] = s.y;
    r.m[10] = s.z;
    return r;
}

Matrix4 Matrix4::makeEulerRotation(const Vector3& e) {
    const float ca = fcos(e.x), sa = fsin(e.x);
    const float cb = fcos(e.y), sb = fsin(e.y);
    const float cc = fcos(e.z), sc = fsin(e.z);
    // This is the product of an x, a y and a z turn in that order, so e.z acts on a point first
    // and e.x last. The sign matters: e.z = pi/2 alone takes (1, 0, 0) to (0, -1, 0).
    const float rows[16] = {
        cb * cc,                cb * sc,                -sb,     0.0f,
        sa * sb * cc - ca * sc, ca * cc + sa * sb * sc, sa * cb, 0.0f,
        ca * sb * cc + sa * sc, ca * sb * sc - sa * cc, ca * cb, 0.0f,
        0.0f,                   0.0f,                   0.0f,    1.0f,
    };
    return Matrix4(rows);
}

Matrix4 Matrix4::makeOrtho(float l, float r, float b, float t, float n, float f) {
    Matrix4 o;
    // Maps l..r and b..t to -1..1, and z from -n..-f to -1..1. With l = 0 and r = 800, m[0] is
    // 0.0025 and m[3] is -1, so x = 400 lands on 0 and x = 800 on 1. The two ends of each range
    // must differ, as their difference is a divisor.
    o.m[0] = 2.0f / (r - l);
    o.m[3] = -(r + l) / (r - l);
    o.m[5] = 2.0f / (t - b);
    o.m[7] = -(t + b) / (t - b);
    o.m[10] = -2.0f / (f - n);
    o.m[11] = -(f + n) / (f - n);
    o.m[15] = 1.0f;
    return o;
}

Matrix4 Matrix4::operator*(const Matrix4& b) const {
    Matrix4 p;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += m[4 * r + k] * b.m[4 * k + c];
            p.m[4 * r + c] = sum;
        }
    }
    return p;
}

// Treats p as a point with w = 1, so translation applies to it. The division by w matters for
// projections; with a bottom row of 0 0 0 1 it changes nothing. Points where w comes out as 0 have
// no finite result.
Vector3 Matrix4::operator*(const Vector3& p) const {
    const float x = m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3];
    const float y = m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7];
    const float z = m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11];
    const float w = m[12] * p.x + m[13] * p.y + m[14] * p.z + m[15];
    return Vector3(x / w, y / w, z / w);
}

Matrix4 Matrix4::transpose() const {
    Matrix4 t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) t.m[4 * c + r] = m[4 * r + c];
    return t;
}

// Replaces the matrix by its inverse. The matrix must be invertible, because the cofactors are
// divided by the determinant at the end.
void Matrix4::invert() {
    // Cramer's rule with shared 2x2 products: read the matrix transposed, build the
    // cofactors from pair products of its lower and then its upper half.
    float s[16];
    // s is a full copy, which is why the final loop can write straight into m.
    for (int i = 0; i < 4; ++i) {
        s[i] = m[4 * i];
        s[i + 4] = m[4 * i + 1];
        s[i + 8] = m[4 * i + 2];
        s[i + 12] = m[4 * i + 3];
    }
    float t[12];
    float d[16];

    // These pair up to 2x2 minors of the last two rows of s: t[0] - t[1] is s[10] * s[15] - s[11]
    // * s[14].
    t[0] = s[10] * s[15];
    t[1] = s[11] * s[14];
    t[2] = s[9] * s[15];
    t[3] = s[11] * s[13];
    t[4] = s[9] * s[14];
    t[5] = s[10] * s[13];
    t[6] = s[8] * s[15];
    t[7] = s[11] * s[12];
    t[8] = s[8] * s[14];
    t[9] = s[10] * s[12];
    t[10] = s[8] * s[13];
    t[11] = s[9] * s[12];

    // Each cofactor takes two statements, the first adding its three positive products and the
    // second subtracting the three negative ones.
    d[0] = t[0] * s[5] + t[3] * s[6] + t[4] * s[7];
    d[0] -= t[1] * s[5] + t[2] * s[6] + t[5] * s[7];
    d[1] = t[1] * s[4] + t[6] * s[6] + t[9] * s[7];
    d[1] -= t[0] * s[4] + t[7] * s[6] + t[8] * s[7];
    d[2] = t[2] * s[4] + t[7] * s[5] + t[10] * s[7];
    d[2] -= t[3] * s[4] + t[6] * s[5] + t[11] * s[7];
    d[3] = t[5] * s[4] + t[8] * s[5] + t[11] * s[6];
    d[3] -= t[4] * s[4] + t[9] * s[5] + t[10] * s[6];
    d[4] = t[1] * s[1] + t[2] * s[2] + t[5] * s[3];
    d[4] -= t[0] * s[1] + t[3] * s[2] + t[4] * s[3];
    d[5] = t[0] * s[0] + t[7] * s[2] + t[8] * s[3];
    d[5] -= t[1] * s[0] + t[6] * s[2] + t[9] * s[3];
    d[6] = t[3] * s[0] + t[6] * s[1] + t[11] * s[3];
    d[6] -= t[2] * s[0] + t[7] * s[1] + t[10] * s[3];
    d[7] = t[4] * s[0] + t[9] * s[1] + t[10] * s[2];
    d[7] -= t[5] * s[0] + t[8] * s[1] + t[11] * s[2];

    // t is reused here for the first two rows of s, so d[0] to d[7] must be finished before this
    // point.
    t[0] = s[2] * s[7];
    t[1] = s[3] * s[6];
    t[2] = s[1] * s[7];
    t[3] = s[3] * s[5];
    t[4] = s[1] * s[6];
    t[5] = s[2] * s[5];
    t[6] = s[0] * s[7];
    t[7] = s[3] * s[4];
    t[8] = s[0] * s[6];
    t[9] = s[2] * s[4];
    t[10] = s[0] * s[5];
    t[11] = s[1] * s[4];

    d[8] = t[0] * s[13] + t[3] * s[14] + t[4] * s[15];
    d[8] -= t[1] * s[13] + t[2] * s[14] + t[5] * s[15];
    d[9] = t[1] * s[12] + t[6] * s[14] + t[9] * s[15];
    d[9] -= t[0] * s[12] + t[7] * s[14] + t[8] * s[15];
    d[10] = t[2] * s[12] + t[7] * s[13] + t[10] * s[15];
    d[10] -= t[3] * s[12] + t[6] * s[13] + t[11] * s[15];
    d[11] = t[5] * s[12] + t[8] * s[13] + t[11] * s[14];
    d[11] -= t[4] * s[12] + t[9] * s[13] + t[10] * s[14];
    d[12] = t[2] * s[10] + t[5] * s[11] + t[1] * s[9];
    d[12] -= t[4] * s[11] + t[0] * s[9] + t[3] * s[10];
    d[13] = t[8] * s[11] + t[0] * s[8] + t[7] * s[10];
    d[13] -= t[6] * s[10] + t[9] * s[11] + t[1] * s[8];
    d[14] = t[6] * s[9] + t[11] * s[11] + t[3] * s[8];
    d[14] -= t[10] * s[11] + t[2] * s[8] + t[7] * s[9];
    d[15] = t[10] * s[10] + t[4] * s[8] + t[9] * s[9];
    d[15] -= t[8] * s[9] + t[11] * s[10] + t[5] * s[8];

    // Expands along the first row of s, whose cofactors are d[0] to d[3]. For a scale by 2, 4, 5
    // the determinant is 40 and d[0] is 20, so m[0] becomes 0.5.
    const float det = s[0] * d[0] + s[1] * d[1] + s[2] * d[2] + s[3] * d[3];
    const float inv = 1.0f / det;
    for (int i = 0; i < 16; ++i) m[i] = d[i] * inv;
}

}  // namespace Qor
