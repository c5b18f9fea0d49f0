// LIBS: vw_server vw_levelrun
// How the copy rule (a verified run whose path another account holds is a
// copy) behaves on honest data: each shipped level's winning run
// (tests/levels/winning_runs.txt) recorded and stored under a name of its own,
// then attempts generated from those runs (a wait of a few ticks before the
// start, or one step of the run played otherwise; left out when that leaves
// the presses of the shipped run or of another attempt) under names of their
// own: none may be taken for a copy, and no two attempts may share a path. Last,
// each shipped run renamed and stored by another name: every one a copy.
//   copyrule_bench [--generated N]
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench_accounts.h"
#include "bench_shipped.h"
#include "copyjudge.h"
#include "levelcatalog.h"
#include "levelrun.h"
#include "replayrecorder.h"
#include "replayverifier.h"
#include "sqlitescorestore.h"
#include "verifiedrun.h"

namespace {

struct Tally {
    int verified = 0, kept = 0, copies = 0, refused = 0;
};

// Stores the verified file under `name` by the copy rule.
void upload(SqliteScoreStore& store, const std::vector<char>& file, const VerifyResult& r, const std::string& name,
            Tally& t) {
    const std::vector<uint8_t> bytes(file.begin(), file.end());
    if (r.outcome != VerifyOutcome::Verified) {
        ++t.refused;
        return;
    }
    ++t.verified;
    createBenchAccount(store, name);
    const VerifiedReplay v = verifiedRunOf(r, name, bytes);
    bool best = false, copied = false;
    RunHolder holder;
    if (store.runs().addVerifiedUnlessCopied(v, 1, "a copy", CopyJudgeOfUpload(v.keyChanges, *r.copyRates),
                                             best, copied, holder) != StoreStatus::Ok)
        fprintf(stderr, "the store failed\n");
    ++(copied ? t.copies : t.kept);
}

VerifyResult verify(const std::vector<char>& file, const LevelCatalog& catalog) {
    return verifyReplay(std::vector<uint8_t>(file.begin(), file.end()), catalog);
}

void print(const char* what, int attempts, const Tally& t) {
    printf("%-44s %4d attempts: %4d verified, %4d kept as their players' own, %4d taken for copies\n", what, attempts,
           t.verified, t.kept, t.copies);
}

}  // namespace

int main(int argc, char** argv) {
    int generated = 200;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--generated") && i + 1 < argc) {
            generated = atoi(argv[++i]);
        } else {
            fprintf(stderr, "usage: copyrule_bench [--generated N]\n");
            return 1;
        }
    }
    char dir[] = "/tmp/vw-copyrule-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string root(dir);
    ShippedLevels sources;
    if (!loadShippedLevels(root, sources)) return 1;
    const std::map<std::string, std::string>& runs = sources.runs;
    const std::vector<levelrun::Source*>& levels = sources.levels;
    LevelCatalog catalog;
    SqliteScoreStore store;
    std::string error;
    if (catalog.load("", root + "/levels") != 0 || store.open(root + "/scores.sqlite", error) != 0) {
        fprintf(stderr, "%s%s\n", catalog.problem().c_str(), error.c_str());
        return 1;
    }

    Tally shipped, made, copied;
    int samePresses = 0, samePath = 0;
    std::set<std::pair<MD5Hash, std::vector<uint8_t>>> madeBefore;
    std::set<MD5Hash> paths;
    std::map<MD5Hash, MD5Hash> shippedPath;  // by level
    int n = 0;
    for (levelrun::Source* s : levels) {
        const RecordedAttempt a = recordAttempt(s->level, levelrun::runKeys(runs.at(s->id())), "x", MD5Hash(), 7);
        const VerifyResult r = verify(a.file, catalog);
        paths.insert(r.pathDigest);
        shippedPath[s->level.hash] = r.pathDigest;
        upload(store, a.file, r, "SHIPPED" + std::to_string(n++), shipped);
    }
    unsigned state = 20261216u;
    auto next = [&](unsigned range) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % range;
    };
    for (int i = 0; i < generated; ++i) {
        const levelrun::Source* s = levels[static_cast<size_t>(i) % levels.size()];
        std::string steps = runs.at(s->id());
        std::vector<uint8_t> keys;
        if (i % 2 == 0) {
            // The player waits a moment before the first press.
            keys.assign(1 + next(60), 0);
        } else {
            // One step of the run played otherwise.
            steps[next(static_cast<unsigned>(steps.size()))] = static_cast<char>('0' + next(levelrun::kStepKinds));
        }
        const std::vector<uint8_t> rest = levelrun::runKeys(steps);
        keys.insert(keys.end(), rest.begin(), rest.end());
        const RecordedAttempt a = recordAttempt(s->level, keys, "x", MD5Hash(), 7);
        // A step changed after the win, or into itself, leaves the very
        // same presses: the shipped run itself, not an attempt of its own.
        // The generator may also make one attempt twice.
        std::vector<uint8_t> pressed = keys;
        pressed.resize(static_cast<size_t>(a.replay.numTicks));
        std::vector<uint8_t> shippedKeys = levelrun::runKeys(runs.at(s->id()));
        shippedKeys.resize(pressed.size());
        if (pressed == shippedKeys || !madeBefore.insert({s->level.hash, pressed}).second) {
            ++samePresses;
            continue;
        }
        Replay claimed = a.replay;
        claimed.completed = true;  // a loss claimed as a win: its path is still compared
        const std::vector<char> file = claimed.buildFile(7);
        const VerifyResult r = verify(file, catalog);
        // Other presses that moved the ship exactly as the shipped run did (a
        // tap of fire while the beam is out): the same run, by its path.
        if (r.pathDigest == shippedPath[s->level.hash]) {
            ++samePath;
            continue;
        }
        paths.insert(r.pathDigest);
        upload(store, file, r, "MADE" + std::to_string(i), made);
    }
    n = 0;
    for (levelrun::Source* s : levels) {
        Replay r = recordAttempt(s->level, levelrun::runKeys(runs.at(s->id())), "x", MD5Hash(), 7).replay;
        r.playerName = "copier";
        const std::vector<char> file = r.buildFile(1234);
        upload(store, file, verify(file, catalog), "COPIER" + std::to_string(n++), copied);
    }
    print("shipped winning runs, a name each", static_cast<int>(levels.size()), shipped);
    printf("%-44s %4d left out: the presses of the shipped run or of another attempt\n", "generated attempts", samePresses);
    printf("%-44s %4d left out: other presses, but the shipped run's path to the bit\n", "generated attempts", samePath);
    const int own = generated - samePresses - samePath;
    print("generated attempts, a name each", own, made);
    printf("%-44s %4zu distinct among %d\n", "paths of the shipped runs and those attempts", paths.size(),
           static_cast<int>(levels.size()) + own);
    print("shipped runs renamed, stored by others", static_cast<int>(levels.size()), copied);
    std::filesystem::remove_all(root);
    return 0;
}
