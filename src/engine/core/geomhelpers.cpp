/*
 * Stateless numeric helpers for planes, easing and rotation, with angles in radians.
 */
#include "geomhelpers.h"

#include <cmath>

#include "matrix4.h"

namespace Qor {

namespace {
// The C library's trigonometry runs in double; results stay single precision.
float fsin(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
float fcos(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }
}  // namespace

Vector3 intersectThreePlanes(const float p1[4], const float p2[4], const float p3[4]) {
    const float rows[16] = {
        p1[0], p1[1], p1[2], 0.0f,
        p2[0], p2[1], p2[2], 0.0f,
        p3[0], p3[1], p3[2], 0.0f,
        0.0f,  0.0f,  0.0f,  1.0f,
    };
    // Each plane demands normal * point = -d, so the inverted matrix of normals times the negated
    // d values gives the common point. The three normals must be independent, or there is no
    // inverse.
    Matrix4 m(rows);
    m.invert();
    return m * Vector3(-p1[3], -p2[3], -p3[3]);
}

float sineAcceleratedPosition(float a, float b, float t) {
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    const float theta = TWO_PI * t;
    // theta - sin(theta) has zero slope at both ends, so the motion starts and stops gently; t =
    // 0.5 gives the midpoint of a and b.
    return a + (b - a) * (theta - fsin(theta)) / TWO_PI;
}

float genericSin(float period, float base, float amplitude, float t) {
    // The sine is shifted to 0..1, so the result swings between base and base + amplitude.
    return base + amplitude * (fsin(TWO_PI * t / period) + 1.0f) / 2.0f;
}

void moveTowards(float& value, float target, float step) {
    const float s = std::fabs(step);
    if (value < target) {
        value += s;
        // Overshoot snaps to the target: 9 with step 3 towards 10 gives 10, not 12.
        if (value >= target) value = target;
    } else if (value > target) {
        value -= s;
        if (value <= target) value = target;
    }
}

bool between(float a, float b, float c) { return (b < a && a < c) || (c < a && a < b); }

Vector3 rotateByAngle(const Vector3& v, float a, float b) {
    const float planar = static_cast<float>(std::sqrt(static_cast<double>(v.x * v.x + v.y * v.y)));
    // n is a unit vector at right angles to v, so v must not point straight along z. a then turns
    // n around a unit v, and b tilts v towards the result.
    const Vector3 n(-v.y / planar, v.x / planar, 0.0f);
    const Vector3 side = v.cross(n) * fsin(a) + n * fcos(a);
    return v * fcos(b) + side * fsin(b);
}

}  // namespace Qor
