// LIBS: vw_server vw_levelrun
// How the press fingerprints (RunFingerprint) tell derived runs from honest
// ones, and what they cost.
//
// Honest set: each level's shipped winning run (tests/levels/winning_runs.txt)
// and independent attempts of the reaction-limited player (its human reaction
// model, the seeds of one set), each attempt a player of its own. A false
// match is two players' runs of one level that share a fingerprint. For each
// window of changes N the pairs sharing any window hash at all are counted
// too (no winnowing: the most any winnowing can match), which is what N is
// chosen by; the seeds of the other set check the choice.
//
// Derived set: of several levels, the owner's run (the shipped run, and the
// fastest win of the attempts) changed as a copier changes it and recorded
// again with the game's recorder; only the edits that still win are counted,
// each verified by the server's verifier. Caught: it shares a fingerprint with
// the owner's run, or it has the owner's path (and both runs have prints).
//
//   fingerprint_bench [--attempts N] [--seed S] [--workers W] [--derived-levels A,B,...]
//                     [--flip-ticks T] [--levels A,B,...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench_accounts.h"
#include "bench_shipped.h"
#include "copyjudge.h"
#include "game.h"
#include "levelcatalog.h"
#include "levelrun.h"
#include "lookaheadplanner.h"
#include "measure.h"
#include "parallel.h"
#include "player.h"
#include "reactionplayer.h"
#include "replayrecorder.h"
#include "replayverifier.h"
#include "runfingerprint.h"
#include "sqlitescorestore.h"
#include "waypoints.h"

namespace {

using Clock = std::chrono::steady_clock;

// The key changes of one attempt, in a fixed-size slot for the workers.
constexpr int kMaxChanges = 4096;
// Plain data with no pointers, because parallelFor is given the slots as a raw block of
// sizeof(Attempt) bytes per job. The keys are therefore stored as a bounded list of changes
// instead of a vector.
struct Attempt {
    int won = 0;
    int ticks = 0;  // ticks played (to the win, when won)
    // Entries in use in tick and keys, at most kMaxChanges. Recording stops when the arrays are
    // full, so a run rebuilt from a full slot keeps the last recorded keys to its end.
    int changes = 0;
    int32_t tick[kMaxChanges];
    uint8_t keys[kMaxChanges];
};

// Each change fills from its tick to the end of the run and the next one overwrites the tail, so
// the changes must be in tick order. With ticks = 6 and the changes (2, 4) and (5, 0) the result
// is 0 0 4 4 4 0. Each change's tick must not lie beyond ticks.
std::vector<uint8_t> keysOf(const Attempt& a) {
    std::vector<uint8_t> keys(static_cast<size_t>(a.ticks), 0);
    for (int c = 0; c < a.changes; ++c) std::fill(keys.begin() + a.tick[c], keys.end(), a.keys[c]);
    return keys;
}

// Player numbers restart on each level: 0 is the shipped run, the attempts count from 1. They tell
// players apart only between runs of the same level.
struct Run {
    int level = 0;
    int player = 0;
    bool won = false;
    std::vector<uint8_t> keys;
};

// Every window hash of N changes (no winnowing).
std::set<uint64_t> allWindows(const std::vector<uint8_t>& keys, int n) {
    // The tick-by-tick feed includes ticks without a change. With a winnowing window of 1 each
    // hash is the minimum of its own window, so none is dropped.
    RunFingerprint f;
    for (size_t t = 0; t < keys.size(); ++t) f.addTick(static_cast<int>(t), keys[t]);
    const std::vector<uint64_t> all = f.fingerprintsWith(n, 1);
    return std::set<uint64_t>(all.begin(), all.end());
}

// b must be sorted in ascending order for the binary search; a may be in any order. If either is
// empty the answer is false, so a run too short to have prints matches nobody.
bool share(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
    for (uint64_t x : a)
        if (std::binary_search(b.begin(), b.end(), x)) return true;
    return false;
}

// Pairs of runs of one level, of different players, that share a hash.
template <typename Prints>
int falseMatches(const std::vector<Run>& runs, const Prints& printsOf, bool winsOnly) {
    // The prints are worked out once a run, up front, so the loop over pairs below does look-ups
    // only.
    std::vector<std::vector<uint64_t>> prints;
    for (const Run& r : runs) prints.push_back(printsOf(r));
    int matches = 0;
    for (size_t i = 0; i < runs.size(); ++i)
        for (size_t j = i + 1; j < runs.size(); ++j) {
            // Pairs are counted, not runs: three players' runs of one level that all share one
            // hash make 3 matches.
            if (runs[i].level != runs[j].level || runs[i].player == runs[j].player) continue;
            if (winsOnly && (!runs[i].won || !runs[j].won)) continue;
            if (share(prints[i], prints[j])) ++matches;
        }
    return matches;
}

// The counts are nested: byPrints is part of caught, caught part of winning, winning part of made.
// Winning less caught is what slipped through.
struct EditClass {
    const char* name;
    int made = 0, winning = 0, caught = 0, byPrints = 0;
};

}  // namespace

// The honest set is built first because the cost, store and derived stages all reuse its runs.
// Only a failed set-up or a bad option gives exit code 1; false matches and missed copies are
// printed and leave the exit code at 0.
int main(int argc, char** argv) {
    int attempts = 20, workers = 4, flipTicks = 119;
    unsigned seed = levelrun::kShapingSeed;
    // Derived levels are matched by their exact id against the loaded levels, so a name that
    // --levels left out gives no owner and no edits.
    std::vector<std::string> only,
        derivedLevels = {"Noob/Stairway", "Medium/Spike Gallery", "Noob/Wide Cavern"};
    // Each option takes the next argument as its value and steps over it. An option that comes
    // last, without a value, fails its i + 1 < argc test and ends in the usage text.
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--attempts") && i + 1 < argc) {
            attempts = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--seed") && i + 1 < argc) {
            seed = static_cast<unsigned>(atol(argv[++i]));
        } else if (!strcmp(argv[i], "--workers") && i + 1 < argc) {
            workers = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--flip-ticks") && i + 1 < argc) {
            flipTicks = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--levels") && i + 1 < argc) {
            only = splitList(argv[++i]);
        } else if (!strcmp(argv[i], "--derived-levels") && i + 1 < argc) {
            derivedLevels = splitList(argv[++i]);
        } else {
            fprintf(stderr,
                    "usage: fingerprint_bench [--attempts N] [--seed S] [--workers W] [--levels A,B,...]\n"
                    "                         [--derived-levels A,B,...] [--flip-ticks T]\n");
            return 1;
        }
    }
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters in
    // place.
    char dir[] = "/tmp/vw-fingerprint-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string root(dir);
    ShippedLevels shippedLevels;
    if (!loadShippedLevels(root, shippedLevels, only)) return 1;
    // This and levels below are references into shippedLevels, which must therefore live as long
    // as they are used, to the end of main.
    const std::map<std::string, std::string>& shipped = shippedLevels.runs;
    const std::vector<levelrun::Source*>& levels = shippedLevels.levels;
    LevelCatalog catalog;
    // Reads the levels folder under root, so it has to come after loadShippedLevels, which was
    // given the same root.
    if (catalog.load("", root + "/levels") != 0) {
        fprintf(stderr, "%s\n", catalog.problem().c_str());
        return 1;
    }

    // The honest set: the shipped runs (player 0 of each level) and the attempts.
    std::vector<Run> honest;
    // One tick limit a level, derived from how the shipped run went; the attempts on that level
    // are played under it.
    std::vector<int> limits;
    for (size_t l = 0; l < levels.size(); ++l) {
        Run r;
        r.level = static_cast<int>(l);
        r.keys = levelrun::runKeys(shipped.at(levels[l]->id()));
        const levelrun::RunResult played = levelrun::playKeys(levels[l]->level, r.keys);
        r.won = played.playState == Player::WON;
        // Cut to the ticks really played, so keys after the end of the run add no changes to its
        // fingerprints. If 900 keys are given and play ends after 850 ticks, 850 remain.
        r.keys.resize(static_cast<size_t>(played.ticks));
        levelrun::Measure m;
        m.wins = r.won;
        m.seconds = static_cast<float>(played.timedTicks) * GAME_TICK;
        limits.push_back(levelrun::playerTickLimit(m));
        // One push a level, in level order and before any attempt, so honest[l] is the shipped run
        // of level l. The cost stage and the owners of the derived set index it that way.
        honest.push_back(r);
    }
    std::vector<Attempt> slots(levels.size() * static_cast<size_t>(attempts));
    const auto attemptsStart = Clock::now();
    // Built on first use inside the job, so attempts on the same level in one worker can share
    // them. What a forked worker writes here stays in that worker; only the slots carry results
    // back.
    std::vector<std::unique_ptr<levelrun::Waypoints>> waypoints(levels.size());
    fflush(stdout);  // the workers are forked: what is buffered is printed once
    levelrun::parallelFor(
        static_cast<int>(slots.size()), workers, sizeof(Attempt), slots.data(), [&](int job, void* slot) {
            // Jobs are laid out level by level. With 20 attempts, job 47 is level 2, attempt 7,
            // played with seed + 7; every level gets the same seeds.
            const size_t l = static_cast<size_t>(job / attempts);
            const unsigned s = seed + static_cast<unsigned>(job % attempts);
            if (!waypoints[l]) waypoints[l].reset(new levelrun::Waypoints(levels[l]->level));
            levelrun::LookaheadPlanner planner(*waypoints[l], s);
            std::vector<uint8_t> keys;
            const levelrun::ReactionResult r =
                levelrun::playReactionLimited(levels[l]->level, planner, s, limits[l], &keys);
            Attempt* a = static_cast<Attempt*>(slot);
            a->won = r.playState == Player::WON;
            a->ticks = r.ticks;
            a->changes = 0;
            // Starts with no keys held, so idle ticks at the start record nothing: the keys 0 0 4
            // 4 0 become the changes (2, 4) and (4, 0). keysOf starts from the same state.
            uint8_t held = 0;
            for (size_t t = 0; t < keys.size() && a->changes < kMaxChanges; ++t)
                if (keys[t] != held) {
                    held = keys[t];
                    a->tick[a->changes] = static_cast<int32_t>(t);
                    a->keys[a->changes++] = held;
                }
        });
    const double attemptSeconds = std::chrono::duration<double>(Clock::now() - attemptsStart).count();
    int attemptWins = 0;
    // Holds indices into slots, not attempt numbers, and -1 for a level without a winning attempt.
    std::vector<int> fastest(levels.size(), -1);  // the fastest winning attempt of each level
    for (size_t job = 0; job < slots.size(); ++job) {
        Run r;
        r.level = static_cast<int>(job / static_cast<size_t>(attempts));
        r.player = 1 + static_cast<int>(job % static_cast<size_t>(attempts));
        r.won = slots[job].won != 0;
        r.keys = keysOf(slots[job]);
        attemptWins += r.won;
        int& f = fastest[static_cast<size_t>(r.level)];
        // f < 0 is tested first, so slots is not indexed with -1. The comparison is strict, so of
        // two equally fast wins the one with the lower seed stays.
        if (r.won && (f < 0 || slots[job].ticks < slots[static_cast<size_t>(f)].ticks))
            f = static_cast<int>(job);
        honest.push_back(std::move(r));
    }
    printf(
        "honest set: %zu levels, %zu runs (%zu shipped, %zu attempts of seeds %u.., %d of them wins), "
        "each its own account; attempts played in %.0f s on %d workers\n",
        levels.size(), honest.size(), levels.size(), slots.size(), seed, attemptWins, attemptSeconds,
        workers);
    int changes = 0, few = 0, fewWins = 0;
    for (const Run& r : honest) {
        RunFingerprint f;
        for (size_t t = 0; t < r.keys.size(); ++t) f.addTick(static_cast<int>(t), r.keys[t]);
        changes += f.changes();
        if (f.changes() < RunFingerprint::MIN_CHANGES) {
            ++few;
            fewWins += r.won;
        }
    }
    printf("  key changes a run: %.1f on average; %d runs (%d wins) with fewer than %d: nobody's\n",
           static_cast<double>(changes) / static_cast<double>(honest.size()), few, fewWins,
           RunFingerprint::MIN_CHANGES);
    printf("  pairs of two players' runs of a level sharing any window hash of N changes (no winnowing):\n");
    // The wins-only count can't exceed the count beside it, as its pairs are a subset of the same
    // pairs. Each row hashes every run again for its N, once for each of the two counts.
    for (int n = 1; n <= 10; ++n)
        printf("    N = %2d: %5d pairs of all runs, %5d of wins only\n", n,
               falseMatches(
                   honest,
                   [&](const Run& r) {
                       // Going through a set leaves the hashes in ascending order without
                       // duplicates, which the binary search in share needs.
                       const std::set<uint64_t> s = allWindows(r.keys, n);
                       return std::vector<uint64_t>(s.begin(), s.end());
                   },
                   false),
               falseMatches(
                   honest,
                   [&](const Run& r) {
                       const std::set<uint64_t> s = allWindows(r.keys, n);
                       return std::vector<uint64_t>(s.begin(), s.end());
                   },
                   true));
    printf("  with the chosen N = %d, w = %d: %d false matches of all runs, %d of wins only\n",
           RunFingerprint::WINDOW_CHANGES, RunFingerprint::WINNOW_HASHES,
           falseMatches(
               honest, [](const Run& r) { return RunFingerprint::ofKeys(r.keys); }, false),
           falseMatches(
               honest, [](const Run& r) { return RunFingerprint::ofKeys(r.keys); }, true));

    // Cost per upload: the fingerprints of every shipped run, against its verification.
    {
        double printMicros = 0, verifyMicros = 0;
        size_t runs = 0;
        for (size_t l = 0; l < levels.size(); ++l) {
            const RecordedAttempt a = recordAttempt(levels[l]->level, honest[l].keys, "x", MD5Hash(), 7);
            // Recording and this copy into bytes are done before the clock starts, so the
            // verification time holds neither.
            const std::vector<uint8_t> file(a.file.begin(), a.file.end());
            auto t0 = Clock::now();
            const VerifyResult v = verifyReplay(file, catalog);
            auto t1 = Clock::now();
            // The fingerprints are taken 20 times and the time divided by 20 below, so the clock's
            // resolution weighs less on a short operation; the verification is timed once.
            const int reps = 20;
            std::vector<uint64_t> printed;
            for (int i = 0; i < reps; ++i) RunFingerprint::ofKeys(honest[l].keys).swap(printed);
            auto t2 = Clock::now();
            verifyMicros += std::chrono::duration<double, std::micro>(t1 - t0).count();
            printMicros += std::chrono::duration<double, std::micro>(t2 - t1).count() / reps;
            // Checks that the prints the verifier took from the recorded file equal those taken
            // straight from the keys. A mismatch is reported and the bench goes on.
            if (v.outcome == VerifyOutcome::Verified &&
                v.fingerprints != RunFingerprint::ofKeys(honest[l].keys))
                printf("  ! %s: the verifier's fingerprints are not those of the keys\n",
                       levels[l]->id().c_str());
            ++runs;
        }
        std::vector<size_t> counts;
        for (const Run& r : honest)
            if (r.won) counts.push_back(RunFingerprint::ofKeys(r.keys).size());
        std::sort(counts.begin(), counts.end());
        size_t total = 0;
        for (size_t c : counts) total += c;
        printf("cost a shipped run: fingerprints %.1f us, verification %.0f us (%.3f %% of it)\n",
               printMicros / static_cast<double>(runs), verifyMicros / static_cast<double>(runs),
               100.0 * printMicros / verifyMicros);
        // The median is the upper of the two middle values when the number of runs is even: of 4
        // sorted counts, the one at index 2. Without any winning run the figures are 0.
        printf("fingerprints a winning run: median %zu, largest %zu, mean %.1f\n",
               counts.empty() ? 0 : counts[counts.size() / 2], counts.empty() ? 0 : counts.back(),
               counts.empty() ? 0.0 : static_cast<double>(total) / static_cast<double>(counts.size()));
    }

    // The store: every winning honest run stored by the rule under its own
    // account, once with its fingerprints and once without any, on SQLite:
    // the time of the check and insert, and the file's growth per fingerprint.
    {
        // Both arrays are indexed by withPrints: 0 is the pass without fingerprints, 1 the pass
        // with them.
        double micros[2] = {0, 0};
        int64_t bytes[2] = {0, 0};
        // Both totals describe the second pass alone: in the first the fingerprints are empty and
        // withPrints adds 0.
        size_t prints = 0, stored = 0;
        for (int withPrints = 0; withPrints < 2; ++withPrints) {
            const std::string file = root + "/store" + std::to_string(withPrints) + ".sqlite";
            // Starts again at 0 in each pass, so both stores get the same account names and the
            // same runs, and differ in the fingerprints only.
            int n = 0;
            {
                SqliteScoreStore store;
                std::string error;
                if (store.open(file, error) != 0) {
                    fprintf(stderr, "%s\n", error.c_str());
                    return 1;
                }
                for (const Run& r : honest) {
                    if (!r.won) continue;
                    const std::string name = "P" + std::to_string(n++);
                    createBenchAccount(store, name);
                    VerifiedReplay v;
                    // A hash of the account name, which is different for each run. It also serves
                    // as the path digest below, so these runs don't look like one another's path.
                    v.replayHash.setPlainText(name.data(), static_cast<int>(name.size()));
                    v.levelHash = levels[static_cast<size_t>(r.level)]->level.hash;
                    v.nameKey = name;
                    v.timeMs = static_cast<int32_t>(r.keys.size());
                    v.pathDigest = v.replayHash;
                    // The same 1000 bytes of replay in both passes, so they cancel out when the
                    // two file sizes are subtracted.
                    v.bytes.assign(1000, 7);
                    if (withPrints) v.fingerprints = RunFingerprint::ofKeys(r.keys);
                    prints += v.fingerprints.size();
                    stored += withPrints;
                    bool best = false, copied = false;
                    RunHolder holder;
                    // Taken after the account is created and the replay filled in. The judge and
                    // the level's rates are built within the call's arguments, so their cost is
                    // part of the time.
                    const auto t0 = Clock::now();
                    if (store.runs().addVerifiedUnlessCopied(
                            v, 1, "copy",
                            CopyJudgeOfUpload(v.keyChanges, LevelRates::ofLevel(
                                                                levels[static_cast<size_t>(r.level)]->level)),
                            best, copied, holder) != StoreStatus::Ok)
                        fprintf(stderr, "the store failed\n");
                    micros[withPrints] +=
                        std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
                }
            }  // closed: the file holds everything
            bytes[withPrints] = static_cast<int64_t>(std::filesystem::file_size(file));
            // Turns the sum into a mean per upload; with no winning run it stays 0.
            if (n) micros[withPrints] /= n;
        }
        // The cost of a fingerprint is the difference between the two files shared out over the
        // prints: 40960 bytes more for 1000 prints is 41.0 each. It includes whatever index and
        // page overhead SQLite adds.
        printf(
            "store (SQLite, %zu winning runs, an account each): check and insert %.0f us an upload with "
            "fingerprints, %.0f us without; %zu fingerprints take %lld bytes more of the file, %.1f a "
            "fingerprint, %.0f a run\n",
            stored, micros[1], micros[0], prints, static_cast<long long>(bytes[1] - bytes[0]),
            prints ? static_cast<double>(bytes[1] - bytes[0]) / static_cast<double>(prints) : 0.0,
            stored ? static_cast<double>(bytes[1] - bytes[0]) / static_cast<double>(stored) : 0.0);
    }

    // The derived set.
    EditClass classes[] = {{"one key flipped on one tick near the end"},
                           {"10 idle ticks cut near the start"},
                           {"every press one tick later"},
                           {"every press two ticks later"},
                           {"the first keys held a tick longer, the rest after"},
                           {"the first keys held a tick longer, the rest on time"},
                           {"renamed and re-seeded"},
                           {"padded with keys the ship does not read"}};
    struct Owner {
        size_t level;
        std::string who;
        std::vector<uint8_t> keys;
    };
    std::vector<Owner> owners;
    for (const std::string& id : derivedLevels)
        for (size_t l = 0; l < levels.size(); ++l)
            if (levels[l]->id() == id) {
                // A level gives one owner, or two when one of its attempts won.
                owners.push_back({l, "shipped", honest[l].keys});
                if (fastest[l] >= 0)
                    owners.push_back({l, "fastest attempt", keysOf(slots[static_cast<size_t>(fastest[l])])});
            }
    for (const Owner& o : owners) {
        const QuibLevel& level = levels[o.level]->level;
        const RecordedAttempt own = recordAttempt(level, o.keys, "Owner", MD5Hash(), 7);
        // This result is the reference for all the edits below: their prints and path digests are
        // compared with those the verifier found for the owner.
        const VerifyResult ownV =
            verifyReplay(std::vector<uint8_t>(own.file.begin(), own.file.end()), catalog);
        // Without a verified reference there is nothing to compare with, so no edits are made from
        // this run.
        if (ownV.outcome != VerifyOutcome::Verified) {
            printf("  %s (%s): the owner's run does not verify\n", levels[o.level]->id().c_str(),
                   o.who.c_str());
            continue;
        }
        RunFingerprint ownPrints;
        for (size_t t = 0; t < o.keys.size(); ++t) ownPrints.addTick(static_cast<int>(t), o.keys[t]);
        printf("  owner: %s (%s), %d ms, %d key changes, %zu fingerprints\n", levels[o.level]->id().c_str(),
               o.who.c_str(), ownV.timeMs, ownPrints.changes(), ownV.fingerprints.size());
        // The number indexes classes, so the order of that table and the numbers 0 to 7 pushed
        // below must be changed together.
        std::vector<std::pair<int, std::vector<uint8_t>>> edits;  // class, keys
        const int end = static_cast<int>(o.keys.size());
        // Covers the last flipTicks ticks, one edit for each key bit on each tick. A run of 1000
        // ticks with the default 119 gives ticks 881 to 999; a shorter run than flipTicks starts
        // at 0.
        for (int t = std::max(0, end - flipTicks); t < end; ++t)
            for (uint8_t bit = 1; bit <= PlayerState::KEY_BIT_FIRE; bit = static_cast<uint8_t>(bit << 1)) {
                std::vector<uint8_t> k = o.keys;
                // The exclusive or releases a held key or presses a free one for this tick alone.
                k[static_cast<size_t>(t)] ^= bit;
                edits.push_back({0, k});
            }
        // Ten idle ticks cut from each of the first idle stretches after the
        // first press, as a copier tries one after another until one wins.
        size_t firstPress = 0;
        while (firstPress < o.keys.size() && !o.keys[firstPress]) ++firstPress;
        int cuts = 0;
        // Ends while ten whole ticks still fit, so the range tested stays inside the keys, and
        // after eight cuts at most.
        for (size_t t = firstPress; t + 10 <= o.keys.size() && cuts < 8; ++t)
            if (std::all_of(o.keys.begin() + static_cast<std::ptrdiff_t>(t),
                            o.keys.begin() + static_cast<std::ptrdiff_t>(t + 10),
                            [](uint8_t k) { return k == 0; })) {
                // Copied from the owner's keys each time, so each edit has a single cut and the
                // cuts don't add up.
                std::vector<uint8_t> k = o.keys;
                k.erase(k.begin() + static_cast<std::ptrdiff_t>(t),
                        k.begin() + static_cast<std::ptrdiff_t>(t + 10));
                edits.push_back({1, k});
                // The loop below leaves t on the pressed key that ends the stretch and the for
                // steps past it, which skips no idle tick. With ticks 100 to 129 idle, 100 to 109
                // are cut and the search resumes at 131.
                ++cuts;
                while (t < o.keys.size() && o.keys[t] == 0) ++t;  // the next stretch
            }
        // Idle ticks are put in front, so the run grows by one or two ticks and every change moves
        // by the same amount. later = 1 goes to class 2, later = 2 to class 3.
        for (int later = 1; later <= 2; ++later) {
            std::vector<uint8_t> k(static_cast<size_t>(later), 0);
            k.insert(k.end(), o.keys.begin(), o.keys.end());
            edits.push_back({1 + later, k});
        }
        {
            // The first keys pressed, held a tick longer.
            size_t released = firstPress;
            while (released < o.keys.size() && o.keys[released] == o.keys[firstPress]) ++released;
            // Inserting pushes the rest back. For 0 4 4 0 1 released is 3, and the result is 0 4 4
            // 4 0 1, one tick longer than the owner's run.
            std::vector<uint8_t> k = o.keys;
            k.insert(k.begin() + static_cast<std::ptrdiff_t>(released), o.keys[firstPress]);
            edits.push_back({4, k});
            // Starts again from the owner's keys and overwrites instead, so the length and the
            // later ticks stay: 0 4 4 0 1 becomes 0 4 4 4 1. If the first keys are held to the end
            // there is no tick to overwrite and the keys stay as they were.
            k = o.keys;
            if (released < k.size()) k[released] = o.keys[firstPress];
            edits.push_back({5, k});
        }
        // The keys are the owner's own; the difference comes from the name and the last argument
        // given to recordAttempt in the worker.
        edits.push_back({6, o.keys});
        {
            std::vector<uint8_t> k = o.keys;
            for (size_t t = 0; t < k.size(); t += 7) k[t] |= 32;
            edits.push_back({7, k});
        }
        // The order of the codes matters: the tallies below read above 0 as a win and above 1 as
        // caught. They come back as ints through the slots, one for each edit.
        std::vector<int> verdicts(edits.size(), 0);  // 0 no win, 1 missed, 2 caught by path, 3 by prints
        fflush(stdout);  // the workers are forked: what is buffered is printed once
        levelrun::parallelFor(
            static_cast<int>(edits.size()), workers, sizeof(int), verdicts.data(), [&](int e, void* slot) {
                const std::vector<uint8_t>& k = edits[static_cast<size_t>(e)].second;
                RecordedAttempt a = recordAttempt(level, k, "Copier", MD5Hash(), 1234);
                if (edits[static_cast<size_t>(e)].first == 7) {
                    // The recorder keeps only the ship's keys: the padding goes into the file.
                    size_t at = 0;
                    // at only moves forward, so the entries must be in ascending tickNum, and it
                    // stops at the last key. An entry at tick 14 takes the padding bit from k[14];
                    // one at tick 15 has none to take.
                    for (ReplayTick& t : a.replay.keyTicks) {
                        while (at + 1 < k.size() && static_cast<int>(at) < t.tickNum) ++at;
                        t.keystate = static_cast<uint8_t>(t.keystate | (k[at] & 32));
                    }
                    // The file was built before the padding went into the entries, so it has to be
                    // built again for the verifier to see it.
                    a.file = a.replay.buildFile(99);
                }
                const VerifyResult v =
                    verifyReplay(std::vector<uint8_t>(a.file.begin(), a.file.end()), catalog);
                int verdict = 0;
                if (v.outcome == VerifyOutcome::Verified) {
                    std::vector<uint64_t> mine = v.fingerprints;
                    // Prints are tested before the path, so a run caught by both counts as 3, and
                    // 2 means that the path alone caught it. share searches the owner's prints,
                    // which must be sorted.
                    if (share(mine, ownV.fingerprints))
                        verdict = 3;
                    else if (!mine.empty() && !ownV.fingerprints.empty() && v.pathDigest == ownV.pathDigest)
                        verdict = 2;
                    else
                        verdict = 1;
                }
                *static_cast<int*>(slot) = verdict;
            });
        int ownWins = 0, ownMissed = 0;
        for (int v : verdicts) {
            ownWins += v > 0;
            ownMissed += v == 1;
        }
        printf("    %d edits made, %d win, %d of them missed\n", static_cast<int>(edits.size()), ownWins,
               ownMissed);
        for (size_t e = 0; e < edits.size(); ++e) {
            // Tallied here after the workers are done, since a count raised in a forked worker
            // would be lost. The classes add up over all the owners.
            EditClass& c = classes[edits[e].first];
            ++c.made;
            // A verdict of 2 raises winning and caught but not byPrints; a verdict of 1 raises
            // winning only.
            c.winning += verdicts[e] > 0;
            c.caught += verdicts[e] > 1;
            c.byPrints += verdicts[e] == 3;
        }
    }
    printf("derived set (%zu owners' runs, each edit recorded again and verified):\n", owners.size());
    int made = 0, winning = 0, caught = 0;
    for (const EditClass& c : classes) {
        printf("  %-52s %5d made, %5d win, %5d caught (%d by fingerprints)\n", c.name, c.made, c.winning,
               c.caught, c.byPrints);
        made += c.made;
        winning += c.winning;
        caught += c.caught;
    }
    printf("  %-52s %5d made, %5d win, %5d caught\n", "all", made, winning, caught);
    // Takes the levels folder and both SQLite files with it; the stores were closed at the end of
    // their blocks.
    std::filesystem::remove_all(root);
    return 0;
}
