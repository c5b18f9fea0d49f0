/*
 * Draws a smooth curve through a set of keys with natural cubic splines. Keys are gathered first;
 * the first evaluation after a change solves for the second derivatives at the keys, and later
 * evaluations reuse them until another key is added. Nothing here sorts the keys, so they have to
 * be added in increasing x.
 */
#include "spline.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
// End slopes above this select the natural end condition.
constexpr float NATURAL_SLOPE = 1e33f;
constexpr float MAX_GIVEN_SLOPE = 9.9e29f;

[[noreturn]] void badKeyTable() {
    std::fputs("Bad `xa[]\xC2\xB4 input to splint()\n", stderr);
    std::exit(1);
}
}  // namespace

void Spline::add(float x, float y) {
    xs.push_back(x);
    ys.push_back(y);
    dirty = true;
}

void Spline::compile() const {
    secondDerivatives.assign(xs.size(), 0.0f);
    spline(xs.data(), ys.data(), static_cast<int>(xs.size()), NATURAL_SLOPE, NATURAL_SLOPE,
           secondDerivatives.data());
    dirty = false;
}

float Spline::eval(float x) const {
    if (dirty) compile();
    return splint(xs.data(), ys.data(), secondDerivatives.data(), static_cast<int>(xs.size()), x);
}

void spline(const float* x, const float* y, int n, float slopeStart, float slopeEnd, float* y2) {
    // Fewer than two keys make no curve; there is nothing to solve, and the sweeps
    // below would index before the arrays.
    if (n < 2) {
        for (int i = 0; i < n; ++i) y2[i] = 0.0f;
        return;
    }
    std::vector<float> u(static_cast<size_t>(n - 1));

    // The negated comparison sends a NaN slope down the natural branch too.
    if (!(slopeStart <= MAX_GIVEN_SLOPE)) {
        y2[0] = u[0] = 0.0f;
    } else {
        y2[0] = -0.5f;
        u[0] = (3.0f / (x[1] - x[0])) * ((y[1] - y[0]) / (x[1] - x[0]) - slopeStart);
    }

    // Forward sweep of the tridiagonal system: until the back substitution, y2 holds elimination
    // factors and u the right-hand side. Keys (0,0), (1,1), (2,0) give sig 0.5, p 2, y2[1] -0.25
    // and u[1] -3, which ends as a second derivative of -3 at the middle key.
    for (int i = 1; i <= n - 2; ++i) {
        const float sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const float p = sig * y2[i - 1] + 2.0f;
        y2[i] = (sig - 1.0f) / p;
        u[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6.0f * u[i] / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }

    float qn, un;
    if (!(slopeEnd <= MAX_GIVEN_SLOPE)) {
        qn = un = 0.0f;
    } else {
        qn = 0.5f;
        un = (3.0f / (x[n - 1] - x[n - 2])) * (slopeEnd - (y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]));
    }
    y2[n - 1] = (un - qn * u[n - 2]) / (qn * y2[n - 2] + 1.0f);

    for (int k = n - 2; k >= 0; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
}

float splint(const float* xa, const float* ya, const float* y2a, int n, float x) {
    if (n < 2) badKeyTable();
    int lo = 0;
    int hi = n - 1;
    // Bisection relies on rising xa. An x outside the table ends in the first or last interval,
    // whose cubic is then extended.
    while (hi - lo > 1) {
        const int k = (hi + lo) / 2;
        if (x < xa[k])
            hi = k;
        else
            lo = k;
    }
    const float h = xa[hi] - xa[lo];
    if (h == 0.0f) badKeyTable();
    const float a = (xa[hi] - x) / h;
    const float b = (x - xa[lo]) / h;
    return static_cast<float>(a * ya[lo] + b * ya[hi] +
                              ((a * a * a - a) * y2a[lo] + (b * b * b - b) * y2a[hi]) * (h * h) / 6.0);
}
