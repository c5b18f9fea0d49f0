// LIBS: vw_server vw_levelrun
// A copier's search on every protected run: starting from the owner's run
// (a shipped winning run of --min-changes key changes or more as the ship
// acts on them, recorded by the game's own recorder), edits a copier can make
// without playing anything himself, kept one at a time where the run still
// wins no later than the owner's (the server's verifier decides) and its
// evidence falls by half a nat or more (greedy, the first such edit kept; an
// edit that loses, is slower or lowers too little is dropped and not tried
// again). Each kept copy is judged by the store's judge with the owner's run
// held alone and as the fastest of --held runs. The search stops at the
// first copy listed with the owner alone held: the fewest edits it found.
//
// Edits:
//   wait    idle ticks at the start (1 to 400) or the keys held kept longer
//           mid-run (1 to 60 ticks)
//   extra   one more key on the tick of one of the run's changes, that tick
//           only (a turn on a shot's tick; elsewhere a turn or a reel), a key
//           not held the tick before or after it: every key's presses and
//           releases keep their ticks (a key held beside it would have its
//           release or press moved a tick: that is a shift)
//   shot    Fire tapped into the air 1 to 30 ticks before one of the run's shots
//   echo    a one-tick press of the next change's keys 2 to 30 ticks before it
//           (one tick before, it would be the owner's press moved a tick: a
//           shift)
//   tap     a one-tick tap of a key not held, anywhere between changes
//   shift   a change moved 1 to 3 ticks either way between its neighbours, or
//           one key's release (press) on a change's tick moved a tick later
//           (earlier) by holding it on that tick
//   splice  the copy up to one of its changes, then the copier's own play of
//           the rest of the owner's route from the state it left: by count
//           (each change a delay of 0 to 2 ticks and a Gaussian of a tick off
//           the owner's) or by sight (a ClosedLoopPlayer, a reaction of 3 to 8
//           ticks, sd 1 to 2); the verifier decides whether it wins
// Searched apart, every edit that keeps the owner's timing together (kept:
// all but shifts and splices) and all together (--families).
//
//   copiersearch_bench [--seconds S] [--workers W] [--levels A,B,...] [--min-changes N]
//                      [--held N] [--families waits,extra,shots,taps,splices,kept,all] [--seed S]
//                      [--slack-ms MS] [--price-changes N]
//
// First the price of the rates in force: on every run of --price-changes key
// changes or more (20), the evidence of its exact copy and of copies with
// every 10th, 5th, 3rd, 2nd or every press moved a tick. --seconds 0 stops
// there.
// --slack-ms lets a kept copy win up to MS later than its owner (0: no
// later; a wait at the start costs its ticks, so only a slack keeps one).
// --seconds is each run's budget, shared by its families (60 by default,
// and the families extra, splices, kept and all: 19 runs in some ten minutes on 2
// processors; the others searched alone list less).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench_acted.h"
#include "bench_judge.h"
#include "bench_shipped.h"
#include "closedloopplayer.h"
#include "copyodds.h"
#include "game.h"
#include "keychanges.h"
#include "levelrates.h"
#include "levelrun.h"
#include "parallel.h"
#include "player.h"
#include "playerstate.h"

namespace {

using Clock = std::chrono::steady_clock;

enum Edit { WAIT = 1, EXTRA = 2, SHOT = 4, ECHO = 8, TAP = 16, SHIFT = 32, SPLICE = 64 };
struct Family {
    const char* name;
    int edits;
};
const Family FAMILIES[] = {
    {"waits", WAIT},       {"extra", EXTRA},    {"shots", SHOT | ECHO},
    {"taps", TAP | SHIFT}, {"splices", SPLICE}, {"kept", WAIT | EXTRA | SHOT | ECHO | TAP},
    {"all", WAIT | EXTRA | SHOT | ECHO | TAP | SHIFT | SPLICE}};
constexpr int FAMILY_COUNT = sizeof FAMILIES / sizeof FAMILIES[0];

const uint8_t FIRE = PlayerState::KEY_BIT_FIRE;
const uint8_t KEY_BITS[] = {PlayerState::KEY_BIT_UP, PlayerState::KEY_BIT_DOWN, PlayerState::KEY_BIT_LEFT,
                            PlayerState::KEY_BIT_RIGHT, FIRE};

// One search's outcome, as a worker process hands it back (a fixed size).
struct Outcome {
    int tries = 0, kept = 0;
    double evidence = 0;     // of the last copy kept (the exact copy's when none)
    int listedAlone = -1;    // edits of the first copy listed with the owner alone held; -1: none
    int listedFastest = -1;  // ... as the fastest of the held
    int timeMs = 0;          // of the last copy kept
    char edits[2048] = {0};  // the kept edits, in order, each with the evidence it left
};

int draw(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// The ticks the keys change on (from none before the first tick).
std::vector<int> changeTicks(const std::vector<uint8_t>& keys) {
    std::vector<int> out;
    for (size_t t = 0; t < keys.size(); ++t)
        if (keys[t] != (t ? keys[t - 1] : 0)) out.push_back(static_cast<int>(t));
    return out;
}

// One edit of the allowed kinds drawn and made on `keys`; false when the
// drawn edit does not apply there. `what` says what it did.
// A change to edit: three times in four one beside `focus` (a tick; -1
// none), since the rule bridges a change or two left out but not three in a
// row; otherwise any of [lo, hi].
int changeNear(const std::vector<int>& c, int focus, int lo, int hi, std::mt19937& rng) {
    if (focus < 0 || draw(rng, 0, 3) == 0) return draw(rng, lo, hi);
    const int at = static_cast<int>(std::lower_bound(c.begin(), c.end(), focus) - c.begin());
    return std::min(hi, std::max(lo, at + draw(rng, -1, 2)));
}

// What a splice continues a copy with: the owner's route, played by the
// copier himself.
struct Route {
    const std::vector<uint8_t>* ownerKeys = nullptr;  // up to the win
    const levelrun::ClosedLoopPlayer* bySight = nullptr;
};

// `keys` up to `t`, then the owner's changes from `t` on, each `delay` ticks
// and a Gaussian of a tick off (each at least a tick after the one before),
// its keys held until the next; a second of the last keys after.
std::vector<uint8_t> ownPlayByCount(const std::vector<uint8_t>& keys, const std::vector<uint8_t>& owner,
                                    int t, int delay, std::mt19937& rng) {
    std::normal_distribution<double> unit(0.0, 1.0);
    std::vector<std::pair<int, uint8_t>> changes;
    int last = t - 1;
    for (size_t k = static_cast<size_t>(std::max(t, 1)); k < owner.size(); ++k)
        if (owner[k] != owner[k - 1]) {
            last =
                std::max(last + 1, static_cast<int>(std::lround(static_cast<double>(k) + delay + unit(rng))));
            changes.push_back({last, owner[k]});
        }
    std::vector<uint8_t> out(keys.begin(), keys.begin() + t);
    out.resize(static_cast<size_t>(std::max(last, t) + 60), t ? keys[static_cast<size_t>(t) - 1] : 0);
    for (size_t i = 0; i < changes.size(); ++i) {
        const int end = i + 1 < changes.size() ? changes[i + 1].first : static_cast<int>(out.size());
        std::fill(out.begin() + changes[i].first, out.begin() + end, changes[i].second);
    }
    return out;
}

bool edited(std::vector<uint8_t>& keys, int allowed, int focus, std::mt19937& rng, std::string& what, int& at,
            const Route& route) {
    std::vector<int> kinds;
    for (int k = WAIT; k <= SPLICE; k <<= 1)
        if (allowed & k) kinds.push_back(k);
    const int kind = kinds[static_cast<size_t>(draw(rng, 0, static_cast<int>(kinds.size()) - 1))];
    const std::vector<int> c = changeTicks(keys);
    if (c.size() < 3) return false;
    const int n = static_cast<int>(c.size());
    const int end = static_cast<int>(keys.size());
    char s[96];
    switch (kind) {
        case WAIT: {
            if (draw(rng, 0, 1) == 0) {
                const int wait = draw(rng, 1, 400);
                keys.insert(keys.begin(), static_cast<size_t>(wait), 0);
                snprintf(s, sizeof s, "wait %d at the start", wait);
            } else {
                const int t = draw(rng, c[0] + 1, end - 1), wait = draw(rng, 1, 60);
                keys.insert(keys.begin() + t, static_cast<size_t>(wait),
                            static_cast<uint8_t>(keys[t - 1] & ~FIRE));
                snprintf(s, sizeof s, "wait %d at %d", wait, t);
            }
            break;
        }
        case EXTRA: {
            const int t = c[static_cast<size_t>(changeNear(c, focus, 0, n - 1, rng))];
            at = t;
            // What moves the ship least for one tick: a turn on a shot's or a
            // let-go's tick; elsewhere a turn or a reel (another shot would
            // fire or let go the beam).
            const uint8_t bit = KEY_BITS[draw(rng, 0, (keys[t] & FIRE) ? 1 : 3) + ((keys[t] & FIRE) ? 2 : 0)];
            if (keys[t] & bit) return false;
            // Held the tick before (after), it is that key's release (press)
            // moved a tick, not a key more: the timing changes. So is a turn
            // or reel against one pressed on this very tick: the ship does
            // neither, and acts on that press a tick later.
            const uint8_t opposite = bit == PlayerState::KEY_BIT_LEFT    ? PlayerState::KEY_BIT_RIGHT
                                     : bit == PlayerState::KEY_BIT_RIGHT ? PlayerState::KEY_BIT_LEFT
                                     : bit == PlayerState::KEY_BIT_UP    ? PlayerState::KEY_BIT_DOWN
                                                                         : PlayerState::KEY_BIT_UP;
            const bool moves = (t > 0 && (keys[t - 1] & bit)) || (t + 1 < end && (keys[t + 1] & bit)) ||
                               ((keys[t] & opposite) && !(t > 0 && (keys[t - 1] & opposite)));
            if (moves && !(allowed & SHIFT)) return false;
            keys[t] |= bit;
            if (moves)
                snprintf(s, sizeof s, "key %d held a tick more at %d (moved)", bit, t);
            else
                snprintf(s, sizeof s, "key %d more at %d", bit, t);
            break;
        }
        case SHOT: {
            std::vector<int> shots;
            for (int t : c)
                if ((keys[t] & FIRE) && !(t && (keys[t - 1] & FIRE))) shots.push_back(t);
            if (shots.empty()) return false;
            const int shot = shots[static_cast<size_t>(draw(rng, 0, static_cast<int>(shots.size()) - 1))];
            const int t = shot - draw(rng, 1, 30);
            at = shot;
            if (t < 1 || (keys[t - 1] & FIRE) || (keys[t] & FIRE) || (keys[t + 1] & FIRE)) return false;
            keys[t] |= FIRE;
            snprintf(s, sizeof s, "shot into air at %d", t);
            break;
        }
        case ECHO: {
            const int i = changeNear(c, focus, 1, n - 1, rng);
            at = c[static_cast<size_t>(i)];
            const int room = c[static_cast<size_t>(i)] - c[static_cast<size_t>(i - 1)] - 2;
            if (room < 2) return false;
            const int t = c[static_cast<size_t>(i)] - draw(rng, 2, std::min(30, room));
            const uint8_t next = keys[c[static_cast<size_t>(i)]];
            if (keys[t] == next) return false;
            keys[t] = next;
            snprintf(s, sizeof s, "echo of keys %d at %d", next, t);
            break;
        }
        case TAP: {
            const int t = focus >= 0 && draw(rng, 0, 1)
                              ? std::min(end - 2, std::max(c[0] + 1, focus + draw(rng, -60, 60)))
                              : draw(rng, c[0] + 1, end - 2);
            at = t;
            const uint8_t bit = KEY_BITS[draw(rng, 0, 4)];
            if ((keys[t] & bit) || keys[t] != keys[t - 1] || keys[t] != keys[t + 1]) return false;
            keys[t] |= bit;
            snprintf(s, sizeof s, "tap %d at %d", bit, t);
            break;
        }
        case SHIFT: {
            const int i = changeNear(c, focus, 1, n - 2, rng);
            at = c[static_cast<size_t>(i)];
            const int d = draw(rng, 1, 3) * (draw(rng, 0, 1) ? 1 : -1);
            const int t = c[static_cast<size_t>(i)], to = t + d;
            if (to <= c[static_cast<size_t>(i - 1)] || to >= c[static_cast<size_t>(i + 1)]) return false;
            if (d > 0)
                std::fill(keys.begin() + t, keys.begin() + to, keys[t - 1]);
            else
                std::fill(keys.begin() + to, keys.begin() + t, keys[t]);
            snprintf(s, sizeof s, "change at %d moved %+d", t, d);
            break;
        }
        case SPLICE: {
            if (!route.ownerKeys) return false;
            const int t = c[static_cast<size_t>(changeNear(c, focus, 1, n - 2, rng))];
            at = t;
            if (draw(rng, 0, 1) == 0) {
                const int delay = draw(rng, 0, 2);
                keys = ownPlayByCount(keys, *route.ownerKeys, t, delay, rng);
                snprintf(s, sizeof s, "spliced at %d: his own play by count, %d late (draw %u)", t, delay,
                         static_cast<unsigned>(rng() % 1000));
            } else {
                levelrun::ClosedLoopReaction r;
                r.mean = draw(rng, 30, 80) / 10.0;
                r.sd = draw(rng, 10, 20) / 10.0;
                r.gamma = draw(rng, 0, 1) == 1;
                const std::vector<uint8_t> opening(keys.begin(), keys.begin() + t);
                std::vector<uint8_t> played;
                const unsigned playSeed = static_cast<unsigned>(rng());
                // Whether it won is for the search to find, as for any edit:
                // a splice lost is a try made.
                route.bySight->play(r, playSeed, &played, nullptr, &opening);
                keys = std::move(played);
                snprintf(s, sizeof s, "spliced at %d: his own play by sight, reaction %.1f sd %.1f (seed %u)",
                         t, r.mean, r.sd, playSeed % 1000);
            }
            break;
        }
        default:
            return false;
    }
    what = s;
    return true;
}

struct Owner {
    const QuibLevel* level = nullptr;
    std::string name;
    std::vector<uint8_t> keys;  // up to the win
    KeyChanges acted;           // as verification read the recorded run
    int timedTicks = 0;
    HeldRun held;
};

// What a candidate makes of the owner's run: whether it wins no later, and
// its evidence against the run's level rates (what the judge weighs).
int slackMs = 0;  // --slack-ms: how much later than the owner a kept copy may win
bool winsNoLater(const Owner& o, const std::vector<uint8_t>& keys, double& evidence) {
    levelrun::RunResult r;
    std::vector<uint8_t> played = keys;
    played.insert(played.end(), 60, keys.empty() ? 0 : static_cast<uint8_t>(keys.back() & ~FIRE));
    const KeyChanges acted = actedChanges(*o.level, played, &r);
    if (r.playState != Player::WON || ticksToMs(r.timedTicks) > ticksToMs(o.timedTicks) + slackMs)
        return false;
    evidence = CopyOdds::judge(o.acted, acted, LevelRates::named(o.name)).evidence;
    return true;
}

void search(const Owner& o, int allowed, double seconds, size_t many, unsigned seed,
            const LevelCatalog& catalog, Outcome& out) {
    std::mt19937 rng(seed);
    Route route;
    std::unique_ptr<levelrun::ClosedLoopPlayer> bySight;
    if (allowed & SPLICE) {
        bySight = std::make_unique<levelrun::ClosedLoopPlayer>(*o.level, o.keys);
        route.ownerKeys = &o.keys;
        route.bySight = bySight.get();
    }
    std::vector<uint8_t> keys = o.keys;
    double evidence = 0;
    winsNoLater(o, keys, evidence);
    out.evidence = evidence;
    out.timeMs = static_cast<int>(o.held.timeMs);
    std::string kept;
    // Pruned: an edit that lost, was slower or lowered nothing is not tried
    // again (the run it was made on changes only where an edit is kept).
    std::set<std::string> dropped;
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    // The first edit that lowers the evidence by this much is kept: a
    // simulation costs what a long run takes to play, so a copier takes the
    // first that helps rather than the best of many.
    const double gain = 0.5;
    // The copier's plan: edits three changes in a row where the last was
    // kept, then moves on some 15 changes (each stretch of the run between
    // such breaks aligns on its own, and weighs only what it holds).
    int misses = 0, focus = -1, inRow = 0;
    long draws = 0;
    while (Clock::now() < until && misses < 400) {
        std::vector<uint8_t> candidate = keys;
        std::string what;
        int at = -1;
        if (!edited(candidate, allowed, focus, rng, what, at, route) || dropped.count(what)) {
            // Not played: only what the search drew that does not apply here.
            if (++draws > 100000) break;
            continue;
        }
        ++out.tries;
        double e = 0;
        if (!winsNoLater(o, candidate, e) || e > evidence - gain) {
            dropped.insert(what);
            ++misses;
            continue;
        }
        // The verifier decides: a copy it does not verify, or slower than
        // the owner's, is not kept.
        const VerifyResult v = recordedAndVerified(*o.level, candidate, "copier", catalog);
        if (v.outcome != VerifyOutcome::Verified || v.timeMs > o.held.timeMs + slackMs) {
            dropped.insert(what);
            ++misses;
            continue;
        }
        misses = 0;
        keys = std::move(candidate);
        focus = at;
        if (++inRow >= 3) {
            const std::vector<int> c = changeTicks(keys);
            const size_t i = static_cast<size_t>(std::lower_bound(c.begin(), c.end(), at) - c.begin());
            focus = c.empty() ? -1 : c[(i + static_cast<size_t>(draw(rng, 12, 18))) % c.size()];
            inRow = 0;
        }
        evidence = e;
        ++out.kept;
        char left[32];
        snprintf(left, sizeof left, " (%.1f)", e);
        kept += (kept.empty() ? "" : "; ") + what + left;
        out.evidence = evidence;
        out.timeMs = v.timeMs;
        snprintf(out.edits, sizeof out.edits, "%s", kept.c_str());
        if (out.listedFastest < 0 && !refusedAgainst(v, heldWith(o.held, many))) out.listedFastest = out.kept;
        if (!refusedAgainst(v, heldWith(o.held, 1))) {
            out.listedAlone = out.kept;
            break;
        }
    }
}

// The copy with every `every`th change of the owner's moved a tick (later
// and earlier in turn), as the rule reads it: what the rule refuses of a
// copy that keeps its source's timing but for presses moved.
KeyChanges moved(const KeyChanges& owner, int every) {
    KeyChanges out;
    int last = -1, n = 0;
    for (const KeyChanges::Change& c : owner.list()) {
        int tick = c.tick;
        if (every > 0 && n % every == 0) tick += (n / every) % 2 ? -1 : 1;
        tick = std::max(tick, last + 1);
        out.addTick(tick, c.keys);
        last = tick;
        ++n;
    }
    return out;
}

// The price of the rates in force on every run of `least` changes or more:
// the evidence of its exact copy and of copies with presses moved a tick,
// against what a copy needs as the fastest of `many` held.
void printPrice(FILE* out, const std::vector<Owner>& runs, size_t many) {
    const int everies[] = {0, 10, 5, 3, 2, 1};
    fprintf(out,
            "copies that keep the owner's timing but for presses moved a tick, evidence (needed %.2f as the "
            "fastest of %zu; * listed):\n  %-28s",
            CopyOdds::needed(many, 1), many, "run (changes)");
    for (int e : everies) {
        if (e)
            fprintf(out, " every %-3d", e);
        else
            fprintf(out, " %-9s", "exact");
    }
    fprintf(out, "\n");
    for (const Owner& o : runs) {
        fprintf(out, "  %-22s (%3d)", o.name.c_str(), o.acted.size());
        for (int e : everies) {
            const double v = CopyOdds::judge(o.acted, moved(o.acted, e), LevelRates::named(o.name)).evidence;
            fprintf(out, " %8.1f%s", v, v < CopyOdds::needed(many, 1) ? "*" : " ");
        }
        fprintf(out, "\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 60;
    int workers = 2, minChanges = 38, priceChanges = 20;
    size_t many = 10000;
    unsigned seed = 1;
    std::vector<std::string> only, families;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = atof(argv[++i]);
        } else if (!strcmp(argv[i], "--workers") && i + 1 < argc) {
            workers = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--levels") && i + 1 < argc) {
            only = splitList(argv[++i]);
        } else if (!strcmp(argv[i], "--min-changes") && i + 1 < argc) {
            minChanges = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--price-changes") && i + 1 < argc) {
            priceChanges = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--held") && i + 1 < argc) {
            many = static_cast<size_t>(std::max(1, atoi(argv[++i])));
        } else if (!strcmp(argv[i], "--families") && i + 1 < argc) {
            families = splitList(argv[++i]);
        } else if (!strcmp(argv[i], "--slack-ms") && i + 1 < argc) {
            slackMs = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--seed") && i + 1 < argc) {
            seed = static_cast<unsigned>(atol(argv[++i]));
        } else {
            fprintf(
                stderr,
                "usage: copiersearch_bench [--seconds S] [--workers W] [--levels A,B,...] [--min-changes N]\n"
                "                          [--held N] [--families waits,extra,shots,taps,splices,kept,all] "
                "[--seed S]\n"
                "                          [--slack-ms MS] [--price-changes N]\n");
            return 1;
        }
    }
    FILE* out = figuresStream();
    std::vector<int> searched;
    for (int f = 0; f < FAMILY_COUNT; ++f)
        if (families.empty() ? (FAMILIES[f].edits == EXTRA || FAMILIES[f].edits == SPLICE ||
                                !strcmp(FAMILIES[f].name, "kept") || !strcmp(FAMILIES[f].name, "all"))
                             : std::count(families.begin(), families.end(), FAMILIES[f].name) > 0)
            searched.push_back(f);
    if (searched.empty()) return 1;

    char dir[] = "/tmp/vw-copiersearch-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string root(dir);
    ShippedLevels shipped;
    LevelCatalog catalog;
    if (!loadShippedLevels(root, shipped, only) || catalog.load("", root + "/levels") != 0) {
        fprintf(stderr, "the levels could not be loaded: %s\n", catalog.problem().c_str());
        return 1;
    }
    // The protected runs: the owner's recorded and verified.
    std::vector<Owner> owners, priced;
    for (const levelrun::Source* s : shipped.levels) {
        Owner o;
        o.level = &s->level;
        o.name = s->id();
        levelrun::RunResult r;
        KeyChanges played;
        const std::vector<uint8_t> keys =
            keysToTheEnd(s->level, levelrun::runKeys(shipped.runs.at(s->id())), played, r);
        const VerifyResult v = recordedAndVerified(s->level, keys, "owner", catalog);
        if (v.outcome != VerifyOutcome::Verified || !KeyChanges::decode(v.keyChanges, o.acted) ||
            o.acted.size() < std::min(minChanges, priceChanges))
            continue;
        o.keys = keys;
        o.timedTicks = r.timedTicks;
        o.held = heldRunOf(v, "owner", 0);
        if (o.acted.size() >= priceChanges) priced.push_back(o);
        if (o.acted.size() >= minChanges) owners.push_back(std::move(o));
    }
    printPrice(out, priced, many);
    if (seconds <= 0) return 0;
    const double share = seconds / static_cast<double>(searched.size());
    fprintf(
        out,
        "a copier's search on %zu runs of %d changes or more, %.0f s a run (%.1f s a family), %d workers; "
        "needed: %.2f nats with the owner alone held, %.2f as the fastest of %zu\n",
        owners.size(), minChanges, seconds, share, workers, CopyOdds::needed(1), CopyOdds::needed(many, 1),
        many);
    fflush(out);
    const int jobs = static_cast<int>(owners.size() * searched.size());
    std::vector<Outcome> outcomes(static_cast<size_t>(jobs));
    const auto t0 = Clock::now();
    levelrun::parallelFor(jobs, workers, sizeof(Outcome), outcomes.data(), [&](int job, void* slot) {
        Outcome& out = *new (slot) Outcome();
        const Owner& o = owners[static_cast<size_t>(job) / searched.size()];
        const int f = searched[static_cast<size_t>(job) % searched.size()];
        search(o, FAMILIES[f].edits, share, many, seed * 1000003u + static_cast<unsigned>(job), catalog, out);
    });
    int listed[FAMILY_COUNT] = {0}, listedMany[FAMILY_COUNT] = {0}, anyListed = 0;
    for (size_t r = 0; r < owners.size(); ++r) {
        const Owner& o = owners[r];
        const double exact = CopyOdds::judge(o.acted, o.acted, LevelRates::named(o.name)).evidence;
        fprintf(out, "%s (%d changes, %.2f s; the exact copy %.1f nats):\n", o.name.c_str(), o.acted.size(),
                static_cast<double>(o.held.timeMs) / 1000, exact);
        bool any = false;
        for (size_t k = 0; k < searched.size(); ++k) {
            const int f = searched[k];
            const Outcome& got = outcomes[r * searched.size() + k];
            listed[f] += got.listedAlone >= 0;
            listedMany[f] += got.listedFastest >= 0;
            any = any || got.listedFastest >= 0;
            if (got.listedAlone >= 0)
                fprintf(out,
                        "  %-6s LISTED after %d edits (%.1f nats, %+d ms against the owner; listed as the "
                        "fastest "
                        "held after %d), %d tried: %s\n",
                        FAMILIES[f].name, got.listedAlone, got.evidence,
                        got.timeMs - static_cast<int>(o.held.timeMs), got.listedFastest, got.tries,
                        got.edits);
            else if (got.listedFastest >= 0)
                fprintf(out,
                        "  %-6s listed as the fastest held after %d edits, refused alone (%.1f nats after "
                        "%d), %d tried: "
                        "%s\n",
                        FAMILIES[f].name, got.listedFastest, got.evidence, got.kept, got.tries, got.edits);
            else
                fprintf(out, "  %-6s none: %.1f nats after %d edits kept, %d tried\n", FAMILIES[f].name,
                        got.evidence, got.kept, got.tries);
        }
        anyListed += any;
    }
    fprintf(out, "runs with a listed copy: %d of %zu (", anyListed, owners.size());
    for (size_t k = 0; k < searched.size(); ++k)
        fprintf(out, "%s%s %d alone, %d as the fastest", k ? "; " : "", FAMILIES[searched[k]].name,
                listed[searched[k]], listedMany[searched[k]]);
    fprintf(out, "), %.0f s\n", std::chrono::duration<double>(Clock::now() - t0).count());
    std::filesystem::remove_all(root);
    return 0;
}
