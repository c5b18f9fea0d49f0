// LIBS: vw_app
// The loading work of start-up, timed per step: the engine's start (window and
// data package), then each step of the loading screen as the program runs it,
// without the screen's designed minimum time and fades. The goal is 0.5 s for
// the steps in all.
//
//   loading_bench [--data DIR]
#include <ode/ode.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench_program.h"
#include "loadingscreen.h"
#include "programstart.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

}  // namespace

int main(int argc, char** argv) {
    const char* data = nullptr;
    if (argc == 3 && std::string(argv[1]) == "--data") {
        data = argv[2];
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: loading_bench [--data DIR]\n");
        return 2;
    }
    std::string docs;
    if (!bench::prepareProgram(bench::gameDataFolder(data), docs)) return 2;
    FILE* out = bench::figuresOutput(docs, "loading_bench.log");
    if (!out) return 2;
    dInitODE2(0);
    {
        auto t = Clock::now();
        Qor::SmartPtr<Qor::Device> device = startEngine();
        const double engine = msSince(t);
        ScreenObjects objects;
        Shell shell(objects.screens());
        double steps[LoadingScreen::NUM_STEPS];
        double total = 0;
        for (int k = 0; k < LoadingScreen::NUM_STEPS; ++k) {
            t = Clock::now();
            loadStep(k, objects, shell);
            steps[k] = msSince(t);
            total += steps[k];
        }
        std::fprintf(out, "loading_bench: milliseconds\n");
        std::fprintf(out, "  engine start (window, data package)  %8.1f\n", engine);
        for (int k = 0; k < LoadingScreen::NUM_STEPS; ++k) std::fprintf(out, "  step %d %30s %8.1f\n", k, "", steps[k]);
        std::fprintf(out, "  loading steps in all                 %8.1f\n", total);
        std::fprintf(out, "  start-up in all                      %8.1f\n", engine + total);
        orderlyExit();
    }
    dCloseODE();
    std::fclose(out);
    bench::removeFolder(docs);
    return 0;
}
