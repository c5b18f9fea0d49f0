// LIBS: vw_app
// The loading work of start-up, timed per step: the engine's start (window and
// data package), then each step of the loading screen as the program runs it,
// without the screen's designed minimum time and fades. The goal is 0.5 s for
// the steps in all. With --replays MB the named-replay folder first gets that
// many megabytes of valid replays, each just under the largest a replay file
// may be, as a player's collection of long runs.
//
//   loading_bench [--data DIR] [--replays MB]
#include <ode/ode.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "atomicfile.h"
#include "bench_program.h"
#include "loadingscreen.h"
#include "programstart.h"
#include "replay.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Fills "<docs>/Vaultwing/lev/Named Replays" with replays of the longest
// attempt whose buttons change on every tick, until `megabytes` are written.
// Each file has its own seed, so its own bytes and identity. The number of
// files, or -1 when one could not be written.
int writeLongReplays(const std::string& docs, int64_t megabytes, int64_t& bytesWritten) {
    const std::string folder = docs + "/Vaultwing/lev/Named Replays";
    mkdir((docs + "/Vaultwing/lev").c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    Replay r;
    r.playerName = "Long Runner";
    r.time = static_cast<int>(Replay::MAX_TICKS * 1000 / 60);
    r.completed = true;
    PlayerState s;
    for (int64_t t = 0; t < Replay::MAX_TICKS; ++t) {
        s.keyBits = static_cast<uint8_t>(t & 1);
        r.addTick(s, false);
    }
    bytesWritten = 0;
    int files = 0;
    while (bytesWritten < megabytes << 20) {
        const std::vector<char> bytes = r.buildFile(1000 + files);
        const std::string path = folder + "/Long run " + std::to_string(files) + ".rep";
        if (!Qor::writeFileAtomic(path, bytes)) return -1;
        bytesWritten += static_cast<int64_t>(bytes.size());
        ++files;
    }
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    const char* data = nullptr;
    int64_t replayMegabytes = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--data" && i + 1 < argc) {
            data = argv[++i];
        } else if (a == "--replays" && i + 1 < argc) {
            replayMegabytes = std::atoll(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: loading_bench [--data DIR] [--replays MB]\n");
            return 2;
        }
    }
    std::string docs;
    if (!bench::prepareProgram(bench::gameDataFolder(data), docs)) return 2;
    int64_t replayBytes = 0;
    const int replayFiles = replayMegabytes > 0 ? writeLongReplays(docs, replayMegabytes, replayBytes) : 0;
    if (replayFiles < 0) {
        std::fprintf(stderr, "could not write the replays\n");
        bench::removeFolder(docs);
        return 2;
    }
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
        std::fprintf(out, "  named replays: %d files, %.1f MB\n", replayFiles, replayBytes / 1048576.0);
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
