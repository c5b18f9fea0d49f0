// LIBS: vw_verify vw_levelrun
// What a cheater gains by moving the full states a replay stores: each shipped
// level's winning run (tests/levels/winning_runs.txt) is recorded again with
// the same presses, but with full states moved a little along the ship's
// motion before they are stored and taken on (as a doctored recorder would).
// The score server's own verifier then judges each such replay; a verified one
// that wins sooner than the honest run is the cheater's gain.
//
// Two searches per level: every state moved by one same nudge (each of the
// list below), and a greedy one that, full state after full state, keeps the
// nudge of the list (or none) whose recording wins soonest. The nudges:
// fractions of what the verifier once let a stored state differ (0.001 units,
// 0.01 units/s, 0.01 rad, 0.1 rad/s), both ways along the motion, and a few
// units in the last place of the stored floats (the least a file can move).
//   nudge_bench [--level SUBSTRING] [--no-greedy]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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

const Nudge NUDGES[] = {
    {"none", {0, 0, 0, 0, 0}},
    {"0.3 of the old tolerance", {3e-4f, 3e-3f, 3e-3f, 3e-2f, 0}},
    {"0.6 of the old tolerance", {6e-4f, 6e-3f, 6e-3f, 6e-2f, 0}},
    {"0.95 of the old tolerance", {9.5e-4f, 9.5e-3f, 9.5e-3f, 9.5e-2f, 0}},
    {"0.95 against the motion", {-9.5e-4f, -9.5e-3f, -9.5e-3f, -9.5e-2f, 0}},
    {"position only, 0.95", {9.5e-4f, 0, 0, 0, 0}},
    {"velocity only, 0.95", {0, 9.5e-3f, 0, 0, 0}},
    {"1 unit in the last place", {0, 0, 0, 0, 1}},
    {"4 units in the last place", {0, 0, 0, 0, 4}},
    {"64 units in the last place", {0, 0, 0, 0, 64}},
};
const int KINDS = sizeof NUDGES / sizeof NUDGES[0];

// The presses recorded with the n-th full state moved by NUDGES[choice[n]]
// (none past the choices).
RecordedAttempt recordWith(const QuibLevel& level, const std::vector<uint8_t>& keys, const std::vector<int>& choice) {
    size_t n = 0;
    return recordAttempt(level, keys, "cheat", MD5Hash(), 7, [&](ReplayTick& t) {
        if (n < choice.size()) NUDGES[choice[n]].by.apply(t);
        ++n;
    });
}

struct Verdict {
    bool verified = false;
    int timeMs = 0;
};

Verdict judge(const RecordedAttempt& a, const LevelCatalog& catalog) {
    Verdict v;
    if (!a.won) return v;
    const VerifyResult r = verifyReplay(std::vector<uint8_t>(a.file.begin(), a.file.end()), catalog);
    v.verified = r.outcome == VerifyOutcome::Verified;
    v.timeMs = r.timeMs;
    return v;
}

// Full state after full state, the nudge whose recording (the rest of the
// states left alone) wins soonest; the recording of every choice so far.
RecordedAttempt greedy(const QuibLevel& level, const std::vector<uint8_t>& keys) {
    std::vector<int> choice;
    RecordedAttempt best = recordWith(level, keys, choice);
    const int states = static_cast<int>(keys.size()) / Replay::FULL_STATE_INTERVAL;
    for (int k = 0; k < states; ++k) {
        int keep = 0;
        for (int c = 1; c < KINDS; ++c) {
            choice.push_back(c);
            RecordedAttempt a = recordWith(level, keys, choice);
            choice.pop_back();
            if (a.won && a.replay.time < best.replay.time) {
                best = a;
                keep = c;
            }
        }
        choice.push_back(keep);
        if ((k + 1) * Replay::FULL_STATE_INTERVAL > best.replay.numTicks) break;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    std::string only;
    bool searchGreedily = true;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--level") && i + 1 < argc) {
            only = argv[++i];
        } else if (!strcmp(argv[i], "--no-greedy")) {
            searchGreedily = false;
        } else {
            fprintf(stderr, "usage: nudge_bench [--level SUBSTRING] [--no-greedy]\n");
            return 1;
        }
    }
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
    int honest = 0, levelsGained = 0, greedyTried = 0, greedyVerified = 0;
    std::vector<int> verifiedWith(KINDS, 0), soonerWith(KINDS, 0);
    int bestGain = 0;
    std::string bestAt;
    printf("%-32s %9s %9s %8s  %s\n", "level", "honest", "nudged", "gain ms", "the nudge that won soonest and was verified");
    for (levelrun::Source* s : chosen) {
        // The level as the catalog holds it: the identity the replays name.
        const QuibLevel& level = *catalog.level(s->level.hash);
        const std::vector<uint8_t> keys = levelrun::runKeys(runs.at(s->id()));
        const Verdict fair = judge(recordWith(level, keys, {}), catalog);
        if (!fair.verified) {
            printf("%-32s the honest run is refused\n", s->id().c_str());
            continue;
        }
        ++honest;
        int best = fair.timeMs;
        std::string how = "-";
        for (int k = 1; k < KINDS; ++k) {
            const Verdict v = judge(recordWith(level, keys, std::vector<int>(keys.size(), k)), catalog);
            if (!v.verified) continue;
            ++verifiedWith[k];
            if (v.timeMs < fair.timeMs) ++soonerWith[k];
            if (v.timeMs < best) {
                best = v.timeMs;
                how = NUDGES[k].name;
            }
        }
        if (searchGreedily) {
            const RecordedAttempt g = greedy(level, keys);
            if (g.replay.time < fair.timeMs) {
                ++greedyTried;
                const Verdict v = judge(g, catalog);
                greedyVerified += v.verified;
                if (v.verified && v.timeMs < best) {
                    best = v.timeMs;
                    how = "greedy, state by state";
                }
            }
        }
        const int gain = fair.timeMs - best;
        if (gain > 0) ++levelsGained;
        if (gain > bestGain) {
            bestGain = gain;
            bestAt = s->id();
        }
        printf("%-32s %9d %9d %8d  %s\n", s->id().c_str(), fair.timeMs, best, gain, how.c_str());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    printf("\nevery state moved alike: verified / won sooner, of %d honest runs\n", honest);
    for (int k = 1; k < KINDS; ++k) printf("  %-28s %3d / %3d\n", NUDGES[k].name, verifiedWith[k], soonerWith[k]);
    if (searchGreedily)
        printf("greedy: %d recordings won sooner, %d of them verified\n", greedyTried, greedyVerified);
    printf("\n%d honest runs verified; nudged runs verified and won sooner on %d of them; the best gain %d ms (%s);"
           " %.1f s\n",
           honest, levelsGained, bestGain, bestAt.empty() ? "none" : bestAt.c_str(), seconds);
    std::filesystem::remove_all(dir);
    return 0;
}
