#include "orientation.h"

#include <cfloat>
#include <cmath>

namespace {

int sign(double v) { return (v > 0) - (v < 0); }

// a + b = s + e exactly, |e| no larger than half an ulp of s.
void twoSum(double a, double b, double& s, double& e) {
    s = a + b;
    const double bPart = s - a;
    const double aPart = s - bPart;
    e = (a - aPart) + (b - bPart);
}

}  // namespace

int orientation(const Qor::Vector2<float>& a, const Qor::Vector2<float>& b, const Qor::Vector2<float>& c) {
    // The determinant as six products of two floats: each is exact in a double.
    const double t[6] = {(double)a.x * b.y, -(double)a.x * c.y, -(double)a.y * b.x,
                         (double)a.y * c.x, (double)b.x * c.y, -(double)b.y * c.x};
    double sum = 0, magnitude = 0;
    for (double v : t) {
        sum += v;
        magnitude += std::fabs(v);
    }
    // Summing six terms errs by less than 5 half-ulps of their magnitudes' sum.
    if (std::fabs(sum) > 4 * DBL_EPSILON * magnitude) return sign(sum);

    // Near zero: the exact sum as an expansion, components non-overlapping and
    // rising in magnitude; its sign is that of its largest non-zero component.
    double e[6];
    int n = 0;
    for (double v : t) {
        double q = v;
        for (int i = 0; i < n; ++i) twoSum(q, e[i], q, e[i]);
        e[n++] = q;
    }
    for (int i = n - 1; i >= 0; --i)
        if (e[i] != 0) return sign(e[i]);
    return 0;
}
