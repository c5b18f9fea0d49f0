// levelrun: finds, checks and measures the winning runs of the game's levels.
//
//   levelrun solve LEVELS RUNS [--level PART] [--width N] [--depth N] [--fresh] [--threads N] [--write]
//   levelrun measure LEVELS RUNS [--level PART] [--runs N] [--first-seed N] [--readme FILE] [--threads N]
//   levelrun play LEVEL.txt STEPS
//
// LEVELS is the level source tree (levels/), RUNS the winning runs file
// (tests/levels/winning_runs.txt). "solve" keeps every recorded run that still
// wins and searches the other levels (those whose "Tier/Name" contains PART,
// when given; with --fresh it searches those whose run still wins as well,
// and keeps the old run unless a more jitter-proof one, or one as jitter-proof
// with fewer grabs, turns up); with
// --write it rewrites RUNS (a level whose search finds nothing keeps its old
// run). --threads plays on that many worker processes.
// "measure" plays every level's recorded run and lets the reaction-limited
// player try each level 40 times (--runs N times) with the seeds from
// --first-seed N on (by default the shaping set's, 1001 on), then prints the
// table of their figures; with --level only the levels whose "Tier/Name"
// contains PART; with --readme it puts the table of every level, measured on
// the published seed set (50001 on), into FILE between the table markers. "play" plays the steps on one level source and prints the ship
// after every step: the scripted check of a level being made. Exit status: 0
// done, 1 a level without a winning run or a file that cannot be read or
// written, 2 a wrong command line.
#include <ode/ode.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game.h"
#include "levelrun.h"
#include "measure.h"
#include "player.h"
#include "search.h"

using namespace levelrun;

namespace {

const char* const kTableStart = "<!-- levelrun measure: start -->";
const char* const kTableEnd = "<!-- levelrun measure: end -->";

int usage() {
    fprintf(
        stderr,
        "usage: levelrun solve LEVELS RUNS [--level PART] [--width N] [--depth N] [--fresh] [--threads N] "
        "[--write]\n"
        "       levelrun measure LEVELS RUNS [--level PART] [--runs N] [--first-seed N] [--readme FILE] "
        "[--threads N]\n"
        "       levelrun play LEVEL.txt STEPS\n");
    return 2;
}

bool positive(const char* text, int& out) {
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    if (!*text || *end || v < 1 || v > 100000) return false;
    out = static_cast<int>(v);
    return true;
}

int solve(const std::vector<Source>& levels, const std::string& runsPath, const std::string& only,
          const SearchLimits& limits, bool fresh, bool write) {
    std::map<std::string, std::string> runs = parseRuns(readText(runsPath));
    int failed = 0;
    for (const Source& s : levels) {
        if (!only.empty() && s.id().find(only) == std::string::npos) continue;
        auto old = runs.find(s.id());
        const std::string earlier = old == runs.end() ? std::string() : old->second;
        if (!fresh && !earlier.empty() && playRun(s.level, earlier).playState == Player::WON) {
            printf("%s\t%s\n", s.id().c_str(), earlier.c_str());
            continue;
        }
        std::string steps = findWinningRun(s.level, limits, earlier);
        recordSearch(runs, s.id(), steps);
        if (steps.empty()) {
            fprintf(stderr, "%s: no winning run found%s\n", s.id().c_str(),
                    earlier.empty() ? "" : "; its earlier run is kept");
            ++failed;
        } else {
            printf("%s\t%s\n", s.id().c_str(), steps.c_str());
        }
        fflush(stdout);
    }
    if (write && !writeTextAtomic(runsPath, formatRuns(levels, runs))) {
        fprintf(stderr, "%s: cannot be written\n", runsPath.c_str());
        return 1;
    }
    return failed ? 1 : 0;
}

int play(const std::string& path, const std::string& steps) {
    QuibLevel level;
    std::string error;
    if (!loadLevelSource(path, level, error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::vector<RunResult> trace;
    const RunResult r = playKeys(level, runKeys(steps), &trace);
    const char* const beam[] = {"idle", "extending", "attached", "retracting"};
    for (size_t i = 0; i < trace.size(); ++i) {
        const RunResult& t = trace[i];
        printf("step %zu '%c': (%.2f, %.2f) beam %s, health %.2f, coins left %d\n", i + 1,
               i < steps.size() ? steps[i] : ' ', t.position.x, t.position.y, beam[t.grappleState & 3], t.health,
               t.coinsLeft);
    }
    const char* const outcome[] = {"still playing", "dead", "won"};
    printf("%s after %.2f s, %d attachments\n", outcome[r.playState], ticksToMs(r.timedTicks) / 1000.0f,
           r.attachments);
    return r.playState == Player::WON ? 0 : 1;
}

int measure(const std::vector<Source>& all, const std::string& runsPath, const std::string& only,
            const std::string& readme, int playerRuns, unsigned firstSeed, int workers) {
    std::vector<Source> levels;
    for (const Source& s : all)
        if (only.empty() || s.id().find(only) != std::string::npos) levels.push_back(s);
    const auto start = std::chrono::steady_clock::now();
    const std::vector<Measure> rows =
        measureLevels(levels, parseRuns(readText(runsPath)), playerRuns, firstSeed, workers);
    const double minutes =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 60;
    fprintf(stderr, "%zu levels measured on seeds %u to %u in %.1f minutes on %d workers\n", levels.size(),
            firstSeed, firstSeed + playerRuns - 1, minutes, workers);
    std::vector<std::string> ladder;
    for (const Source& s : all)
        if (ladder.empty() || ladder.back() != s.tier) ladder.push_back(s.tier);
    const std::string table = measureTable(rows, ladder);
    fputs(table.c_str(), stdout);
    if (readme.empty()) return 0;
    std::string text = readText(readme);
    const size_t a = text.find(kTableStart), b = text.find(kTableEnd);
    const std::string block = std::string(kTableStart) + "\n" + table + kTableEnd;
    if (a != std::string::npos && b != std::string::npos && b > a)
        text.replace(a, b + std::string(kTableEnd).size() - a, block);
    else
        text += "\n" + block + "\n";
    if (!writeTextAtomic(readme, text)) {
        fprintf(stderr, "%s: cannot be written\n", readme.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    const std::string command = argv[1], root = argv[2], runsPath = argv[3];
    if (command == "play") {
        if (argc != 4) return usage();
        dInitODE2(0);
        const int status = play(root, runsPath);
        dCloseODE();
        return status;
    }
    std::string only, readme;
    SearchLimits limits;
    int playerRuns = kPlayerRuns;
    int firstSeed = 0;
    bool write = false, fresh = false;
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--write" && command == "solve") {
            write = true;
        } else if (arg == "--fresh" && command == "solve") {
            fresh = true;
        } else if (arg == "--threads" && hasValue) {
            if (!positive(argv[++i], limits.workers) || limits.workers > 256) return usage();
        } else if (arg == "--runs" && hasValue && command == "measure") {
            if (!positive(argv[++i], playerRuns)) return usage();
        } else if (arg == "--first-seed" && hasValue && command == "measure") {
            if (!positive(argv[++i], firstSeed)) return usage();
        } else if (arg == "--level" && hasValue) {
            only = argv[++i];
        } else if (arg == "--width" && hasValue && command == "solve") {
            if (!positive(argv[++i], limits.width)) return usage();
        } else if (arg == "--depth" && hasValue && command == "solve") {
            if (!positive(argv[++i], limits.depth)) return usage();
        } else if (arg == "--readme" && hasValue && command == "measure") {
            readme = argv[++i];
        } else {
            return usage();
        }
    }
    if (command != "solve" && command != "measure") return usage();
    // The table in the file is of every level, with the player's runs and seeds it documents.
    if (!readme.empty() && (!only.empty() || playerRuns != kPlayerRuns ||
                            (firstSeed && static_cast<unsigned>(firstSeed) != kPublishedSeed)))
        return usage();
    if (!firstSeed) firstSeed = static_cast<int>(readme.empty() ? kShapingSeed : kPublishedSeed);
    std::vector<std::string> errors;
    std::vector<Source> levels = loadLevels(root, errors);
    for (const std::string& e : errors) fprintf(stderr, "%s\n", e.c_str());
    if (levels.empty()) {
        fprintf(stderr, "%s: no levels\n", root.c_str());
        return 1;
    }
    dInitODE2(0);
    const int status = command == "solve"
                           ? solve(levels, runsPath, only, limits, fresh, write)
                           : measure(levels, runsPath, only, readme, playerRuns,
                                     static_cast<unsigned>(firstSeed), limits.workers);
    dCloseODE();
    return errors.empty() ? status : 1;
}
