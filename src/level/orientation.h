#pragma once
// Which side of a line a point lies on, decided exactly for float coordinates:
// no rounding turns a crossing into a miss, or a touch into a crossing, at any
// scale or angle.
#include <cfloat>
#include <cmath>

#include "vector2.h"

// The line from a to b, kept for many side tests against it.
class OrientedLine {
public:
    OrientedLine(const Qor::Vector2<float>& a, const Qor::Vector2<float>& b)
        : a(a), b(b), dx((double)b.x - a.x), dy((double)b.y - a.y) {}

    // +1 when c lies to the left of the line, -1 to its right, 0 on it.
    int side(const Qor::Vector2<float>& c) const {
        // Most points lie clearly to one side: the determinant in doubles,
        // trusted when it exceeds the bound on its rounding error (that of
        // Shewchuk's orient2d filter). Inline: the crossing count asks millions.
        const double detLeft = dx * ((double)c.y - a.y);
        const double detRight = dy * ((double)c.x - a.x);
        const double det = detLeft - detRight;
        const double halfUlp = DBL_EPSILON / 2;
        const double bound = (3 + 16 * halfUlp) * halfUlp * (std::fabs(detLeft) + std::fabs(detRight));
        if (det > bound) return 1;
        if (det < -bound) return -1;
        return exactSide(c);
    }

private:
    // The determinant summed exactly, for points the quick test cannot place.
    int exactSide(const Qor::Vector2<float>& c) const;

    Qor::Vector2<float> a, b;
    double dx, dy;  // b - a, rounded
};

inline int orientation(const Qor::Vector2<float>& a, const Qor::Vector2<float>& b,
                       const Qor::Vector2<float>& c) {
    return OrientedLine(a, b).side(c);
}
