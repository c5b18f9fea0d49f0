#pragma once
// Natural cubic spline through hand-shaped (x, y) keys, for animated values.
// Keys are added once, in strictly increasing x; the second derivatives are solved
// lazily on the first evaluation after a change.
#include <vector>

class Spline {
public:
    std::vector<float> xs;
    std::vector<float> ys;
    // Valid while dirty is false; kept mutable so that evaluation, which may solve
    // them first, works on const curves.
    mutable std::vector<float> secondDerivatives;
    mutable bool dirty = false;

    void add(float x, float y);
    void compile() const;
    // Outside the keys the end intervals' cubics are extended, nothing is clamped.
    // Needs at least two keys; an invalid key table ends the process (see splint).
    float eval(float x) const;
};

// Second derivatives of the interpolating cubic through n points. A slope above
// 9.9e29 selects the natural end condition (second derivative 0) at that end.
void spline(const float* xs, const float* ys, int n, float slopeStart, float slopeEnd,
            float* secondDerivatives);

// Value at x. A key table that cannot be evaluated (fewer than two keys, or two
// keys with the same x bracketing x) is a programming error: it prints a message
// to standard error and ends the process with status 1.
float splint(const float* xs, const float* ys, const float* secondDerivatives, int n, float x);
