// LIBS: vw_core
// Figures for the math that runs per particle and per frame, and for hashing a
// level-sized buffer.
#include <chrono>
#include <cstdio>
#include <vector>

#include "matrix4.h"
#include "md5hash.h"
#include "qrandom.h"
#include "spline.h"

namespace {

// The figure is the wall time of the whole loop divided by `calls`, so loop overhead and the store
// into a sink count too; `f` gets the index so it can vary its input.
template <typename F>
double nsPerCall(int calls, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) f(i);
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    return took.count() / calls;
}

// Writes to a volatile must be carried out, so the compiler cannot drop the measured work as
// unused.
volatile float floatSink;
volatile unsigned char byteSink;

}  // namespace

int main() {
    Spline curve;
    curve.add(0, 0);
    curve.add(0.25f, 0.5f);
    curve.add(0.5f, 1);
    curve.add(0.8f, 0.6f);
    curve.add(1, 0);
    // Evaluated once before the clock starts, so any extra cost of the first evaluation stays out
    // of the figure.
    curve.eval(0);
    const int evals = 2000000;
    // The argument sweeps 0 to 0.999 and starts over: i = 1250 gives 0.25.
    std::printf("spline eval (5 keys):   %8.1f ns\n",
                nsPerCall(evals, [&](int i) { floatSink = curve.eval(static_cast<float>(i % 1000) / 1000.0f); }));

    Qor::Matrix4 m = Qor::Matrix4::makeEulerRotation({0.3f, 0.2f, 0.1f}) * Qor::Matrix4::makeTranslation({1, 2, 3});
    std::printf("matrix invert:          %8.1f ns\n", nsPerCall(evals, [&](int) {
                    // The inversion works in place, so each call starts from a fresh copy of `m`;
                    // the copy is timed too.
                    Qor::Matrix4 c = m;
                    c.invert();
                    floatSink = c.m[3];
                }));
    std::printf("matrix product:         %8.1f ns\n",
                nsPerCall(evals, [&](int) { floatSink = (m * m).m[7]; }));
    std::printf("qrand:                  %8.1f ns\n",
                nsPerCall(evals, [&](int) { floatSink = static_cast<float>(Qor::qrand()); }));

    std::vector<char> level(1 << 20);
    for (size_t i = 0; i < level.size(); ++i) level[i] = static_cast<char>(i * 31);
    MD5Hash h;
    const int hashes = 50;
    const double ns = nsPerCall(hashes, [&](int) {
        h.setPlainText(level.data(), static_cast<int>(level.size()));
        byteSink = h.digest[0];
    });
    // With ns = 2,000,000 this prints 2.000 ms and 1048576 / 0.002 / 1e6, about 524 MB/s.
    std::printf("md5 of 1 MiB:           %8.3f ms (%.0f MB/s)\n", ns / 1e6, level.size() / (ns / 1e9) / 1e6);
    return 0;
}
