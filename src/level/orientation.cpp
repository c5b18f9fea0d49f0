#include "orientation.h"

namespace {

// a + b = s + e exactly, |e| no larger than half an ulp of s.
void twoSum(double a, double b, double& s, double& e) {
    s = a + b;
    const double bPart = s - a;
    const double aPart = s - bPart;
    e = (a - aPart) + (b - bPart);
}

}  // namespace

int OrientedLine::exactSide(const Qor::Vector2<float>& c) const {
    // The determinant as six products of two floats, each exact in a double.
    const double t[6] = {(double)a.x * b.y, -(double)a.x * c.y, -(double)a.y * b.x,
                         (double)a.y * c.x, (double)b.x * c.y,  -(double)b.y * c.x};
    // Their exact sum as an expansion, components non-overlapping and rising
    // in magnitude; its sign is that of its largest non-zero component.
    double e[6];
    int n = 0;
    for (double v : t) {
        double q = v;
        for (int i = 0; i < n; ++i) twoSum(q, e[i], q, e[i]);
        e[n++] = q;
    }
    for (int i = n - 1; i >= 0; --i)
        if (e[i] != 0) return (e[i] > 0) - (e[i] < 0);
    return 0;
}
