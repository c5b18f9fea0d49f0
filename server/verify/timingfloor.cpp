#include "timingfloor.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// A Gaussian of `sd` ticks rounded to the tick, from -reach to reach.
constexpr int REACH = 16;
std::vector<double> rounded(double sd) {
    std::vector<double> p(2 * REACH + 1, 0);
    if (sd <= 0) {
        p[REACH] = 1;
        return p;
    }
    const auto below = [sd](double x) { return 0.5 * std::erfc(-x / (sd * std::sqrt(2.0))); };
    for (int k = -REACH; k <= REACH; ++k) p[static_cast<size_t>(k + REACH)] = below(k + 0.5) - below(k - 0.5);
    return p;
}

// The distribution of the sum of two independent ones, each centred on
// index `size / 2`; the result is centred likewise.
std::vector<double> summed(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> out(a.size() + b.size() - 1, 0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j) out[i + j] += a[i] * b[j];
    return out;
}

}  // namespace

double TimingFloor::agreeing(double uploader, double held, int ticksApart) {
    // An interval's error is the later press's less the earlier's: rounded
    // Gaussians are symmetric, so a difference sums like a sum.
    const std::vector<double> u = rounded(uploader), h = rounded(held);
    const std::vector<double> d = summed(summed(u, u), summed(h, h));
    const int centre = static_cast<int>(d.size() / 2), off = std::abs(ticksApart);
    if (off > centre) return 0;
    const double one = d[static_cast<size_t>(centre + off)];
    return off == 0 ? one : one + d[static_cast<size_t>(centre - off)];
}

double TimingFloor::exact() {
    static const double rate = agreeing(SPREAD, 0, 0);
    return rate;
}

double TimingFloor::byOne() {
    static const double rate = agreeing(SPREAD, 0, 1);
    return rate;
}
