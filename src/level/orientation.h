#pragma once
// Which side of a line a point lies on, decided exactly for float coordinates:
// no rounding turns a crossing into a miss, or a touch into a crossing, at any
// scale or angle.
#include "vector2.h"

// +1 when c lies to the left of the line from a to b, -1 to its right, 0 on it.
int orientation(const Qor::Vector2<float>& a, const Qor::Vector2<float>& b, const Qor::Vector2<float>& c);
