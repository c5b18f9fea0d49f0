// LIBS: vw_verify vw_levelrun
// Replay verification: its cost per minute of replay and the drift between the
// full states a recording stores and the ship that verification simulates.
//
// Each shipped level's winning run (tests/levels/winning_runs.txt) is recorded
// as the live game records it and then verified; the figures per level and in
// total are printed. Drift between builds: `--save DIR` also writes the
// levels and replays this build recorded, and `--check DIR` verifies another
// build's from such a folder instead of recording.
// `--random N` adds N attempts of random buttons per level, claimed as wins;
// `--idle MINUTES` adds an attempt that long (the ship left alone), claimed as a win;
// `--own-numbers` measures a ship that never takes a stored state on;
// `--nudge F` moves each state taken on by the fraction F of its values.
//   verify_bench [--save DIR | --check DIR] [--repeat N] [--random N] [--idle MINUTES]
//                [--own-numbers | --nudge F]
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "game.h"
#include "levelcatalog.h"
#include "levelrun.h"
#include "replayrecorder.h"
#include "replayverifier.h"

namespace {

struct Case {
    std::string id;
    std::vector<uint8_t> file;
};

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool writeBytes(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string fileName(const std::string& id) {
    std::string n = id;
    for (char& c : n)
        if (c == '/') c = '_';
    return n;
}

// Records every level's winning run; the levels go to dir/levels as the
// catalog reads them.
bool recordAll(const std::string& dir, std::vector<Case>& cases, int randomAttempts, int idleMinutes) {
    std::vector<std::string> errors;
    const std::string root = std::string(VW_SOURCE_DIR) + "/levels";
    std::vector<levelrun::Source> levels = levelrun::loadLevels(root, errors);
    for (const std::string& e : errors) fprintf(stderr, "%s\n", e.c_str());
    const auto runs = levelrun::parseRuns(levelrun::readText(std::string(VW_SOURCE_DIR) + "/tests/levels/winning_runs.txt"));
    mkdir((dir + "/levels").c_str(), 0755);
    mkdir((dir + "/replays").c_str(), 0755);
    MD5Hash player;
    player.setPlainText("bench", 5);
    for (levelrun::Source& s : levels) {
        auto run = runs.find(s.id());
        if (run == runs.end()) continue;
        if (s.level.save(dir + "/levels/" + fileName(s.id()) + ".quib") != QuibLevel::SAVE_OK) return false;
        RecordedAttempt a = recordAttempt(s.level, levelrun::runKeys(run->second), "bench", player, 7);
        if (!a.won) fprintf(stderr, "%s: the recorded run does not win\n", s.id().c_str());
        if (!writeBytes(dir + "/replays/" + fileName(s.id()) + ".rep", a.file)) return false;
        cases.push_back({s.id(), std::vector<uint8_t>(a.file.begin(), a.file.end())});
        // The longest replay to verify: the ship left alone on the first level
        // for minutes, then claimed as a win, so every tick is played.
        if (idleMinutes > 0 && cases.size() == 1) {
            RecordedAttempt idle = recordAttempt(s.level, std::vector<uint8_t>(idleMinutes * 3600, 0), "bench", player, 7);
            idle.replay.completed = true;
            const std::vector<char> file = idle.replay.buildFile(7);
            cases.push_back({s.id() + " idle", std::vector<uint8_t>(file.begin(), file.end())});
        }
        // Attempts of random buttons, claimed as wins so that every stored
        // state is compared: data beyond the winning runs.
        for (int n = 0; n < randomAttempts; ++n) {
            std::vector<uint8_t> keys;
            unsigned state = 12345u + 977u * n;
            for (int t = 0; t < 3600; t += levelrun::kStepTicks) {
                state = state * 1103515245u + 12345u;
                const char step = static_cast<char>('0' + (state >> 16) % levelrun::kStepKinds);
                for (int k = 0; k < levelrun::kStepTicks; ++k) keys.push_back(levelrun::stepKeys(step, k));
            }
            RecordedAttempt r = recordAttempt(s.level, keys, "bench", player, 7);
            r.replay.completed = true;
            const std::vector<char> file = r.replay.buildFile(7);
            cases.push_back({s.id() + " random " + std::to_string(n), std::vector<uint8_t>(file.begin(), file.end())});
        }
    }
    return true;
}

void readAll(const std::string& dir, std::vector<Case>& cases) {
    DIR* d = opendir((dir + "/replays").c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (strstr(e->d_name, ".rep")) names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) cases.push_back({n, readBytes(dir + "/replays/" + n)});
}

}  // namespace

int main(int argc, char** argv) {
    std::string save, check;
    int repeat = 3;
    int randomAttempts = 0;
    int idleMinutes = 0;
    VerifyOptions options;
    for (int i = 1; i < argc; ++i) {
        const bool valued = i + 1 < argc;
        if (!strcmp(argv[i], "--save") && valued) save = argv[++i];
        else if (!strcmp(argv[i], "--check") && valued) check = argv[++i];
        else if (!strcmp(argv[i], "--repeat") && valued) repeat = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--random") && valued) randomAttempts = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--idle") && valued) idleMinutes = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--own-numbers")) {
            // Measures the drift of a ship that never takes a stored state on.
            options.takeStoredStates = false;
            options.refuseMovedStates = false;
        } else if (!strcmp(argv[i], "--nudge") && valued) {
            // Each state taken on moved by this fraction, as another build's last bits would.
            options.nudgeTakenStates = static_cast<float>(atof(argv[++i]));
            options.refuseMovedStates = false;
        } else {
            fprintf(stderr, "usage: verify_bench [--save DIR | --check DIR] [--repeat N] [--random N] [--idle MINUTES] [--own-numbers | --nudge F]\n");
            return 1;
        }
    }
    std::string dir = !check.empty() ? check : save;
    char temp[] = "/tmp/vw-verify-bench-XXXXXX";
    if (dir.empty()) {
        if (!mkdtemp(temp)) return 1;
        dir = temp;
    } else {
        mkdir(dir.c_str(), 0755);
    }
    std::vector<Case> cases;
    if (!check.empty())
        readAll(dir, cases);
    else if (!recordAll(dir, cases, randomAttempts, idleMinutes))
        return 1;
    LevelCatalog catalog;
    if (catalog.load("", dir + "/levels") != 0) {
        fprintf(stderr, "levels: %s\n", catalog.problem().c_str());
        return 1;
    }

    StateDrift worst;
    double seconds = 0;
    long long ticks = 0;
    int refused = 0;
    std::map<std::string, int> outcomes;
    printf("%-28s %7s %9s %12s %12s %12s %12s\n", "replay", "ticks", "ms", "position", "velocity", "heading",
           "turn rate");
    for (const Case& c : cases) {
        VerifyResult r;
        double best = 1e30;
        for (int k = 0; k < repeat; ++k) {
            const auto t0 = std::chrono::steady_clock::now();
            r = verifyReplay(c.file, catalog, options);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        seconds += best;
        ticks += r.ticks;
        worst.widen(r.drift);
        if (r.outcome != VerifyOutcome::Verified) ++refused;
        ++outcomes[verifyOutcomeName(r.outcome)];
        printf("%-28s %7d %9.2f %12.3g %12.3g %12.3g %12.3g%s%s\n", c.id.c_str(), r.ticks, best * 1000,
               r.drift.position, r.drift.velocity, r.drift.rotation, r.drift.spin,
               r.outcome == VerifyOutcome::Verified ? "" : "  REFUSED: ",
               r.outcome == VerifyOutcome::Verified ? "" : r.reason.c_str());
    }
    for (const auto& o : outcomes) printf("%s: %d\n", o.first.c_str(), o.second);
    const double replayMinutes = ticks * double(GAME_TICK) / 60;
    printf("\n%zu replays, %d refused, %.2f minutes of replay verified in %.3f s (best of %d)\n", cases.size(),
           refused, replayMinutes, seconds, repeat);
    if (replayMinutes > 0)
        printf("cost: %.3f s of one core per minute of replay, %.2f us per tick\n", seconds / replayMinutes,
               seconds / ticks * 1e6);
    printf("worst drift: position %.3g, velocity %.3g, heading %.3g, turn rate %.3g\n", worst.position, worst.velocity,
           worst.rotation, worst.spin);
    printf("a stored state is taken on only when it is the ship's own, bit for bit\n");
    return 0;
}
