// LIBS: vw_verify vw_levelrun
// What a cheater gains by moving the full states a replay stores: each shipped
// level's winning run (tests/levels/winning_runs.txt) is recorded again with
// the same presses, but every full state is moved a little along the ship's
// motion before it is stored and taken on (as a doctored recorder would). The
// score server's own verifier then judges each such replay; a verified one
// that wins sooner than the honest run is the cheater's gain.
//
// The nudges: fractions of what the verifier once let a stored state differ
// (0.001 units, 0.01 units/s, 0.01 rad, 0.1 rad/s), and a few units in the
// last place of the stored floats (the smallest changes a file can hold).
//   nudge_bench [--level SUBSTRING]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game.h"
#include "levelcatalog.h"
#include "levelrun.h"
#include "replayrecorder.h"
#include "replayverifier.h"
#include "statenudge.h"

namespace {

struct Nudge {
    const char* name;
    StateNudge by;
};

}  // namespace

int main(int argc, char** argv) {
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--level") && i + 1 < argc) {
            only = argv[++i];
        } else {
            fprintf(stderr, "usage: nudge_bench [--level SUBSTRING]\n");
            return 1;
        }
    }
    const Nudge nudges[] = {
        {"0.3 of the old tolerance", {3e-4f, 3e-3f, 3e-3f, 3e-2f, 0}},
        {"0.6 of the old tolerance", {6e-4f, 6e-3f, 6e-3f, 6e-2f, 0}},
        {"0.95 of the old tolerance", {9.5e-4f, 9.5e-3f, 9.5e-3f, 9.5e-2f, 0}},
        {"position only, 0.95", {9.5e-4f, 0, 0, 0, 0}},
        {"velocity only, 0.95", {0, 9.5e-3f, 0, 0, 0}},
        {"1 unit in the last place", {0, 0, 0, 0, 1}},
        {"4 units in the last place", {0, 0, 0, 0, 4}},
        {"64 units in the last place", {0, 0, 0, 0, 64}},
    };
    const int kinds = sizeof nudges / sizeof nudges[0];

    char dir[] = "/tmp/vw-nudge-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    std::vector<std::string> errors;
    std::vector<levelrun::Source> levels = levelrun::loadLevels(std::string(VW_SOURCE_DIR) + "/levels", errors);
    for (const std::string& e : errors) fprintf(stderr, "%s\n", e.c_str());
    const auto runs =
        levelrun::parseRuns(levelrun::readText(std::string(VW_SOURCE_DIR) + "/tests/levels/winning_runs.txt"));
    std::vector<levelrun::Source*> chosen;
    for (levelrun::Source& s : levels)
        if (runs.count(s.id()) && s.id().find(only) != std::string::npos) {
            std::string name = s.id();
            for (char& c : name)
                if (c == '/') c = '_';
            if (s.level.save(std::string(dir) + "/" + name + ".quib") != QuibLevel::SAVE_OK) return 1;
            chosen.push_back(&s);
        }
    LevelCatalog catalog;
    if (catalog.load("", dir) != 0) {
        fprintf(stderr, "levels: %s\n", catalog.problem().c_str());
        return 1;
    }

    const auto t0 = std::chrono::steady_clock::now();
    int honest = 0, levelsGained = 0;
    std::vector<int> acceptedOf(kinds, 0), gainedWith(kinds, 0);
    int bestGain = 0;
    std::string bestAt;
    printf("%-32s %9s %9s %8s  %s\n", "level", "honest", "nudged", "gain ms", "best nudge (verified of tried)");
    for (levelrun::Source* s : chosen) {
        // The level as the catalog holds it: the identity the replays name.
        const QuibLevel& level = *catalog.level(s->level.hash);
        const std::vector<uint8_t> keys = levelrun::runKeys(runs.at(s->id()));
        RecordedAttempt fair = recordAttempt(level, keys, "cheat", MD5Hash(), 7);
        const VerifyResult fairResult =
            verifyReplay(std::vector<uint8_t>(fair.file.begin(), fair.file.end()), catalog);
        if (fairResult.outcome != VerifyOutcome::Verified) {
            printf("%-32s honest run refused: %s\n", s->id().c_str(), fairResult.reason.c_str());
            continue;
        }
        ++honest;
        int best = fairResult.timeMs, bestKind = -1, accepted = 0;
        for (int k = 0; k < kinds; ++k) {
            const StateNudge& by = nudges[k].by;
            RecordedAttempt cheat =
                recordAttempt(level, keys, "cheat", MD5Hash(), 7, [&](ReplayTick& t) { by.apply(t); });
            if (!cheat.won) continue;
            const VerifyResult r = verifyReplay(std::vector<uint8_t>(cheat.file.begin(), cheat.file.end()), catalog);
            if (r.outcome != VerifyOutcome::Verified) continue;
            ++accepted;
            ++acceptedOf[k];
            if (r.timeMs < fairResult.timeMs) ++gainedWith[k];
            if (r.timeMs < best) {
                best = r.timeMs;
                bestKind = k;
            }
        }
        const int gain = fairResult.timeMs - best;
        if (gain > 0) ++levelsGained;
        if (gain > bestGain) {
            bestGain = gain;
            bestAt = s->id();
        }
        printf("%-32s %9d %9d %8d  %s (%d of %d)\n", s->id().c_str(), fairResult.timeMs, best, gain,
               bestKind < 0 ? "-" : nudges[bestKind].name, accepted, kinds);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    printf("\nper nudge: verified / won sooner, over %d honest runs\n", honest);
    for (int k = 0; k < kinds; ++k) printf("  %-28s %3d / %3d\n", nudges[k].name, acceptedOf[k], gainedWith[k]);
    printf("\n%d honest runs verified; nudging won %d of them sooner; the best gain %d ms (%s); %.1f s\n", honest,
           levelsGained, bestGain, bestAt.empty() ? "none" : bestAt.c_str(), seconds);
    return 0;
}
