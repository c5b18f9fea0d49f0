// LIBS: vw_server vw_levelrun
// The copy rule told by the odds of the whole run (CopyOdds): the honest
// rates it rests on, how far independent players stay from refusal, what a
// copier's search must change to be listed (what a judgement costs:
// copycost_bench).
//
// Honest runs: each level's shipped winning run and the level runner's
// reaction-limited attempts (each attempt a player of its own), on each
// tutorial simulated players of its obvious plan (the shipped run's key
// changes, each coming a reaction time of 1 to 5 ticks later, drawn per
// change), and on each level whose shipped run has --plan-changes changes or
// more, players of its plan timed five ways (PlanModel: a delay of their own
// with a spread of 1 and of 1.5 ticks, 0-2 ticks late, an opening shared to
// the tick, mashers), the winners of each kept up to --plan-players. Two
// sets: the tuning set (attempt seeds --seed.., the first half of the
// tutorials' players, the plan's players of seed --seed), from which the
// rates are measured, and the check set (seeds --check-seed.., the other
// half), which played no part.
//
// Derived runs: the owners' long runs edited as a copier's search edits them
// (one edit every K changes: a press moved 1 to 3 ticks, or a one-tick tap;
// with and without a key flipped near the end), each edit recording kept only
// when it still wins.
//
//   copyodds_bench [--attempts N] [--seed S] [--check-seed S] [--players N] [--workers W]
//                  [--levels A,B,...] [--recordings N] [--write-check FILE] [--runs FILE]
//                  [--derived-levels A,B,...] [--write-rates FILE] [--imitators N] [--search-seed S]
//                  [--write-copies FILE] [--copies FILE]
//                  [--plan-players N] [--plan-tries N] [--plan-changes N] [--spreads A,B]
//                  [--write-close-pairs FILE]
//
// --spreads A,B times the two steady plan models at spreads A and B ticks
// (1 and 1.5 by default). --write-close-pairs FILE keeps each plan model's
// pair of the most evidence in the check set, as the keys its players pressed.
// --write-copies FILE keeps the copier's search's winning edits; --copies FILE
// judges those of an earlier search and stops (the rule weighed again in
// seconds when it changes).
// --runs FILE keeps the honest sets: read from FILE when it exists (the
// attempts are not played again), written to it otherwise.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench_acted.h"
#include "bench_reaction.h"
#include "bench_shipped.h"
#include "copieredit.h"
#include "copyodds.h"
#include "game.h"
#include "keychanges.h"
#include "levelrates.h"
#include "levelrun.h"
#include "measuredrates.h"
#include "lookaheadplanner.h"
#include "measure.h"
#include "parallel.h"
#include "player.h"
#include "playerstate.h"
#include "reactionplayer.h"
#include "waypoints.h"

namespace {

using Clock = std::chrono::steady_clock;

// A played run's key changes as a worker process hands them back (a fixed size).
template <int MaxChanges>
struct Played {
    int won = 0;
    int changes = 0;
    int32_t tick[MaxChanges];
    uint8_t keys[MaxChanges];
};
constexpr int kMaxChanges = 4096;
using Attempt = Played<kMaxChanges>;

struct Run {
    int level = 0;
    int player = 0;
    KeyChanges changes;
};

// The keys up to the attempt's end; `read` is what the copy rule reads of
// them (the keys the ship acted on, as verification reads a replay).
std::vector<uint8_t> keysUpToWin(const QuibLevel& level, std::vector<uint8_t> keys, bool& won, KeyChanges& read) {
    levelrun::RunResult r;
    read = actedChanges(level, keys, &r);
    won = r.playState == Player::WON;
    keys.resize(static_cast<size_t>(std::min<int>(r.ticks, static_cast<int>(keys.size()))));
    return keys;
}

struct Counts {
    long steps = 0, exact = 0, byOne = 0;
    // By held run (a cluster: each run takes part in every pair of its level,
    // so its intervals are not independent draws): how many runs, and the
    // sums of squares that give the rates' variance over runs.
    long runs = 0;
    double n2 = 0, exact2 = 0, exactN = 0, byOne2 = 0, byOneN = 0;
    void addRun(const Counts& r) {
        steps += r.steps;
        exact += r.exact;
        byOne += r.byOne;
        ++runs;
        const double n = static_cast<double>(r.steps), e = static_cast<double>(r.exact),
                     b = static_cast<double>(r.byOne);
        n2 += n * n;
        exact2 += e * e;
        exactN += e * n;
        byOne2 += b * b;
        byOneN += b * n;
    }
};
// Upper end of a 99.9 % interval of a rate (Wilson's, z = 3.29).
double upper(long k, long n) {
    if (n == 0) return 1;
    const double z = 3.29, p = static_cast<double>(k) / static_cast<double>(n), nn = static_cast<double>(n);
    return (p + z * z / (2 * nn) + z * std::sqrt(p * (1 - p) / nn + z * z / (4 * nn * nn))) / (1 + z * z / nn);
}

// Upper end of a 99.9 % interval of a rate measured over every pair of a
// level's runs, and never below Wilson's. A rate over pairs is a U-statistic:
// its variance is about four times that of the mean over one side's runs,
// which the ratio of sums' spread over the held runs (clusters) gives.
double upperOverRuns(long k, long n, double k2, double kn, double n2, long runs) {
    if (n == 0 || runs < 2) return 1;
    const double p = static_cast<double>(k) / static_cast<double>(n), nn = static_cast<double>(n);
    const double variance = 4 * std::max(0.0, k2 - 2 * p * kn + p * p * n2) / (nn * nn) *
                            static_cast<double>(runs) / static_cast<double>(runs - 1);
    return std::max(upper(k, n), p + 3.29 * std::sqrt(variance));
}

// Lower end of the same interval.
double lower(long k, long n) {
    if (n == 0) return 0;
    const double z = 3.29, p = static_cast<double>(k) / static_cast<double>(n), nn = static_cast<double>(n);
    return (p + z * z / (2 * nn) - z * std::sqrt(p * (1 - p) / nn + z * z / (4 * nn * nn))) / (1 + z * z / nn);
}

struct PairFigures {
    long pairs = 0, refused = 0;
    double most = 0;
    std::string mostWhat;
    std::vector<long> atLeast = std::vector<long>(60, 0);  // pairs with evidence >= s, s = 0..59
    const Run* mostHeld = nullptr;  // the pair of the most evidence
    const Run* mostUpload = nullptr;
};

// Players of several kinds: the level runner's attempts (and the shipped
// run); simulated players of a tutorial's plan, each change a reaction of 1
// to 5 ticks late; and on the longer levels players of the shipped run's
// plan timed as PLAN_MODELS says. Their pairs agree at rates of their own, so
// each kind of pair is measured apart and a level's table takes the highest:
// it holds whatever the mix of players a level meets. A pair of an attempt
// and a tutorial's player (agreeing less than either kind's own pairs) is
// left to the evidence of honest pairs: its rate hangs on the few attempts
// of a tutorial, which the spread over held runs does not show. Players of
// two different plan models are not paired (each model's own pairs agree
// the most).
enum PlanModel { STEADY_1, STEADY_15, LATE_0_2, OPENING, MASHER, PLAN_MODELS };
// The spreads of the two steady models (--spreads; 1 and 1.5 ticks measured).
double planSpreads[2] = {1, 1.5};
std::string planModelName(int m) {
    char s[64];
    if (m == STEADY_1 || m == STEADY_15)
        snprintf(s, sizeof s, "own delay, spread %g tick%s", planSpreads[m], planSpreads[m] == 1 ? "" : "s");
    else
        snprintf(s, sizeof s, "%s", m == LATE_0_2 ? "0-2 ticks late" : m == OPENING ? "shared opening, then spread 1"
                                                                                    : "masher, spread 1");
    return s;
}
constexpr int PAIR_KINDS = 2 + PLAN_MODELS;
constexpr int MIXED = PAIR_KINDS;  // an attempt and a tutorial's player
std::string kindName(int kind) {
    static const char* const fixed[] = {"attempts", "tutorials' players (1-5 late)"};
    return kind < 2 ? fixed[kind] : kind < PAIR_KINDS ? planModelName(kind - 2) : "attempt and player";
}
// A run's player number tells its kind: attempts below 1000, a tutorial's
// players 1000.., a plan model's 100000 * (2 + model)...
constexpr int PLAN_PLAYER = 100000;
int kindOf(const Run& r) { return r.player < 1000 ? 0 : r.player < 2 * PLAN_PLAYER ? 1 : r.player / PLAN_PLAYER; }
// -1: a pair not compared (two different plan models, or one with another kind).
int pairKind(const Run& a, const Run& b) {
    const int ka = kindOf(a), kb = kindOf(b);
    if (ka == kb) return ka;
    return ka < 2 && kb < 2 ? MIXED : -1;
}
int groupOf(int level, int kind) { return level * PAIR_KINDS + kind; }
int levelOfGroup(int group) { return group / PAIR_KINDS; }

// One held run against every other run of its level, as a worker process
// hands it back (a fixed size).
struct HeldTally {
    long steps[MeasuredLevelRates::BUCKETS][PAIR_KINDS + 1];
    long exact[MeasuredLevelRates::BUCKETS][PAIR_KINDS + 1];
    long byOne[MeasuredLevelRates::BUCKETS][PAIR_KINDS + 1];
    long pairs[PAIR_KINDS + 1];
    long refused[PAIR_KINDS + 1];
    long atLeast[PAIR_KINDS + 1][60];
    double most[PAIR_KINDS + 1];
    int mostOther[PAIR_KINDS + 1];  // index of the upload run in the level's list
    int mostExact[PAIR_KINDS + 1], mostNext[PAIR_KINDS + 1];
};

// Every compared pair of two players' runs of one level (each held run one
// job of `workers` processes): the rates of their steps (by the held run's
// interval), and their evidence, in all and by kind of pair.
void measurePairs(const std::vector<Run>& runs, const std::vector<std::string>& names,
                  std::map<int, Counts>& byBucket, std::map<std::pair<int, int>, Counts>& byLevel,
                  std::map<std::pair<int, int>, Counts>& byGroup, PairFigures& f, int workers,
                  std::vector<PairFigures>* byKind = nullptr) {
    std::map<int, std::vector<const Run*>> ofLevel;
    for (const Run& r : runs) ofLevel[r.level].push_back(&r);
    std::vector<std::pair<int, size_t>> jobs;  // level, held run's index in it
    for (const auto& l : ofLevel)
        for (size_t i = 0; i < l.second.size(); ++i) jobs.push_back({l.first, i});
    std::vector<HeldTally> tallies(jobs.size());
    fflush(stdout);
    levelrun::parallelFor(static_cast<int>(jobs.size()), workers, sizeof(HeldTally), tallies.data(),
                          [&](int job, void* slot) {
        HeldTally& t = *static_cast<HeldTally*>(slot);
        memset(&t, 0, sizeof t);
        const int level = jobs[static_cast<size_t>(job)].first;
        const std::vector<const Run*>& of = ofLevel.at(level);
        const Run* a = of[jobs[static_cast<size_t>(job)].second];
        const size_t held = of.size() - 1;
        const LevelRates& rates = LevelRates::named(names[static_cast<size_t>(level)]);
        for (size_t bi = 0; bi < of.size(); ++bi) {
            const Run* b = of[bi];
            const int kind = pairKind(*a, *b);
            if (a == b || a->player == b->player || kind < 0) continue;
            const CopyOdds::Judgement j = CopyOdds::judge(a->changes, b->changes, rates);
            const std::vector<CopyOdds::Step> steps = CopyOdds::correspondingSteps(a->changes, b->changes);
            ++t.pairs[kind];
            // As if each held run were the fastest, which needs the least.
            t.refused[kind] += CopyOdds::isCopy(j, held, 1);
            for (int s = 0; s < 60 && j.evidence >= s; ++s) ++t.atLeast[kind][s];
            if (j.evidence > t.most[kind]) {
                // How many of the intervals between consecutive aligned changes agree to the tick.
                int next = 0, exact = 0;
                for (const CopyOdds::Step& s : steps)
                    if (s.heldChanges == 1 && s.uploadChanges == 1) {
                        ++next;
                        exact += s.heldTicks == s.uploadTicks;
                    }
                t.most[kind] = j.evidence;
                t.mostOther[kind] = static_cast<int>(bi);
                t.mostExact[kind] = exact;
                t.mostNext[kind] = next;
            }
            for (const CopyOdds::Step& s : steps) {
                const size_t bucket = LevelRates::bucketOf(s.heldTicks);
                const int off = std::abs(s.uploadTicks - s.heldTicks);
                ++t.steps[bucket][kind];
                t.exact[bucket][kind] += off == 0;
                t.byOne[bucket][kind] += off == 1;
            }
        }
    });
    if (byKind) byKind->assign(PAIR_KINDS + 1, PairFigures());
    for (size_t job = 0; job < jobs.size(); ++job) {
        const HeldTally& t = tallies[job];
        const int level = jobs[job].first;
        const std::vector<const Run*>& of = ofLevel.at(level);
        const Run* a = of[jobs[job].second];
        for (size_t b = 0; b < MeasuredLevelRates::BUCKETS; ++b) {
            const int limit = LevelRates::bucketLimits()[b];
            Counts pooled;
            for (int kind = 0; kind <= PAIR_KINDS; ++kind) {
                if (t.steps[b][kind] == 0) continue;
                Counts c;
                c.steps = t.steps[b][kind];
                c.exact = t.exact[b][kind];
                c.byOne = t.byOne[b][kind];
                pooled.steps += c.steps;
                pooled.exact += c.exact;
                pooled.byOne += c.byOne;
                if (kind < PAIR_KINDS) byGroup[{groupOf(level, kind), limit}].addRun(c);
            }
            if (pooled.steps == 0) continue;
            byBucket[limit].addRun(pooled);
            byLevel[{level, limit}].addRun(pooled);
        }
        for (int kind = 0; kind <= PAIR_KINDS; ++kind) {
            if (t.pairs[kind] == 0) continue;
            std::vector<PairFigures*> into = {&f};
            if (byKind) into.push_back(&(*byKind)[static_cast<size_t>(kind)]);
            for (PairFigures* p : into) {
                p->pairs += t.pairs[kind];
                p->refused += t.refused[kind];
                for (int s = 0; s < 60; ++s) p->atLeast[static_cast<size_t>(s)] += t.atLeast[kind][s];
                if (t.most[kind] > p->most) {
                    const Run* b = of[static_cast<size_t>(t.mostOther[kind])];
                    p->most = t.most[kind];
                    p->mostHeld = a;
                    p->mostUpload = b;
                    p->mostWhat = names[static_cast<size_t>(level)] + ", " + std::to_string(a->changes.size()) +
                                  " and " + std::to_string(b->changes.size()) + " changes, " +
                                  std::to_string(t.mostExact[kind]) + " of " + std::to_string(t.mostNext[kind]) +
                                  " intervals exact";
                }
            }
        }
    }
}

void printRates(const char* what, const std::map<int, Counts>& byBucket,
                const std::map<std::pair<int, int>, Counts>& byLevel, const std::vector<std::string>& names) {
    printf("%s: rates of agreement of independent players' aligned intervals\n", what);
    printf("  %10s %9s %8s %8s %9s %9s %9s %9s  %s\n", "ticks <=", "steps", "exact", "by one", "exact hi",
           "byone hi", "table ex", "table b1", "highest level (>= 300 steps): exact; highest by one");
    for (const auto& b : byBucket) {
        const Counts& c = b.second;
        const CopyOdds::Rate& t = LevelRates::everyLevel().rateOf(b.first);
        double worst = 0, worstByOne = 0;
        std::string worstName = "-";
        for (const auto& l : byLevel)
            if (l.first.second == b.first && l.second.steps >= 300) {
                const double r = static_cast<double>(l.second.exact) / static_cast<double>(l.second.steps);
                worstByOne = std::max(worstByOne, static_cast<double>(l.second.byOne) / static_cast<double>(l.second.steps));
                if (r > worst) {
                    worst = r;
                    worstName = names[static_cast<size_t>(l.first.first)];
                }
            }
        printf("  %10d %9ld %8.4f %8.4f %9.4f %9.4f %9.2f %9.2f  %s %.4f; %.4f%s\n", b.first, c.steps,
               static_cast<double>(c.exact) / static_cast<double>(c.steps),
               static_cast<double>(c.byOne) / static_cast<double>(c.steps), upper(c.exact, c.steps),
               upper(c.byOne, c.steps), t.exact, t.byOne, worstName.c_str(), worst, worstByOne,
               (upper(c.exact, c.steps) > t.exact || upper(c.byOne, c.steps) > t.byOne || worst > t.exact ||
                worstByOne > t.byOne)
                   ? "  ABOVE THE TABLE"
                   : "");
    }
}

void printPairs(const char* what, const PairFigures& f) {
    printf("%s: %ld ordered pairs of two players' runs of a level, %ld refused; most evidence %.2f nats (%s)\n",
           what, f.pairs, f.refused, f.most, f.mostWhat.c_str());
    printf("  pairs with evidence >= s, against the bound e^-s:\n");
    for (int s = 2; s < 60; s += 2) {
        const long n = f.atLeast[static_cast<size_t>(s)];
        printf("    s = %2d: %9ld (%.2e of pairs; bound %.2e)\n", s, n,
               static_cast<double>(n) / static_cast<double>(std::max(f.pairs, 1L)), std::exp(-s));
        if (n == 0) break;
    }
}

// By kind of pair: how many, the most evidence, and how many reach 20, 30
// and the bound against one held run.
void printKinds(const char* what, const std::vector<PairFigures>& kinds) {
    printf("%s by kind of pair (evidence needed against one held run: %.2f nats):\n", what, CopyOdds::needed(1));
    for (size_t k = 0; k < kinds.size(); ++k) {
        const PairFigures& f = kinds[k];
        if (f.pairs == 0) continue;
        const int needed = static_cast<int>(std::ceil(CopyOdds::needed(1)));
        printf("  %-32s %9ld pairs, %ld refused (as the fastest of those held), >= 10: %ld, >= 20: %ld, >= 30: %ld, "
               ">= %d: %ld; most %.2f (%s)\n",
               kindName(static_cast<int>(k)).c_str(), f.pairs, f.refused, f.atLeast[10], f.atLeast[20], f.atLeast[30], needed,
               f.atLeast[static_cast<size_t>(needed)], f.most, f.mostWhat.c_str());
    }
}

// One run a line: its set, level, player and changes (keys:ticks since the
// change before).
void writeRuns(std::ostream& out, const char* set, const std::vector<Run>& runs,
               const std::vector<std::string>& names) {
    for (const Run& r : runs) {
        out << set << '\t' << names[static_cast<size_t>(r.level)] << '\t' << r.player << '\t';
        int last = 0;
        for (const KeyChanges::Change& c : r.changes.list()) {
            out << ' ' << int(c.keys) << ':' << (c.tick - last);
            last = c.tick;
        }
        out << '\n';
    }
}

bool readRuns(const std::string& file, const std::map<std::string, int>& levelIndex, std::vector<Run>& tuning,
              std::vector<Run>& check, std::vector<Run>* derived = nullptr) {
    std::ifstream in(file);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream f(line);
        std::string set, level, player, changes;
        if (!std::getline(f, set, '\t') || !std::getline(f, level, '\t') || !std::getline(f, player, '\t'))
            continue;
        std::getline(f, changes);
        const auto l = levelIndex.find(level);
        if (l == levelIndex.end()) continue;
        Run r;
        r.level = l->second;
        r.player = atoi(player.c_str());
        std::stringstream c(changes);
        std::string item;
        int tick = 0;
        while (c >> item) {
            const size_t colon = item.find(':');
            tick += atoi(item.c_str() + colon + 1);
            r.changes.addTick(tick, static_cast<uint8_t>(atoi(item.c_str())));
        }
        if (set == "D") {
            if (derived) derived->push_back(std::move(r));
        } else {
            (set == "T" ? tuning : check).push_back(std::move(r));
        }
    }
    return true;
}

// Players of each longer level's plan (the shipped run's key changes), timed
// by each plan model, played until `wins` of a model win on a level or
// `tries` were played (or, after 300, fewer than 2 won: such timing does not
// win that level). Only wins are kept, read as verification reads them.
// Each player's timing drawn from his set's seed, level, model and number.
constexpr int kMaxPlanChanges = 2048;
using PlanTry = Played<kMaxPlanChanges>;
struct PlanGroup {
    int level, model, set;
    int tries = 0, wins = 0;
};
std::vector<int> openingOf(const KeyChanges& plan, unsigned setSeed, unsigned level, int which) {
    std::seed_seq seq{setSeed, level, 777u, static_cast<unsigned>(which)};
    std::mt19937 rng(seq);
    PlanTiming t;
    t.delay = std::uniform_int_distribution<int>(0, 6)(rng);
    t.spread = 1;
    const std::vector<KeyChanges::Change> c = timedChanges(plan, t, rng);
    std::vector<int> out;
    for (size_t i = 0; i < std::min<size_t>(10, c.size() / 4); ++i) out.push_back(c[i].tick);
    return out;
}
std::vector<uint8_t> planPlayerKeys(const KeyChanges& plan, int ticks, int model, unsigned setSeed, unsigned level,
                                    int number) {
    std::seed_seq seq{setSeed, level, static_cast<unsigned>(model), static_cast<unsigned>(number)};
    std::mt19937 rng(seq);
    PlanTiming t;
    t.delay = model == LATE_0_2 ? 0 : std::uniform_int_distribution<int>(0, 6)(rng);
    t.spread = model == LATE_0_2 ? 0 : model == STEADY_15 ? planSpreads[1] : model == STEADY_1 ? planSpreads[0] : 1;
    t.lateMost = model == LATE_0_2 ? 2 : 0;
    if (model == OPENING) t.opening = openingOf(plan, setSeed, level, number % 3);
    const std::vector<KeyChanges::Change> c = timedChanges(plan, t, rng);
    const int until = ticks + 20;
    return model == MASHER ? mashed(c, until, rng) : keysOf(c, until);
}
void playPlanModels(const std::vector<levelrun::Source*>& levels, const std::vector<std::string>& names,
                    const std::vector<KeyChanges>& plans, const std::vector<int>& ticks,
                    const std::vector<KeyChanges>& shipped, int minChanges, int wins, int tries,
                    const unsigned setSeeds[2], int workers, std::vector<Run> out[2]) {
    std::vector<PlanGroup> groups;
    for (size_t l = 0; l < levels.size(); ++l)
        if (shipped[l].size() >= minChanges && names[l].rfind("Tutorials/", 0) != 0)
            for (int set = 0; set < 2; ++set)
                for (int m = 0; m < PLAN_MODELS; ++m) groups.push_back({static_cast<int>(l), m, set});
    const int batch = 40;
    const auto t0 = Clock::now();
    for (;;) {
        std::vector<std::pair<size_t, int>> jobs;  // group, player number
        for (size_t g = 0; g < groups.size(); ++g) {
            const PlanGroup& p = groups[g];
            // A model that wins in either set plays on in both: a table
            // measured without a kind of player the check set holds (two
            // sets' luck at 300 tries) cannot be checked against it.
            const PlanGroup& other = groups[p.set == 0 ? g + PLAN_MODELS : g - PLAN_MODELS];
            if (p.wins >= wins || p.tries >= tries || (p.tries >= 300 && p.wins + other.wins < 2)) continue;
            for (int k = 0; k < batch; ++k) jobs.push_back({g, p.tries + k});
        }
        if (jobs.empty()) break;
        std::vector<PlanTry> slots(jobs.size());
        fflush(stdout);
        levelrun::parallelFor(static_cast<int>(jobs.size()), workers, sizeof(PlanTry), slots.data(),
                              [&](int job, void* slot) {
            const PlanGroup& p = groups[jobs[static_cast<size_t>(job)].first];
            const size_t l = static_cast<size_t>(p.level);
            PlanTry& r = *static_cast<PlanTry*>(slot);
            bool won = false;
            KeyChanges read;
            keysUpToWin(levels[l]->level,
                        planPlayerKeys(plans[l], ticks[l], p.model, setSeeds[p.set], nameSeed(names[l]),
                                       jobs[static_cast<size_t>(job)].second),
                        won, read);
            r.won = won && read.size() <= kMaxPlanChanges;
            r.changes = 0;
            if (!r.won) return;
            for (const KeyChanges::Change& c : read.list()) {
                r.tick[r.changes] = c.tick;
                r.keys[r.changes++] = c.keys;
            }
        });
        for (size_t j = 0; j < jobs.size(); ++j) {
            PlanGroup& p = groups[jobs[j].first];
            ++p.tries;
            if (!slots[j].won || p.wins >= wins) continue;
            ++p.wins;
            Run r;
            r.level = p.level;
            r.player = PLAN_PLAYER * (2 + p.model) + jobs[j].second;
            for (int c = 0; c < slots[j].changes; ++c) r.changes.addTick(slots[j].tick[c], slots[j].keys[c]);
            out[p.set].push_back(std::move(r));
        }
    }
    printf("players of the plan on levels of %d changes or more (tries / wins of the tuning set; of the check set), "
           "%.0f s on %d workers:\n", minChanges, std::chrono::duration<double>(Clock::now() - t0).count(), workers);
    for (size_t g = 0; g < groups.size(); g += 2 * PLAN_MODELS) {
        printf("  %-28s %4d changes:", names[static_cast<size_t>(groups[g].level)].c_str(),
               shipped[static_cast<size_t>(groups[g].level)].size());
        for (int m = 0; m < PLAN_MODELS; ++m)
            printf("  %d/%d; %d/%d", groups[g + m].tries, groups[g + m].wins, groups[g + PLAN_MODELS + m].tries,
                   groups[g + PLAN_MODELS + m].wins);
        printf("\n");
    }
    printf("  (models in that order: ");
    for (int m = 0; m < PLAN_MODELS; ++m) printf("%s%s", m ? "; " : "", planModelName(m).c_str());
    printf(")\n");
}

// The pair of the most evidence of each plan model's players in the check
// set (seeds `setSeed`), as the keys each pressed up to his win, one tick
// count a key state ("keys:ticks"): level, model, evidence, then the held
// player's keys and the uploader's, tab apart. For the service's test of
// honest uploads.
bool writeClosePairs(const std::string& file, const std::vector<PairFigures>& kinds,
                     const std::vector<levelrun::Source*>& levels, const std::vector<std::string>& names,
                     const std::vector<KeyChanges>& plans, const std::vector<int>& ticks, unsigned setSeed) {
    std::ofstream out(file);
    for (int kind = 2; kind < PAIR_KINDS && kind < static_cast<int>(kinds.size()); ++kind) {
        const PairFigures& f = kinds[static_cast<size_t>(kind)];
        if (!f.mostHeld) continue;
        const size_t l = static_cast<size_t>(f.mostHeld->level);
        out << names[l] << '\t' << kindName(kind) << '\t' << f.most;
        for (const Run* r : {f.mostHeld, f.mostUpload}) {
            bool won = false;
            KeyChanges read;
            const std::vector<uint8_t> keys =
                keysUpToWin(levels[l]->level,
                            planPlayerKeys(plans[l], ticks[l], kind - 2, setSeed, nameSeed(names[l]), r->player % PLAN_PLAYER),
                            won, read);
            if (!won || read.list().size() != r->changes.list().size()) return false;  // not the player measured
            out << '\t';
            for (size_t t = 0; t < keys.size();) {
                size_t end = t;
                while (end < keys.size() && keys[end] == keys[t]) ++end;
                out << (t ? " " : "") << int(keys[t]) << ':' << (end - t);
                t = end;
            }
        }
        out << '\n';
    }
    return static_cast<bool>(out);
}

// What a copy needs: with 10,000 held runs compared, its source of any rank
// (0) or the fastest (1); with only its source held (2).
double neededFor(int which) { return which == 2 ? CopyOdds::needed(1) : CopyOdds::needed(10000, which); }

// A copier's winning edits as --write-copies keeps them (the kind of edit as
// the player: every * 100 + tap * 10 + end), each judged against its source.
bool judgeCopies(const std::string& file, const std::map<std::string, int>& levelIndex,
                 const std::vector<std::string>& names, const std::vector<KeyChanges>& shipped) {
    std::vector<Run> unused[2], copies;
    if (!readRuns(file, levelIndex, unused[0], unused[1], &copies) || copies.empty()) {
        fprintf(stderr, "no copies read from %s\n", file.c_str());
        return false;
    }
    std::map<std::pair<int, int>, std::vector<double>> byKind;
    for (const Run& c : copies) {
        const size_t l = static_cast<size_t>(c.level);
        byKind[{c.level, c.player}].push_back(
            CopyOdds::judge(shipped[l], c.changes, LevelRates::named(names[l])).evidence);
    }
    printf("  %-28s %5s %4s %5s %8s %8s %8s %5s %9s\n", "run", "every", "tap", "end", "winning", "any", "fastest",
           "alone", "least ev");
    long caught[3] = {0, 0, 0};
    for (const auto& k : byKind) {
        const std::vector<double>& e = k.second;
        const int kind = k.first.second;
        long refused[3];
        for (int w = 0; w < 3; ++w) {
            refused[w] = std::count_if(e.begin(), e.end(), [&](double v) { return v >= neededFor(w); });
            caught[w] += refused[w];
        }
        printf("  %-28s %5d %4s %5s %8zu %8ld %8ld %5ld %9.1f\n", names[static_cast<size_t>(k.first.first)].c_str(),
               kind / 100, kind / 10 % 10 ? "yes" : "no", kind % 10 ? "chg" : "kept", e.size(), refused[0],
               refused[1], refused[2], *std::min_element(e.begin(), e.end()));
    }
    printf("edits that win: %zu, refused: %ld with 10,000 held runs compared (%ld when the source is the "
           "fastest), %ld with the source alone\n",
           copies.size(), caught[0], caught[1], caught[2]);
    return true;
}

// Each level's rates as the rule weighs them: the upper end of a 99.9 %
// interval of the tuning set's rate, its spread measured over the runs (a
// level's intervals are not independent draws: each run takes part in every
// pair of its level), times the length's margin, never below the floor. The
// margin is what that interval cannot see (players differ in kind, so a
// sample of them can differ by more than its spread says): for each length,
// the most by which one half of the tuning set's players exceeded the other
// half's bound on any level (at least 1), a quarter again, as two halves
// share their tuning set's draw and a new set of players does not. A length of too few intervals on a
// level takes the highest of the levels that have enough (or, where none has,
// the same bound on all levels together).
constexpr double RATE_FLOOR = 0.02;  // no agreement weighs more than ln(0.96 / 0.02), 3.9 nats
constexpr long ENOUGH_INTERVALS = 300;
// A rate is read from enough intervals of enough held runs: the spread over
// runs says little from a few.
bool enough(const Counts& c, long intervals) { return c.steps >= intervals && c.runs >= 10; }
double upperOf(const Counts& c, bool exact) {
    return exact ? upperOverRuns(c.exact, c.steps, c.exact2, c.exactN, c.n2, c.runs)
                 : upperOverRuns(c.byOne, c.steps, c.byOne2, c.byOneN, c.n2, c.runs);
}
double tableRate(const Counts& c, bool exact, double margin) {
    return std::min(0.95, std::max(RATE_FLOOR, margin * upperOf(c, exact)));
}

// Each length's margin from the two halves' rates by level.
std::vector<double> halvesMargins(const std::map<std::pair<int, int>, Counts>& a,
                                  const std::map<std::pair<int, int>, Counts>& b) {
    const std::vector<int>& limits = LevelRates::bucketLimits();
    std::vector<double> out(limits.size(), 1.0);
    const double again = 1.25;
    for (const auto& x : a) {
        const auto y = b.find(x.first);
        // Halves of small cells differ by chance, which their bounds already
        // allow for: the margin is read where both halves have many intervals.
        if (y == b.end() || !enough(x.second, 1000) || !enough(y->second, 1000)) continue;
        double& m = out[LevelRates::bucketOf(x.first.second)];
        for (bool exact : {true, false})
            for (int side = 0; side < 2; ++side) {
                const Counts& bounded = side ? y->second : x.second;
                const Counts& seen = side ? x.second : y->second;
                const double rate = static_cast<double>(exact ? seen.exact : seen.byOne) / static_cast<double>(seen.steps);
                const double bound = upperOf(bounded, exact);
                if (bound > 0) m = std::max(m, rate / bound);
            }
    }
    for (double& m : out) m *= again;
    return out;
}
struct LevelTable {
    double exact[MeasuredLevelRates::BUCKETS];
    double byOne[MeasuredLevelRates::BUCKETS];
};
std::vector<LevelTable> levelTables(const std::map<int, Counts>& pooled,
                                    const std::map<std::pair<int, int>, Counts>& byGroup, size_t levels,
                                    const std::vector<double>& margins) {
    const std::vector<int>& limits = LevelRates::bucketLimits();
    std::vector<LevelTable> out(levels);
    for (size_t b = 0; b < limits.size(); ++b) {
        double highest[2] = {-1, -1};
        // A plan's players too few at a length to measure it still set a
        // floor, their own bound: neither the level's other kinds nor the
        // highest of other levels say how often players of one plan agree
        // there (Gosu/Narrow Way's shared opening: 0.80 exact at 2 ticks in
        // the check set, where its table gave 0.44).
        std::vector<double> few(2 * levels, -1);
        for (size_t l = 0; l < levels; ++l) {
            out[l].exact[b] = out[l].byOne[b] = -1;
            for (int kind = 0; kind < PAIR_KINDS; ++kind) {
                const auto it = byGroup.find({groupOf(static_cast<int>(l), kind), limits[b]});
                if (it == byGroup.end()) continue;
                const bool measured = enough(it->second, ENOUGH_INTERVALS);
                if (!measured && (kind < 2 || it->second.runs < 2)) continue;
                double& exact = measured ? out[l].exact[b] : few[2 * l];
                double& byOne = measured ? out[l].byOne[b] : few[2 * l + 1];
                exact = std::max(exact, tableRate(it->second, true, margins[b]));
                byOne = std::max(byOne, tableRate(it->second, false, margins[b]));
            }
            highest[0] = std::max(highest[0], out[l].exact[b]);
            highest[1] = std::max(highest[1], out[l].byOne[b]);
        }
        if (highest[0] < 0) {
            const auto it = pooled.find(limits[b]);
            const Counts c = it == pooled.end() ? Counts() : it->second;
            highest[0] = tableRate(c, true, margins[b]);
            highest[1] = tableRate(c, false, margins[b]);
        }
        for (size_t l = 0; l < levels; ++l) {
            LevelTable& t = out[l];
            t.exact[b] = std::max(t.exact[b] < 0 ? highest[0] : t.exact[b], few[2 * l]);
            t.byOne[b] = std::max(t.byOne[b] < 0 ? highest[1] : t.byOne[b], few[2 * l + 1]);
        }
    }
    return out;
}

bool writeRatesSource(const std::string& file, const std::vector<LevelTable>& tables,
                      const std::vector<std::string>& names, const std::vector<std::string>& contents) {
    FILE* f = fopen(file.c_str(), "w");
    if (!f) return false;
    fprintf(f, "// Written by bench/copyodds_bench --write-rates; measured again, not edited.\n"
               "#include \"measuredrates.h\"\n\nconst MeasuredLevelRates MEASURED_LEVEL_RATES[] = {\n");
    for (size_t l = 0; l < tables.size(); ++l) {
        fprintf(f, "    {\"%s\",\n     \"%s\",\n     {", names[l].c_str(), contents[l].c_str());
        for (size_t b = 0; b < MeasuredLevelRates::BUCKETS; ++b) fprintf(f, "%s%.4f", b ? ", " : "", tables[l].exact[b]);
        fprintf(f, "},\n     {");
        for (size_t b = 0; b < MeasuredLevelRates::BUCKETS; ++b) fprintf(f, "%s%.4f", b ? ", " : "", tables[l].byOne[b]);
        fprintf(f, "}},\n");
    }
    fprintf(f, "};\nconst size_t MEASURED_LEVEL_RATES_COUNT = sizeof MEASURED_LEVEL_RATES / sizeof MEASURED_LEVEL_RATES[0];\n");
    return fclose(f) == 0;
}

// The check set against the rule's tables (compiled in): each level and
// length of enough intervals whose rate is above its table, and those whose
// 99.9 % interval lies wholly above it.
void compareWithTables(const std::map<std::pair<int, int>, Counts>& byGroup, const std::vector<std::string>& names) {
    int cells = 0, above = 0, clearlyAbove = 0;
    for (const auto& l : byGroup) {
        const Counts& c = l.second;
        if (!enough(c, ENOUGH_INTERVALS)) continue;
        ++cells;
        const std::string& name = names[static_cast<size_t>(levelOfGroup(l.first.first))];
        const CopyOdds::Rate& t = LevelRates::named(name).rateOf(l.first.second);
        const double exact = static_cast<double>(c.exact) / static_cast<double>(c.steps);
        const double byOne = static_cast<double>(c.byOne) / static_cast<double>(c.steps);
        if (exact > t.exact || byOne > t.byOne) {
            ++above;
            const bool clearly = lower(c.exact, c.steps) > t.exact || lower(c.byOne, c.steps) > t.byOne;
            clearlyAbove += clearly;
            printf("  %s, %s, up to %d ticks: %ld intervals, exact %.4f (table %.4f), by one %.4f (table %.4f)%s\n",
                   name.c_str(), kindName(l.first.first % PAIR_KINDS).c_str(), l.first.second, c.steps, exact, t.exact, byOne,
                   t.byOne, clearly ? "  CLEARLY ABOVE" : "");
        }
    }
    printf("check set against the levels' tables: %d levels and lengths of %ld intervals or more, %d above their "
           "table, %d clearly (99.9 %%)\n", cells, ENOUGH_INTERVALS, above, clearlyAbove);
}

}  // namespace

int main(int argc, char** argv) {
    int attempts = 25, workers = 4, players = 1000, recordings = 400, imitators = 0;
    // Players of the plan on the longer levels: wins a model, level and set;
    // most tries; the shipped run's least changes.
    int planWins = 150, planTries = 3000, planChanges = 26;
    // 0: the service test's seeds; another: a search whose recordings played
    // no part in choosing the copy models.
    unsigned searchSeed = 0;
    unsigned seed = levelrun::kShapingSeed, checkSeed = 50001;
    std::vector<std::string> only, derivedLevels;
    std::string writeCheck, runsFile, writeRates, writeCopies, copiesFile, closePairs;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--attempts") && i + 1 < argc) {
            attempts = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--seed") && i + 1 < argc) {
            seed = static_cast<unsigned>(atol(argv[++i]));
        } else if (!strcmp(argv[i], "--check-seed") && i + 1 < argc) {
            checkSeed = static_cast<unsigned>(atol(argv[++i]));
        } else if (!strcmp(argv[i], "--players") && i + 1 < argc) {
            players = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--workers") && i + 1 < argc) {
            workers = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--recordings") && i + 1 < argc) {
            recordings = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--levels") && i + 1 < argc) {
            only = splitList(argv[++i]);
        } else if (!strcmp(argv[i], "--derived-levels") && i + 1 < argc) {
            derivedLevels = splitList(argv[++i]);
        } else if (!strcmp(argv[i], "--runs") && i + 1 < argc) {
            runsFile = argv[++i];
        } else if (!strcmp(argv[i], "--search-seed") && i + 1 < argc) {
            searchSeed = static_cast<unsigned>(atol(argv[++i]));
        } else if (!strcmp(argv[i], "--plan-players") && i + 1 < argc) {
            planWins = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--plan-tries") && i + 1 < argc) {
            planTries = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--spreads") && i + 1 < argc) {
            const std::vector<std::string> s = splitList(argv[++i]);
            for (size_t k = 0; k < 2 && k < s.size(); ++k) planSpreads[k] = atof(s[k].c_str());
        } else if (!strcmp(argv[i], "--write-close-pairs") && i + 1 < argc) {
            closePairs = argv[++i];
        } else if (!strcmp(argv[i], "--plan-changes") && i + 1 < argc) {
            planChanges = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--imitators") && i + 1 < argc) {
            imitators = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--write-rates") && i + 1 < argc) {
            writeRates = argv[++i];
        } else if (!strcmp(argv[i], "--write-copies") && i + 1 < argc) {
            writeCopies = argv[++i];
        } else if (!strcmp(argv[i], "--copies") && i + 1 < argc) {
            copiesFile = argv[++i];
        } else if (!strcmp(argv[i], "--write-check") && i + 1 < argc) {
            writeCheck = argv[++i];
        } else {
            fprintf(stderr,
                    "usage: copyodds_bench [--attempts N] [--seed S] [--check-seed S] [--players N] [--workers W]\n"
                    "                      [--levels A,B,...] [--recordings N] [--write-check FILE] [--runs FILE]\n"
                    "                      [--derived-levels A,B,...] [--write-rates FILE] [--imitators N] [--search-seed S]\n"
                    "                      [--write-copies FILE] [--copies FILE]\n"
                    "                      [--plan-players N] [--plan-tries N] [--plan-changes N] [--spreads A,B]\n"
                    "                      [--write-close-pairs FILE]\n");
            return 1;
        }
    }
    char dir[] = "/tmp/vw-copyodds-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    ShippedLevels shippedLevels;
    if (!loadShippedLevels(dir, shippedLevels, only)) return 1;
    const std::vector<levelrun::Source*>& levels = shippedLevels.levels;
    std::vector<std::string> names;
    // The shipped runs as the rule reads them, and as their keys change (the
    // plan simulated players follow); a copier's search edits those of 38 key
    // changes or more.
    std::vector<KeyChanges> shipped, plans;
    std::vector<int> shippedTicks, limits;
    std::vector<std::vector<uint8_t>> ownKeys;
    for (const levelrun::Source* s : levels) {
        names.push_back(s->id());
        bool won = false;
        KeyChanges read;
        const std::vector<uint8_t> keys =
            keysUpToWin(s->level, levelrun::runKeys(shippedLevels.runs.at(s->id())), won, read);
        shipped.push_back(read);
        plans.push_back(KeyChanges::ofKeys(keys));
        ownKeys.push_back(keys);
        shippedTicks.push_back(static_cast<int>(keys.size()));
        levelrun::Measure m;
        m.wins = won;
        m.seconds = static_cast<float>(keys.size()) * GAME_TICK;
        limits.push_back(levelrun::playerTickLimit(m));
    }

    std::map<std::string, int> levelIndex;
    for (size_t l = 0; l < names.size(); ++l) levelIndex[names[l]] = static_cast<int>(l);
    if (!copiesFile.empty()) return judgeCopies(copiesFile, levelIndex, names, shipped) ? 0 : 1;

    // The honest sets: attempts of two sets of seeds, wins and losses alike
    // (a loss's presses are a player's too), the shipped run in the tuning set.
    std::vector<Run> tuning, check;
    const bool loaded = !runsFile.empty() && readRuns(runsFile, levelIndex, tuning, check);
    if (loaded) printf("honest sets read from %s: %zu and %zu runs\n", runsFile.c_str(), tuning.size(), check.size());
    for (int set = 0; set < 2 && !loaded; ++set) {
        const unsigned first = set == 0 ? seed : checkSeed;
        std::vector<Attempt> slots(levels.size() * static_cast<size_t>(attempts));
        std::vector<std::unique_ptr<levelrun::Waypoints>> waypoints(levels.size());
        const auto t0 = Clock::now();
        fflush(stdout);
        levelrun::parallelFor(
            static_cast<int>(slots.size()), workers, sizeof(Attempt), slots.data(), [&](int job, void* slot) {
                const size_t l = static_cast<size_t>(job / attempts);
                const unsigned s = first + static_cast<unsigned>(job % attempts);
                if (!waypoints[l]) waypoints[l].reset(new levelrun::Waypoints(levels[l]->level));
                levelrun::LookaheadPlanner planner(*waypoints[l], s);
                std::vector<uint8_t> keys;
                const levelrun::ReactionResult r =
                    levelrun::playReactionLimited(levels[l]->level, planner, s, limits[l], &keys);
                Attempt* a = static_cast<Attempt*>(slot);
                a->won = r.playState == Player::WON;
                a->changes = 0;
                const KeyChanges k = actedChanges(levels[l]->level, keys);
                for (const KeyChanges::Change& c : k.list()) {
                    if (a->changes == kMaxChanges) break;
                    a->tick[a->changes] = c.tick;
                    a->keys[a->changes++] = c.keys;
                }
            });
        std::vector<Run>& out = set == 0 ? tuning : check;
        int wins = 0;
        for (size_t job = 0; job < slots.size(); ++job) {
            Run r;
            r.level = static_cast<int>(job / static_cast<size_t>(attempts));
            r.player = 1 + static_cast<int>(job % static_cast<size_t>(attempts));
            std::vector<uint8_t> keys;
            for (int c = 0; c < slots[job].changes; ++c) r.changes.addTick(slots[job].tick[c], slots[job].keys[c]);
            wins += slots[job].won;
            out.push_back(std::move(r));
        }
        printf("attempts of seeds %u..: %zu on %zu levels, %d wins, played in %.0f s on %d workers\n", first,
               slots.size(), levels.size(), wins, std::chrono::duration<double>(Clock::now() - t0).count(),
               workers);
    }
    if (!loaded)
        for (size_t l = 0; l < levels.size(); ++l) tuning.push_back({static_cast<int>(l), 0, shipped[l]});

    // Simulated players of each tutorial's plan: half of them in each set.
    std::mt19937 rng(12345);
    int simulated = 0, simulatedWins = 0;
    for (size_t l = 0; l < levels.size() && !loaded; ++l) {
        if (names[l].rfind("Tutorials/", 0) != 0) continue;
        for (int p = 0; p < players; ++p) {
            bool won = false;
            KeyChanges read;
            keysUpToWin(levels[l]->level, reactingTo(plans[l], shippedTicks[l], rng), won, read);
            ++simulated;
            if (!won) continue;  // a player who misses plays again: his win counts
            ++simulatedWins;
            (p % 2 ? check : tuning).push_back({static_cast<int>(l), 1000 + p, read});
        }
    }
    if (!loaded)
        printf("simulated tutorial players: %d, %d of them winning (each an account of its own)\n", simulated,
               simulatedWins);
    if (!loaded && planWins > 0) {
        const unsigned setSeeds[2] = {seed, checkSeed};
        std::vector<Run> out[2];
        playPlanModels(levels, names, plans, shippedTicks, shipped, planChanges, planWins, planTries, setSeeds, workers,
                       out);
        for (Run& r : out[0]) tuning.push_back(std::move(r));
        for (Run& r : out[1]) check.push_back(std::move(r));
    }
    if (!loaded && !runsFile.empty()) {
        std::ofstream out(runsFile);
        for (int set = 0; set < 2; ++set) writeRuns(out, set == 0 ? "T" : "C", set == 0 ? tuning : check, names);
    }

    std::map<int, Counts> tuneRates, checkRates;
    std::map<std::pair<int, int>, Counts> tuneLevels, checkLevels, tuneGroups, checkGroups;
    PairFigures tuneFig, checkFig;
    const auto j0 = Clock::now();
    std::vector<PairFigures> tuneKinds, checkKinds;
    measurePairs(tuning, names, tuneRates, tuneLevels, tuneGroups, tuneFig, workers, &tuneKinds);
    const double judgeSeconds = std::chrono::duration<double>(Clock::now() - j0).count();
    measurePairs(check, names, checkRates, checkLevels, checkGroups, checkFig, workers, &checkKinds);
    printRates("tuning set", tuneRates, tuneLevels, names);
    printRates("check set", checkRates, checkLevels, names);
    compareWithTables(checkGroups, names);
    if (!writeRates.empty()) {
        std::vector<std::string> contents;
        for (const levelrun::Source* s : levels) contents.push_back(LevelRates::contentOf(s->level));
        // The tuning set's runs of each level dealt into two halves.
        std::vector<Run> halves[2];
        std::map<int, int> dealt;
        for (const Run& r : tuning) halves[dealt[r.level]++ % 2].push_back(r);
        std::map<int, Counts> halfRates[2];
        std::map<std::pair<int, int>, Counts> halfLevels[2], halfGroups[2];
        PairFigures unused;
        for (int h = 0; h < 2; ++h) measurePairs(halves[h], names, halfRates[h], halfLevels[h], halfGroups[h], unused, workers);
        const std::vector<double> margins = halvesMargins(halfGroups[0], halfGroups[1]);
        printf("margins by length (the most one half of the tuning set's players exceeded the other's bound):");
        for (double m : margins) printf(" %.2f", m);
        printf("\n");
        if (!writeRatesSource(writeRates, levelTables(tuneRates, tuneGroups, levels.size(), margins), names, contents)) {
            fprintf(stderr, "cannot write %s\n", writeRates.c_str());
            return 1;
        }
        printf("levels' rates written to %s\n", writeRates.c_str());
    }
    printPairs("tuning set", tuneFig);
    printPairs("check set", checkFig);
    printKinds("tuning set", tuneKinds);
    printKinds("check set", checkKinds);
    if (!closePairs.empty()) {
        if (!writeClosePairs(closePairs, checkKinds, levels, names, plans, shippedTicks, checkSeed)) {
            fprintf(stderr, "cannot write %s\n", closePairs.c_str());
            return 1;
        }
        printf("each plan model's closest pair of the check set written to %s\n", closePairs.c_str());
    }
    printf("judging took %.1f us a pair (tuning set)\n",
           1e6 * judgeSeconds / static_cast<double>(std::max(tuneFig.pairs, 1L)));
    printf("evidence needed: %.2f nats against 1 held run, %.2f against the fastest of 10,000, %.2f against any of "
           "10,000\n",
           CopyOdds::needed(1), CopyOdds::needed(10000, 1), CopyOdds::needed(10000));

    // Exact copies: the evidence of each shipped run judged against itself.
    int nobodys = 0;
    for (size_t l = 0; l < levels.size(); ++l) {
        const CopyOdds::Judgement j = CopyOdds::judge(shipped[l], shipped[l], LevelRates::named(names[l]));
        if (!CopyOdds::isCopy(j, 1)) ++nobodys;
        printf("  exact copy of %-28s %4d changes: evidence %7.2f%s\n", names[l].c_str(), shipped[l].size(),
               j.evidence, CopyOdds::isCopy(j, 10000) ? "" : (CopyOdds::isCopy(j, 1) ? "  (refused at 1 held, not 10,000)" : "  nobody's"));
    }
    printf("shipped runs whose exact copy is not refused even against one held run: %d of %zu\n", nobodys,
           levels.size());

    // Imitators on the other levels: players of the shipped run's plan with a
    // human's timing, as on the tutorials. Such a player rarely wins a long
    // level; one who does must not be taken for a copier of the shipped run
    // (nor of another imitator), whatever the level's runner-measured rates.
    if (imitators > 0) {
        std::mt19937 imitate(777);
        int tried = 0, won = 0, refused = 0;
        double most = 0;
        std::string mostWhat = "-";
        for (size_t l = 0; l < levels.size(); ++l) {
            if (names[l].rfind("Tutorials/", 0) == 0) continue;
            std::vector<KeyChanges> winners;
            for (int p = 0; p < imitators; ++p) {
                bool w = false;
                KeyChanges read;
                keysUpToWin(levels[l]->level, reactingTo(plans[l], shippedTicks[l], imitate), w, read);
                ++tried;
                if (w) winners.push_back(read);
            }
            won += static_cast<int>(winners.size());
            const LevelRates& rates = LevelRates::named(names[l]);
            for (size_t i = 0; i < winners.size(); ++i) {
                std::vector<const KeyChanges*> held = {&shipped[l]};
                for (size_t k = 0; k < i; ++k) held.push_back(&winners[k]);
                for (const KeyChanges* h : held) {
                    const CopyOdds::Judgement j = CopyOdds::judge(*h, winners[i], rates);
                    refused += CopyOdds::isCopy(j, held.size(), 1);
                    if (j.evidence > most) {
                        most = j.evidence;
                        mostWhat = names[l] + ", " + std::to_string(winners[i].size()) + " changes";
                    }
                }
            }
        }
        printf("imitators of the shipped runs on the other levels: %d played, %d won, %d judgements refused; "
               "most evidence %.2f nats (%s)\n", tried, won, refused, most, mostWhat.c_str());
    }

    if (!writeCheck.empty()) {
        std::ofstream out(writeCheck);
        writeRuns(out, "C", check, names);
        printf("check set written to %s\n", writeCheck.c_str());
    }

    // A copier's search on the long shipped runs, one job a run and kind of
    // edit; each search seeded as the service test seeds it (derivedruns_test).
    struct Search {
        int level, every, tap, end;
        int tried, winning, caught, caughtFastest, caughtByOne, firstWin;
        double least;
        int fastestListed;  // ticks more than the owner's run, of the fastest edit not refused
    };
    std::vector<Search> searches;
    for (size_t l = 0; l < levels.size(); ++l)
        if (std::inner_product(ownKeys[l].begin() + 1, ownKeys[l].end(), ownKeys[l].begin(), static_cast<int>(ownKeys[l][0] != 0),
                               std::plus<int>(), std::not_equal_to<uint8_t>()) >= 38 &&
            (derivedLevels.empty() || std::count(derivedLevels.begin(), derivedLevels.end(), names[l])))
            for (int every = 2; every <= 5; ++every)
                for (int tap = 0; tap < 2; ++tap)
                    for (int end = 0; end < 2; ++end)
                        searches.push_back({static_cast<int>(l), every, tap, end, 0, 0, 0, 0, 0, -1, 1e9, INT_MAX});
    // Each job's winning edits go to a file of its own (the jobs run in
    // worker processes), gathered into --write-copies at the end.
    auto jobCopies = [&](size_t job) { return writeCopies + "." + std::to_string(job); };
    const auto s0 = Clock::now();
    fflush(stdout);
    levelrun::parallelFor(static_cast<int>(searches.size()), workers, sizeof(Search), searches.data(),
                          [&](int job, void* slot) {
                              Search& r = *static_cast<Search*>(slot);
                              r = searches[static_cast<size_t>(job)];
                              const size_t l = static_cast<size_t>(r.level);
                              levelrun::CopierEdit k;
                              k.every = r.every;
                              k.tap = r.tap != 0;
                              k.endChanged = r.end != 0;
                              std::mt19937 search(
                                  static_cast<unsigned>(searchSeed + 100 * r.every + 10 * r.tap + r.end));
                              std::vector<Run> winners;
                              for (; r.tried < recordings && r.winning < 20; ++r.tried) {
                                  bool won = false;
                                  KeyChanges read;
                                  const std::vector<uint8_t> keys = keysUpToWin(
                                      levels[l]->level, levelrun::copierEdited(ownKeys[l], k, search), won, read);
                                  if (!won) continue;
                                  if (r.firstWin < 0) r.firstWin = r.tried;
                                  ++r.winning;
                                  winners.push_back({r.level, 100 * r.every + 10 * r.tap + r.end, read});
                                  const CopyOdds::Judgement j =
                                      CopyOdds::judge(shipped[l], read, LevelRates::named(names[l]));
                                  r.least = std::min(r.least, j.evidence);
                                  const bool caught = CopyOdds::isCopy(j, 10000);
                                  r.caught += caught;
                                  r.caughtFastest += CopyOdds::isCopy(j, 10000, 1);
                                  r.caughtByOne += CopyOdds::isCopy(j, 1);
                                  if (!caught)
                                      r.fastestListed = std::min(r.fastestListed,
                                                                 static_cast<int>(keys.size()) - shippedTicks[l]);
                              }
                              if (!writeCopies.empty()) {
                                  std::ofstream out(jobCopies(static_cast<size_t>(job)));
                                  writeRuns(out, "D", winners, names);
                              }
                          });
    printf("a copier's search, up to %d recordings an edit kind and run, the first 20 winning ones judged\n"
           "(caught: refused with 10,000 held runs compared, its source of any rank; fastest: its source the\n"
           "fastest of them; by 1: with the source alone), %.0f s on %d workers\n",
           recordings, std::chrono::duration<double>(Clock::now() - s0).count(), workers);
    printf("  %-28s %7s %5s %4s %5s %10s %9s %8s %8s %8s %5s %9s %14s\n", "run", "changes", "every", "tap", "end",
           "recordings", "first win", "winning", "caught", "fastest", "by 1", "least ev", "listed slower");
    int winning = 0, caught = 0, caughtFastest = 0, caughtByOne = 0, noneWon = 0;
    for (const Search& r : searches) {
        const size_t l = static_cast<size_t>(r.level);
        char slower[32] = "-";
        if (r.fastestListed != INT_MAX)
            snprintf(slower, sizeof slower, "%+.0f ms", 1000.0 * GAME_TICK * r.fastestListed);
        if (r.winning == 0) {  // shown together below
            ++noneWon;
            continue;
        }
        printf("  %-28s %7d %5d %4s %5s %10d %9d %8d %8d %8d %5d %9.1f %14s\n", names[l].c_str(), shipped[l].size(),
               r.every, r.tap ? "yes" : "no", r.end ? "chg" : "kept", r.tried, r.firstWin, r.winning, r.caught,
               r.caughtFastest, r.caughtByOne, r.winning ? r.least : 0.0, slower);
        winning += r.winning;
        caught += r.caught;
        caughtFastest += r.caughtFastest;
        caughtByOne += r.caughtByOne;
    }
    printf("  (and %d searches of a run and kind in which no recording won)\n", noneWon);
    printf("edits that win: %d, refused: %d with 10,000 held runs compared (%d when the source is the fastest), %d "
           "with the source alone\n",
           winning, caught, caughtFastest, caughtByOne);
    if (!writeCopies.empty()) {
        std::ofstream out(writeCopies);
        for (size_t job = 0; job < searches.size(); ++job) {
            std::ifstream in(jobCopies(job));
            if (in.peek() != std::ifstream::traits_type::eof()) out << in.rdbuf();  // an empty one would fail `out`
            in.close();
            std::remove(jobCopies(job).c_str());
        }
        printf("winning edits written to %s\n", writeCopies.c_str());
    }
    return 0;
}
