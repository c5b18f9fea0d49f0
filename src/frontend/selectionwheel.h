#pragma once
// The curve of the level browser's selection wheel on the virtual screen: a
// gentle arc whose middle line (y 384) bulges out to the right within 40 units
// of the selected entry. Entry lines are placed on it 50 units apart.
#include "vector2.h"

// The arc: x = 212 - 40 * (|y - 384| / 300)^2.
Qor::Vector2<float> getBaseCurvePosition(float y);
// The bulge's x for t in -1..1 (0 at the middle line, 247).
float getInnerPosition(float t);
// The wheel's point at height y: the bulge within 40 units of the middle line,
// the arc elsewhere.
Qor::Vector2<float> getPosition(float y);

// The opacity (0..1) of the wheel line i places after the selected entry
// (negative: before it) in a list of n entries turned by `offset` entries.
float wheelLineAlpha(int i, int n, float offset);
// i wrapped into 0..n-1 (0 for an empty list).
int wrapIndex(int i, int n);
