#pragma once
// Small geometric and easing helpers shared by the view, menus, heads-up
// display and particles. A plane is four floats (a, b, c, d) for
// a*x + b*y + c*z + d = 0.
#include "vector3.h"

namespace Qor {

constexpr float PI = 3.14159265358979f;
constexpr float TWO_PI = 6.28318530717958f;

// The one point on all three planes. Planes without a single common point give
// non-finite values.
Vector3 intersectThreePlanes(const float p1[4], const float p2[4], const float p3[4]);

// Eased move from a to b: t is clamped to 0..1, the speed is zero at both ends and
// the midpoint is passed at t = 0.5.
float sineAcceleratedPosition(float a, float b, float t);

// A wave between base and base + amplitude with the given period.
float genericSin(float period, float base, float amplitude, float t);

// Moves value towards target by |step|, stopping exactly on the target.
void moveTowards(float& value, float target, float step);

// a lies strictly between b and c, in either order.
bool between(float a, float b, float c);

// Tilts the unit direction v by angle b towards the side chosen by angle a around v.
// v must not be parallel to the z axis.
Vector3 rotateByAngle(const Vector3& v, float a, float b);

}  // namespace Qor
