// LIBS: vw_server vw_levelrun
// Honest winners of timing models the rates were not measured on, judged as
// the server judges them: on each level whose shipped run has --min-changes
// key changes or more (as the ship acts on them), players of the shipped
// run's plan, each an account of his own, only his win kept (winning selects
// timing), every model's winners of a level uploaded together in the order
// they won after the shipped run, each judged by the store's judge
// (CopyJudgeOfUpload) against every run held before him; and every ordered
// pair alone (one held, one uploaded), screened by the rule's own bound.
//
// Models (each player's timing drawn from the seed, level, model and his
// number; every press rounded to the tick, at least a tick after the one
// before):
//   floor     a delay of his own (0 to 6 ticks), a Gaussian of --spread ticks around it
//   drift     a delay that drifts: a random walk of 0.3 tick a change, spread 1
//   tempo     his clock off by 2 to 5 ticks a thousand either way, a delay, spread 1
//   replay    a route learned from the owner's replay: each press 2 to 6 ticks late
//   lognormal each press a reaction late, lognormal (median 4 ticks, sigma 0.35)
//   guide     one of three guides' routes (each a floor player) followed by many,
//             a delay of his own and spread 1 around the guide's ticks
//   pauses    a delay of his own and spread 1, drawn again (0 to 10) at 1 to 3 changes
//   closed    a player who watches his ship (ClosedLoopPlayer): each change pressed a
//             reaction after his ship comes closest to where the plan's ship was that
//             reaction before it; his reaction lognormal or gamma, a mean of 3 to 8
//             ticks and a spread (sd) of 1 to 2; changes too soon after the last, or
//             with the ship at rest, counted from his last press give or take that
//
//   honestwinners_bench [--seconds S] [--workers W] [--levels A,B,...] [--min-changes N]
//                       [--wins N] [--tries N] [--spread X] [--seed S] [--models a,b,...]
//                       [--sample-pairs N] [--close-nats X] [--give-up N]
//
// --seconds bounds the play (six tenths of it, 300 s by default; the judging
// takes what it takes), --wins the winners of a level and model (1000),
// --tries their tries (0: no bound), --give-up the tries of a level and model
// without a win before it is given up (100: on the levels of 52 changes or
// more, where no model wins, the first minutes of two processors go to
// them). --min-changes is 20 (Noob/Wide Cavern's 23 included). A pair alone
// whose bound is below what is needed is not refused; pairs whose bound
// reaches --close-nats (8) and one in every n*n / --sample-pairs (200,000 a
// level) are judged whole.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "bench_acted.h"
#include "bench_judge.h"
#include "bench_reaction.h"
#include "bench_shipped.h"
#include "closedloopplayer.h"
#include "copyjudge.h"
#include "copyodds.h"
#include "game.h"
#include "keychanges.h"
#include "levelrates.h"
#include "levelrun.h"
#include "measuredrates.h"
#include "parallel.h"
#include "player.h"
#include "timingfloor.h"

namespace {

using Clock = std::chrono::steady_clock;

enum Model { FLOOR, DRIFT, TEMPO, REPLAY, LOGNORMAL, GUIDE, PAUSES, CLOSED, MODELS };
const char* const MODEL_NAMES[MODELS] = {"floor",     "drift", "tempo",  "replay",
                                         "lognormal", "guide", "pauses", "closed"};
double floorSpread = 1;

// The plan's changes at the ticks a player of `model` presses them.
std::vector<KeyChanges::Change> timed(const KeyChanges& plan, int model, unsigned seed, unsigned level,
                                      int number) {
    std::seed_seq seq{seed, level, static_cast<unsigned>(model), static_cast<unsigned>(number)};
    std::mt19937 rng(seq);
    std::normal_distribution<double> unit(0.0, 1.0);
    std::vector<KeyChanges::Change> c = plan.list();
    if (model == GUIDE) {
        // The guide's route: a floor player of his own, one of three a level.
        std::vector<KeyChanges::Change> guide = timed(plan, FLOOR, seed ^ 0x9e3779b9u, level, number % 3);
        KeyChanges route;
        for (const KeyChanges::Change& g : guide) route.addTick(g.tick, g.keys);
        c = route.list();
    }
    int delay = std::uniform_int_distribution<int>(0, 6)(rng);
    double drift = 0;
    const double tempo = (std::uniform_int_distribution<int>(0, 1)(rng) ? 1 : -1) *
                         std::uniform_int_distribution<int>(2, 5)(rng) / 1000.0;
    std::vector<size_t> redraws;
    if (model == PAUSES)
        for (int k = std::uniform_int_distribution<int>(1, 3)(rng); k > 0; --k)
            redraws.push_back(std::uniform_int_distribution<size_t>(0, c.size() - 1)(rng));
    std::lognormal_distribution<double> reaction(std::log(4.0), 0.35);
    int last = -1;
    for (size_t i = 0; i < c.size(); ++i) {
        double tick = c[i].tick;
        switch (model) {
            case FLOOR:
                tick += delay + floorSpread * unit(rng);
                break;
            case DRIFT:
                drift += 0.3 * unit(rng);
                tick += delay + drift + unit(rng);
                break;
            case TEMPO:
                tick = tick * (1 + tempo) + delay + unit(rng);
                break;
            case REPLAY:
                tick += std::uniform_int_distribution<int>(2, 6)(rng);
                break;
            case LOGNORMAL:
                tick += reaction(rng);
                break;
            case GUIDE:
                tick += delay + unit(rng);
                break;
            case PAUSES:
                if (std::count(redraws.begin(), redraws.end(), i))
                    delay = std::uniform_int_distribution<int>(0, 10)(rng);
                tick += delay + unit(rng);
                break;
            default:
                break;
        }
        c[i].tick = std::max(static_cast<int>(std::lround(tick)), last + 1);
        last = c[i].tick;
    }
    return c;
}

// A closed-loop player's reaction: a mean of 3 to 8 ticks, a spread of 1 to
// 2 (sd), lognormal or gamma.
levelrun::ClosedLoopReaction closedReaction(unsigned seed, unsigned level, int number) {
    std::seed_seq seq{seed, level, static_cast<unsigned>(CLOSED), static_cast<unsigned>(number)};
    std::mt19937 rng(seq);
    levelrun::ClosedLoopReaction r;
    r.mean = std::uniform_real_distribution<double>(3, 8)(rng);
    r.sd = std::uniform_real_distribution<double>(1, 2)(rng);
    r.gamma = std::uniform_int_distribution<int>(0, 1)(rng) == 1;
    return r;
}

constexpr int kMaxChanges = 1024;
struct Try {
    int won = 0, changes = 0, timedTicks = 0;
    int32_t tick[kMaxChanges];
    uint8_t keys[kMaxChanges];
};

struct Winner {
    KeyChanges changes;
    int timedTicks = 0;
};

constexpr size_t BUCKETS = MeasuredLevelRates::BUCKETS;
// The intervals that correspond (CopyOdds::correspondingSteps) of a held run
// and an upload, by the held interval's length: how many, how many agree
// exactly and by one tick.
struct Agreement {
    long steps[BUCKETS] = {0}, exact[BUCKETS] = {0}, byOne[BUCKETS] = {0};
    void add(const KeyChanges& held, const KeyChanges& upload) {
        for (const CopyOdds::Step& s : CopyOdds::correspondingSteps(held, upload)) {
            const size_t b = LevelRates::bucketOf(s.heldTicks);
            const int off = std::abs(s.uploadTicks - s.heldTicks);
            ++steps[b];
            exact[b] += off == 0;
            byOne[b] += off == 1;
        }
    }
    void add(const Agreement& o) {
        for (size_t b = 0; b < BUCKETS; ++b) {
            steps[b] += o.steps[b];
            exact[b] += o.exact[b];
            byOne[b] += o.byOne[b];
        }
    }
};

// One winner's verdicts, as a worker hands them back (a fixed size).
struct Judged {
    int refused = 0;                  // by the store's judge, in upload order
    double most = 0, mostNeeded = 0;  // the pair nearest its bound in upload order, of those judged
    long pairs = 0, pairsRefused = 0, screened = 0, judgedWhole = 0;
    double mostPair = 0;
    Agreement agreement;
};

// Whether the ordered pair (held, upload) is in the sample: one in `every`,
// the same whatever the order of the jobs.
bool sampled(unsigned level, size_t held, size_t upload, long every) {
    unsigned h = level ^ 0x85ebca6bu;
    h = (h ^ static_cast<unsigned>(held)) * 0x9e3779b1u;
    h = (h ^ static_cast<unsigned>(upload)) * 0xc2b2ae35u;
    h ^= h >> 15;
    return every <= 1 || h % static_cast<unsigned>(every) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 300, closeNats = 8;
    int workers = 2, minChanges = 20, wins = 1000, tries = 0, giveUp = 100;
    long samplePairs = 200000;
    unsigned seed = 81;
    std::vector<std::string> only, models;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = atof(argv[++i]);
        } else if (!strcmp(argv[i], "--workers") && i + 1 < argc) {
            workers = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--levels") && i + 1 < argc) {
            only = splitList(argv[++i]);
        } else if (!strcmp(argv[i], "--min-changes") && i + 1 < argc) {
            minChanges = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--wins") && i + 1 < argc) {
            wins = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--tries") && i + 1 < argc) {
            tries = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--spread") && i + 1 < argc) {
            floorSpread = atof(argv[++i]);
        } else if (!strcmp(argv[i], "--seed") && i + 1 < argc) {
            seed = static_cast<unsigned>(atol(argv[++i]));
        } else if (!strcmp(argv[i], "--models") && i + 1 < argc) {
            models = splitList(argv[++i]);
        } else if (!strcmp(argv[i], "--sample-pairs") && i + 1 < argc) {
            samplePairs = atol(argv[++i]);
        } else if (!strcmp(argv[i], "--give-up") && i + 1 < argc) {
            giveUp = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--close-nats") && i + 1 < argc) {
            closeNats = atof(argv[++i]);
        } else {
            fprintf(stderr,
                    "usage: honestwinners_bench [--seconds S] [--workers W] [--levels A,B,...] "
                    "[--min-changes N]\n"
                    "                           [--wins N] [--tries N] [--spread X] [--seed S] [--models "
                    "a,b,...]\n"
                    "                           [--sample-pairs N] [--close-nats X] [--give-up N]\n");
            return 1;
        }
    }
    FILE* out = figuresStream();
    std::vector<int> played;
    for (int m = 0; m < MODELS; ++m)
        if (models.empty() || std::count(models.begin(), models.end(), MODEL_NAMES[m])) played.push_back(m);
    char dir[] = "/tmp/vw-honestwinners-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    ShippedLevels shipped;
    if (!loadShippedLevels(dir, shipped, only)) return 1;
    struct Level {
        const levelrun::Source* source;
        KeyChanges plan, acted;
        int ticks = 0, timedTicks = 0;
        std::unique_ptr<levelrun::ClosedLoopPlayer> watcher;  // the plan followed by sight
    };
    std::vector<Level> levels;
    for (const levelrun::Source* s : shipped.levels) {
        Level l;
        l.source = s;
        levelrun::RunResult r;
        const std::vector<uint8_t> keys =
            keysToTheEnd(s->level, levelrun::runKeys(shipped.runs.at(s->id())), l.acted, r);
        if (l.acted.size() < minChanges || s->id().rfind("Tutorials/", 0) == 0) continue;
        l.plan = KeyChanges::ofKeys(keys);
        l.ticks = static_cast<int>(keys.size());
        l.timedTicks = r.timedTicks;
        l.watcher =
            std::make_unique<levelrun::ClosedLoopPlayer>(s->level, keysOf(l.plan.list(), l.ticks + 40));
        levels.push_back(std::move(l));
    }
    fprintf(out,
            "honest winners on %zu levels of %d changes or more, %.0f s, %d workers; needed against one held "
            "run %.2f\n",
            levels.size(), minChanges, seconds, workers, CopyOdds::needed(1));
    for (const Level& l : levels)
        fprintf(
            out,
            "  %s: %d of the plan's %zu key changes pressed on sight by a closed-loop player of 5 ticks\n",
            l.source->id().c_str(), l.watcher->placeCued(5), l.plan.list().size());
    // Played in rounds, every level and model that still wins, until the
    // time is spent; a level and model without a win in --give-up tries is
    // given up.
    struct Group {
        size_t level;
        int model;
        int tries = 0;
        std::vector<Winner> winners;
    };
    std::vector<Group> groups;
    for (size_t l = 0; l < levels.size(); ++l)
        for (int m : played) groups.push_back({l, m, 0, {}});
    // Each level's winners in the order they won (group, winner): the order
    // they are uploaded in.
    std::vector<std::vector<std::pair<size_t, size_t>>> wonInOrder(levels.size());
    const auto t0 = Clock::now();
    const auto until = t0 + std::chrono::duration<double>(seconds * 0.6);
    while (Clock::now() < until) {
        std::vector<std::pair<size_t, int>> jobs;
        for (size_t g = 0; g < groups.size(); ++g) {
            const Group& p = groups[g];
            if (static_cast<int>(p.winners.size()) >= wins || (tries > 0 && p.tries >= tries) ||
                (p.tries >= giveUp && p.winners.empty()))
                continue;
            for (int k = 0; k < 40; ++k) jobs.push_back({g, p.tries + k});
        }
        if (jobs.empty()) break;
        std::vector<Try> slots(jobs.size());
        levelrun::parallelFor(
            static_cast<int>(jobs.size()), workers, sizeof(Try), slots.data(), [&](int job, void* slot) {
                Try& t = *new (slot) Try();
                const Group& p = groups[jobs[static_cast<size_t>(job)].first];
                const Level& l = levels[p.level];
                const unsigned levelSeed = nameSeed(l.source->id());
                const int number = jobs[static_cast<size_t>(job)].second;
                levelrun::RunResult r;
                std::vector<uint8_t> acted;
                if (p.model == CLOSED) {
                    r = l.watcher->play(closedReaction(seed, levelSeed, number),
                                        seed ^ levelSeed ^ (static_cast<unsigned>(number) * 2654435761u),
                                        nullptr, &acted);
                } else {
                    const std::vector<uint8_t> keys =
                        keysOf(timed(l.plan, p.model, seed, levelSeed, number), l.ticks + 40);
                    r = levelrun::playKeys(l.source->level, keys, nullptr, &acted);
                }
                const KeyChanges read = KeyChanges::ofKeys(acted);
                t.won = r.playState == Player::WON && read.size() <= kMaxChanges;
                t.timedTicks = r.timedTicks;
                if (!t.won) return;
                for (const KeyChanges::Change& c : read.list()) {
                    t.tick[t.changes] = c.tick;
                    t.keys[t.changes++] = c.keys;
                }
            });
        for (size_t j = 0; j < jobs.size(); ++j) {
            Group& p = groups[jobs[j].first];
            ++p.tries;
            if (!slots[j].won || static_cast<int>(p.winners.size()) >= wins) continue;
            Winner w;
            w.timedTicks = slots[j].timedTicks;
            for (int c = 0; c < slots[j].changes; ++c) w.changes.addTick(slots[j].tick[c], slots[j].keys[c]);
            wonInOrder[p.level].push_back({jobs[j].first, p.winners.size()});
            p.winners.push_back(std::move(w));
        }
    }
    const double played_s = std::chrono::duration<double>(Clock::now() - t0).count();
    for (size_t l = 0; l < levels.size(); ++l)
        if (!wonInOrder[l].empty())
            fprintf(out, "  %s: %zu winners in %.0f s of play; judging\n", levels[l].source->id().c_str(),
                    wonInOrder[l].size(), played_s);
    fflush(out);
    // Judged per level, every model's winners together: each in upload order
    // after the shipped run by the store's judge, against every run held
    // before him; and every ordered pair alone (the shipped run held and
    // each winner uploaded; of two winners, either held). A pair alone is
    // screened by the rule's own bound (CopyOdds::quickBound, no less than
    // its evidence): one whose bound is below what is needed is not refused;
    // one whose bound reaches --close-nats (the closest winners) or the
    // bound's need, and a sample of the rest (--sample-pairs a level, drawn
    // by a hash of the pair), are judged whole, and the sample's intervals
    // measured against the table.
    struct Upload {
        size_t level, group, winner;
        long every;
    };
    std::vector<Upload> uploads;
    std::vector<long> everyOf(levels.size(), 1);
    for (size_t l = 0; l < levels.size(); ++l) {
        const long n = static_cast<long>(wonInOrder[l].size());
        everyOf[l] = std::max(1L, (n * n + samplePairs - 1) / std::max(1L, samplePairs));
        for (const auto& w : wonInOrder[l]) uploads.push_back({l, w.first, w.second, everyOf[l]});
    }
    std::vector<Judged> judged(uploads.size());
    levelrun::parallelFor(
        static_cast<int>(uploads.size()), workers, sizeof(Judged), judged.data(), [&](int job, void* slot) {
            Judged& j = *new (slot) Judged();
            const Upload& u = uploads[static_cast<size_t>(job)];
            const Level& l = levels[u.level];
            const LevelRates& rates = LevelRates::named(l.source->id());
            const std::vector<std::pair<size_t, size_t>>& order = wonInOrder[u.level];
            auto changesOf = [&](size_t k) -> const KeyChanges& {
                return groups[order[k].first].winners[order[k].second].changes;
            };
            auto timeOf = [&](size_t k) {
                return groups[order[k].first].winners[order[k].second].timedTicks;
            };
            size_t me = 0;
            while (order[me] != std::make_pair(u.group, u.winner)) ++me;
            const KeyChanges& upload = changesOf(me);
            // The shipped run first, then every winner before him.
            std::vector<HeldRun> held;
            auto hold = [&](const KeyChanges& c, int timedTicks, const std::string& name) {
                HeldRun h;
                h.nameKey = name;
                h.replayHash.setPlainText(name.data(), static_cast<int>(name.size()));
                h.changesKnown = true;
                h.keyChanges = c.encode();
                h.takenOrder = static_cast<int64_t>(held.size());
                h.timeMs = ticksToMs(timedTicks);
                held.push_back(std::move(h));
            };
            hold(l.acted, l.timedTicks, "shipped");
            for (size_t w = 0; w < me; ++w) hold(changesOf(w), timeOf(w), "w" + std::to_string(w));
            j.refused = CopyJudgeOfUpload(upload.encode(), rates)(held) >= 0;
            const std::vector<size_t> rank = CopyJudgeOfUpload::ranksByTime(held);
            const std::shared_ptr<const CopyOdds::Upload> prepared = CopyOdds::prepare(upload);
            const double alone = CopyOdds::needed(1);
            const unsigned levelSeed = nameSeed(l.source->id());
            // Every other run held: the shipped run (0) and each winner (w + 1).
            for (size_t h = 0; h <= order.size(); ++h) {
                if (h == me + 1) continue;
                const KeyChanges& source = h == 0 ? l.acted : changesOf(h - 1);
                const bool inSample = h == 0 || sampled(levelSeed, h, me, u.every);
                const double below = std::min(closeNats, alone);
                const double bound = CopyOdds::quickBound(source, *prepared, rates, below);
                ++j.pairs;
                ++j.screened;
                if (bound < below && !inSample) continue;
                const double e = CopyOdds::judge(source, *prepared, rates).evidence;
                ++j.judgedWhole;
                j.pairsRefused += e >= alone;
                j.mostPair = std::max(j.mostPair, e);
                if (inSample) j.agreement.add(source, upload);
                if (h <= me) {
                    // Held before him: how near the store's judge came.
                    const double needed = CopyOdds::needed(held.size(), rank[h]);
                    if (e - needed > j.most - j.mostNeeded || j.mostNeeded == 0) {
                        j.most = e;
                        j.mostNeeded = needed;
                    }
                }
            }
        });
    struct Figures {
        long refused = 0, pairs = 0, pairsRefused = 0, judgedWhole = 0;
        double most = 0, mostNeeded = 0, mostPair = 0;
        Agreement agreement;
    };
    std::vector<Figures> figures(groups.size());
    for (size_t u = 0; u < uploads.size(); ++u) {
        Figures& f = figures[uploads[u].group];
        const Judged& j = judged[u];
        f.refused += j.refused;
        f.pairs += j.pairs;
        f.pairsRefused += j.pairsRefused;
        f.judgedWhole += j.judgedWhole;
        if (j.most - j.mostNeeded > f.most - f.mostNeeded || f.mostNeeded == 0) {
            f.most = j.most;
            f.mostNeeded = j.mostNeeded;
        }
        f.mostPair = std::max(f.mostPair, j.mostPair);
        f.agreement.add(j.agreement);
    }
    fprintf(out, "%-28s %-10s %7s %5s %8s %28s %10s %8s %9s %9s\n", "level (changes)", "model", "tries",
            "wins", "refused", "most evidence / needed", "pairs", "refused", "most pair", "judged");
    long allWins = 0, allRefused = 0, allPairs = 0, allPairsRefused = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        const Group& p = groups[g];
        const Figures& f = figures[g];
        allWins += static_cast<long>(p.winners.size());
        allRefused += f.refused;
        allPairs += f.pairs;
        allPairsRefused += f.pairsRefused;
        if (p.winners.empty()) {
            fprintf(out, "%-22s (%3d) %-10s %7d %5d\n", levels[p.level].source->id().c_str(),
                    levels[p.level].acted.size(), MODEL_NAMES[p.model], p.tries, 0);
            continue;
        }
        fprintf(out, "%-22s (%3d) %-10s %7d %5zu %8ld %14.2f / %-11.2f %10ld %8ld %9.2f %9ld\n",
                levels[p.level].source->id().c_str(), levels[p.level].acted.size(), MODEL_NAMES[p.model],
                p.tries, p.winners.size(), f.refused, f.most, f.mostNeeded, f.pairs, f.pairsRefused,
                f.mostPair, f.judgedWhole);
    }
    for (size_t l = 0; l < levels.size(); ++l)
        if (!wonInOrder[l].empty())
            fprintf(
                out,
                "  %s: %zu winners uploaded in the order they won; pairs alone screened by the bound, judged "
                "whole where it reaches %.1f nats and one pair in %ld besides\n",
                levels[l].source->id().c_str(), wonInOrder[l].size(),
                std::min(closeNats, CopyOdds::needed(1)), everyOf[l]);
    // Their intervals' agreement (the sampled pairs and each winner against
    // the shipped run) against the level's table, where 300 intervals or
    // more were measured.
    fprintf(out,
            "agreement of the winners' intervals in the sampled pairs, against the tables in force "
            "(exact; by one), where measured on 300 or more (floor: %.4f; %.4f):\n",
            TimingFloor::exact(), TimingFloor::byOne());
    for (size_t g = 0; g < groups.size(); ++g) {
        const Agreement& a = figures[g].agreement;
        const LevelRates& table = LevelRates::named(levels[groups[g].level].source->id());
        for (size_t b = 0; b < BUCKETS; ++b) {
            if (a.steps[b] < 300) continue;
            const double exact = static_cast<double>(a.exact[b]) / static_cast<double>(a.steps[b]);
            const double byOne = static_cast<double>(a.byOne[b]) / static_cast<double>(a.steps[b]);
            const LevelRates::Rate& t = table.rates()[b];
            fprintf(
                out,
                "  %-22s %-10s up to %10d ticks: %6ld intervals, %.4f (table %.4f); %.4f (table %.4f)%s\n",
                levels[groups[g].level].source->id().c_str(), MODEL_NAMES[groups[g].model], t.maxTicks,
                a.steps[b], exact, t.exact, byOne, t.byOne,
                exact > t.exact || byOne > t.byOne ? "  ABOVE" : "");
        }
    }
    fprintf(
        out,
        "winners %ld, refused in upload order %ld, pairs alone %ld, refused %ld; played %.0f s, %.0f s in "
        "all\n",
        allWins, allRefused, allPairs, allPairsRefused, played_s,
        std::chrono::duration<double>(Clock::now() - t0).count());
    std::filesystem::remove_all(dir);
    return 0;
}
