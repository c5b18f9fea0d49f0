// What a copier can change without changing his source's timing does not
// lower a copy's evidence by more than a stated cost an edit: properties of
// random edits (deterministic seeds) on the shipped runs the copy rule
// protects, each weighed by its level's own rates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "copyodds.h"
#include "keychanges.h"
#include "levelrun.h"
#include "playerstate.h"
#include "verify_fixture.h"

namespace {

struct Protected {
    std::string level;
    KeyChanges run;
    double evidence;  // of its exact copy
};

// Every shipped run of 38 acted changes or more (the 19 the rule protects),
// as its ship acted on it.
const std::vector<Protected>& protectedRuns() {
    static const std::vector<Protected> runs = [] {
        std::vector<Protected> out;
        for (const levelrun::Source& s : verifytest::shippedLevels()) {
            std::vector<uint8_t> acted;
            levelrun::playKeys(s.level, levelrun::runKeys(verifytest::winningRuns().at(s.id())), nullptr, &acted);
            const KeyChanges run = KeyChanges::ofKeys(acted);
            if (run.size() < 38) continue;
            out.push_back({s.id(), run, CopyOdds::judge(run, run, LevelRates::named(s.id())).evidence});
        }
        return out;
    }();
    return runs;
}

KeyChanges changesOf(const std::vector<KeyChanges::Change>& list) {
    KeyChanges k;
    for (const KeyChanges::Change& c : list) k.addTick(c.tick, c.keys);
    return k;
}

const int SEEDS = 3;

// Whatever the seed, each protected run's edited copy keeps its exact copy's
// evidence less `costOnce` and `costPerEdit` for each of its edits (as many
// as `edit` says it made), and is refused as a copy of the fastest of 10,000
// held wherever that leaves it what such a copy needs; of all 57, no more
// than `mostNobodys` are listed.
template <typename Edit>
void holdsOnEveryProtectedRun(const char* what, double costPerEdit, int mostNobodys, Edit edit, double costOnce = 0) {
    ASSERT_EQ(protectedRuns().size(), 19u);
    double mostLost = 0, lost = 0;
    int nobodys = 0, allEdits = 0;
    for (const Protected& p : protectedRuns())
        for (unsigned seed = 1; seed <= SEEDS; ++seed) {
            std::mt19937 rng(seed);
            int edits = 0;
            const KeyChanges copy = changesOf(edit(p.run.list(), rng, edits));
            const LevelRates& rates = LevelRates::named(p.level);
            const double e = CopyOdds::judge(p.run, copy, rates).evidence;
            // Bounded as the server's judge bounds it (the held run prepared
            // and kept): never given up below what is needed where the
            // judgement refuses, and never below the evidence where it goes on.
            const double needed = CopyOdds::needed(10000, 1);
            const double bound = CopyOdds::evidenceBound(p.run, *CopyOdds::prepare(copy), rates, needed,
                                                         CopyOdds::prepare(p.run, rates).get());
            if (e >= needed || bound >= needed)
                EXPECT_GE(bound, e) << what << ", " << p.level << ", seed " << seed << ": bounded " << bound;
            mostLost = std::max(mostLost, (p.evidence - costOnce - e) / edits);
            lost += p.evidence - e;
            allEdits += edits;
            EXPECT_GE(e, p.evidence - costOnce - edits * costPerEdit)
                << what << ", " << p.level << " (" << p.run.size() << " changes), seed " << seed << ": exact copy "
                << p.evidence << ", " << edits << " edits";
            // Refused as a copy of the fastest of 10,000 wherever the stated
            // cost leaves its exact copy what that needs; elsewhere a copy
            // with this many edits is nobody's at the timing floor (its
            // price, bench/README.md), and is named here.
            if (p.evidence - costOnce - edits * costPerEdit >= CopyOdds::needed(10000, 1))
                EXPECT_TRUE(CopyOdds::isCopy({e}, 10000, 1)) << what << ", " << p.level << ", seed " << seed << ": " << e;
            else if (!CopyOdds::isCopy({e}, 10000, 1))
                ++nobodys;
        }
    printf("%s: at most %.2f nats lost an edit (%.2f on average); %d of %d copies nobody's at the floor\n", what,
           mostLost, lost / std::max(1, allEdits), nobodys, static_cast<int>(protectedRuns().size()) * SEEDS);
    // The floor's price as measured, written out: a rule that lets more of
    // these copies through than it did is weaker, whatever its costs an edit.
    EXPECT_LE(nobodys, mostNobodys) << what;
}

// A wait: every change from one on later by some ticks, or idle ticks cut
// from the interval before it; at the start (the first change later by up to
// a minute), and twice mid-run.
std::vector<KeyChanges::Change> waitsAdded(std::vector<KeyChanges::Change> c, std::mt19937& rng, int& edits) {
    auto wait = [&](size_t from, int ticks) {
        for (size_t k = from; k < c.size(); ++k) c[k].tick += ticks;
    };
    wait(0, static_cast<int>(rng() % 3600));
    for (int w = 0; w < 2; ++w) {
        const size_t at = 1 + rng() % (c.size() - 1);
        const int room = c[at].tick - c[at - 1].tick - 1;
        wait(at, rng() % 2 ? static_cast<int>(rng() % 3600) : -static_cast<int>(rng() % (room + 1)));
    }
    edits = 3;
    return c;
}

// One key more, or one fewer, on the tick of an owner's change, for that
// tick only (undone on the next where the owner's next change leaves room; a
// shot lasts its tick anyway): on eight changes drawn at random.
std::vector<KeyChanges::Change> keysChanged(const std::vector<KeyChanges::Change>& own, std::mt19937& rng,
                                            int& edits) {
    std::vector<bool> edited(own.size(), false);
    for (int e = 0; e < 8; ++e) edited[rng() % own.size()] = true;
    std::vector<KeyChanges::Change> c;
    edits = 0;
    for (size_t k = 0; k < own.size(); ++k) {
        if (!edited[k]) {
            c.push_back(own[k]);
            continue;
        }
        const uint8_t key = static_cast<uint8_t>(1u << (rng() % 5));
        c.push_back({static_cast<uint8_t>(own[k].keys ^ key), own[k].tick});
        if (k + 1 == own.size() || own[k + 1].tick > own[k].tick + 1) c.push_back({own[k].keys, own[k].tick + 1});
        ++edits;
    }
    return c;
}

// One key more or fewer on the tick of an owner's change, for that tick
// only, keeping every key's own presses and releases where they were: a key
// whose state the change leaves as it was (not one it presses or lets go,
// nor one the owner's next change presses or lets go on the next tick, nor
// Fire on a shot's own tick); undone on the next tick, or by the owner's
// next change where it comes then. On `count` changes drawn at random.
std::vector<KeyChanges::Change> keysMoreOnKeptTicks(const std::vector<KeyChanges::Change>& own, std::mt19937& rng,
                                                    int& edits, int count = 8) {
    std::vector<uint8_t> bitAt(own.size(), 0);
    edits = 0;
    for (int tries = 0; edits < count && tries < 100 * count; ++tries) {
        const size_t k = 1 + rng() % (own.size() - 2);
        const uint8_t bit = static_cast<uint8_t>(1u << (rng() % 5));
        // A shot lasts its tick: Fire on a later tick is a shot more (on the
        // very next, Fire kept down, the ship ignores it).
        const uint8_t before = own[k - 1].keys & ~PlayerState::KEY_BIT_FIRE;
        const bool movesItsOwn = (before & bit) != (own[k].keys & bit) ||
                                 (bit == PlayerState::KEY_BIT_FIRE && (own[k - 1].keys & bit) &&
                                  own[k - 1].tick + 1 == own[k].tick);
        const bool movesNext = own[k + 1].tick == own[k].tick + 1 && (own[k + 1].keys & bit) != (own[k].keys & bit);
        const bool theShot = bit == PlayerState::KEY_BIT_FIRE && (own[k].keys & bit);
        if (bitAt[k] || movesItsOwn || movesNext || theShot) continue;
        bitAt[k] = bit;
        ++edits;
    }
    std::vector<KeyChanges::Change> c;
    for (size_t k = 0; k < own.size(); ++k) {
        c.push_back({static_cast<uint8_t>(own[k].keys ^ bitAt[k]), own[k].tick});
        if (bitAt[k] && (k + 1 == own.size() || own[k + 1].tick > own[k].tick + 1))
            c.push_back({own[k].keys, own[k].tick + 1});
    }
    return c;
}

// Acted changes added between kept ones: in every interval that leaves
// room, none to `most` drawn at random, each a one-tick tap of any key, a
// shot into the air, or a one-tick press of the next change's keys (an
// echo), anywhere in the interval, the owner's changes kept to the tick.
enum Added { TAP = 1, SHOT = 2, ECHO = 4, ANY = 7 };
std::vector<KeyChanges::Change> actedChangesAdded(const std::vector<KeyChanges::Change>& own, std::mt19937& rng,
                                                  int& edits, unsigned most = 3, int kinds = ANY) {
    std::vector<KeyChanges::Change> c;
    edits = 0;
    for (size_t k = 0; k < own.size(); ++k) {
        c.push_back(own[k]);
        if (k + 1 == own.size()) continue;
        const uint8_t keys = own[k].keys & ~PlayerState::KEY_BIT_FIRE;
        const int count = static_cast<int>(rng() % (most + 1));
        int tick = own[k].tick + 1;
        for (int a = 0; a < count; ++a) {
            const int room = own[k + 1].tick - tick - 1;  // for the added press and its release
            if (room < 2) break;
            const int at = tick + static_cast<int>(rng() % static_cast<unsigned>(room - 1));
            unsigned kind = rng() % 3;
            while (!(kinds & (1 << kind))) kind = (kind + 1) % 3;
            // A tap of any key (of taps alone, a key not held pressed).
            const uint8_t press = kind == 0   ? static_cast<uint8_t>(kinds == TAP ? keys | (1u << (rng() % 4))
                                                                                  : keys ^ (1u << (rng() % 4)))
                                  : kind == 1 ? static_cast<uint8_t>(keys | PlayerState::KEY_BIT_FIRE)
                                              : own[k + 1].keys;
            if (press == keys) continue;
            c.push_back({press, at});
            c.push_back({keys, at + 1});
            tick = at + 2;
            ++edits;
        }
    }
    return c;
}

// Fire pressed into the air before the owner's shots: before every shot
// that leaves room, one shot or a shot and its let-go (each a change of its
// tick alone), with the keys held before it; the owner's changes kept to the
// tick.
std::vector<KeyChanges::Change> shotsIntoAirAdded(const std::vector<KeyChanges::Change>& own, std::mt19937& rng,
                                                  int& edits) {
    std::vector<KeyChanges::Change> c;
    edits = 0;
    for (size_t k = 0; k < own.size(); ++k) {
        const int room = k == 0 ? 0 : own[k].tick - own[k - 1].tick - 1;
        if ((own[k].keys & PlayerState::KEY_BIT_FIRE) && room >= 4) {
            const uint8_t shot = (own[k - 1].keys & ~PlayerState::KEY_BIT_FIRE) | PlayerState::KEY_BIT_FIRE;
            const int shots = 1 + static_cast<int>(rng() % 2);
            const int first = own[k - 1].tick + 1 + static_cast<int>(rng() % static_cast<unsigned>(room - 3));
            for (int s = 0; s < shots; ++s) c.push_back({shot, first + 2 * s});
            ++edits;
        }
        c.push_back(own[k]);
    }
    return c;
}

// The costs an edit stated, each above the most measured (in brackets) on
// these runs and seeds, at the timing floor.
const double WAIT_COST = 7;         // (3.12)
const double KEY_CHANGED_COST = 8;  // (6.89; all three together 2.35)
const double ACTED_ADDED_COST = 2;  // (0.99)
const double KEPT_TIMING_COST = 0.6;  // (0.51; 0.03)

TEST(CopyInvarianceTest, WaitsAddedOrCutAnywhereCostACopyLittle) {
    holdsOnEveryProtectedRun("a wait at the start and two mid-run", WAIT_COST, 1, waitsAdded);
}

TEST(CopyInvarianceTest, AKeyAddedOrDroppedOnKeptTicksCostsACopyLittle) {
    holdsOnEveryProtectedRun("a key more or fewer on eight kept ticks", KEY_CHANGED_COST, 2, keysChanged);
}

// A key more or fewer on a kept tick, each key's timing kept, is read as
// the change it was made on: whatever it costs the sum over alignments, the
// key-order reading places the owner's change there, so it costs the copy
// next to nothing.
TEST(CopyInvarianceTest, KeysMoreOrFewerOnKeptTicksKeepingTheirTimingCostOnce) {
    holdsOnEveryProtectedRun("a key more or fewer on eight kept ticks, its timing kept", KEPT_TIMING_COST, 0,
                             [](const std::vector<KeyChanges::Change>& own, std::mt19937& rng, int& edits) {
                                 return keysMoreOnKeptTicks(own, rng, edits);
                             });
}

TEST(CopyInvarianceTest, ActedChangesAddedBetweenKeptOnesCostACopyLittle) {
    holdsOnEveryProtectedRun("taps, shots or echoes in every interval", ACTED_ADDED_COST, 17,
                             [](const std::vector<KeyChanges::Change>& own, std::mt19937& rng, int& edits) {
                                 return actedChangesAdded(own, rng, edits);
                             });
}

// What a copier adds between the changes he keeps is passed over as a diff
// of the two runs' keys would pass it: it costs the copy only once what
// weighing that reading beside the others costs (ln 4, 1.4 nats; room is
// left for what the other models would have given), and an
// edit only where the keys alone cannot tell an echo from the owner's
// press (the held run going back and forth, as between a turn and none).
const double ADDED_ONCE_COST = 3.1;

TEST(CopyInvarianceTest, TapsShotsOrEchoesAddedCostACopyLittleAnEdit) {
    const struct {
        const char* what;
        int kinds;
        double costPerEdit;  // above the most measured (in brackets; on average)
        int mostNobodys;
    } alone[] = {
        {"taps of keys not held, up to three in every interval", TAP, 0.3, 1},       // (0.25; 0.15)
        {"echoes of the next keys, up to three in every interval", ECHO, 0.75, 10},  // (0.70; 0.51)
        {"shots into the air, up to three in every interval", SHOT, 0.5, 3},        // (0.43; 0.20)
    };
    for (const auto& a : alone)
        holdsOnEveryProtectedRun(
            a.what, a.costPerEdit, a.mostNobodys,
            [&a](const std::vector<KeyChanges::Change>& own, std::mt19937& rng, int& edits) {
                return actedChangesAdded(own, rng, edits, 3, a.kinds);
            },
            ADDED_ONCE_COST);
    // (0.44; 0.16)
    holdsOnEveryProtectedRun("shots into the air before every shot", 0.5, 0, shotsIntoAirAdded, ADDED_ONCE_COST);
}

// All three on one copy: keys changed on eight kept ticks, none or one
// change added in each interval, then waits.
TEST(CopyInvarianceTest, AllTogetherCostACopyNoMoreThanEachAlone) {
    holdsOnEveryProtectedRun("all together", KEY_CHANGED_COST, 9,
                             [](const std::vector<KeyChanges::Change>& own, std::mt19937& rng, int& edits) {
                                 int keys = 0, added = 0, waits = 0;
                                 const auto c = waitsAdded(
                                     actedChangesAdded(keysChanged(own, rng, keys), rng, added, 1), rng, waits);
                                 edits = keys + added + waits;
                                 return c;
                             });
}

// A player of the run's plan who copied nothing: each change a reaction of
// 1 to 5 ticks late, in order.
std::vector<KeyChanges::Change> playedAgain(std::vector<KeyChanges::Change> c, std::mt19937& rng,
                                            int& edits) {
    for (KeyChanges::Change& k : c) k.tick += 1 + static_cast<int>(rng() % 5);
    for (size_t k = 1; k < c.size(); ++k) c[k].tick = std::max(c[k].tick, c[k - 1].tick + 1);
    edits = 0;
    return c;
}

// The key-order reading gives up, as the bounds give it up, only once no
// reading can reach what it is asked for: on each protected run's edited
// copies (every edit above, which it reads past) and players of its plan
// (whose readings fall far below nothing), asked for just its value, a hair
// and a nat under it, never less than that; above it, given up often.
TEST(CopyInvarianceTest, TheKeyOrderReadingGivesUpOnlyBelowWhatItReaches) {
    using Edit =
        std::vector<KeyChanges::Change> (*)(const std::vector<KeyChanges::Change>&, std::mt19937&, int&);
    const struct {
        const char* what;
        Edit edit;
    } kinds[] = {
        {"waits", [](const std::vector<KeyChanges::Change>& own, std::mt19937& rng,
                     int& edits) { return waitsAdded(own, rng, edits); }},
        {"keys on kept ticks", keysChanged},
        {"taps, shots or echoes", [](const std::vector<KeyChanges::Change>& own, std::mt19937& rng,
                                     int& edits) { return actedChangesAdded(own, rng, edits); }},
        {"shots into the air", shotsIntoAirAdded},
        {"a player of the plan", [](const std::vector<KeyChanges::Change>& own, std::mt19937& rng,
                                    int& edits) { return playedAgain(own, rng, edits); }},
    };
    int above = 0, givenUp = 0;
    for (const Protected& p : protectedRuns()) {
        const LevelRates& rates = LevelRates::named(p.level);
        const auto prepared = CopyOdds::prepare(p.run, rates);
        for (const auto& kind : kinds) {
            std::mt19937 rng(static_cast<unsigned>(p.run.size()));
            int edits = 0;
            const auto up = CopyOdds::prepare(changesOf(kind.edit(p.run.list(), rng, edits)));
            const double full = CopyOdds::keyOrderLog(p.run, *up, rates);
            for (double below : {full, full - 1e-6, full - 1, full + 1, full + 10, full + 40}) {
                const double given = CopyOdds::keyOrderLog(p.run, *up, rates, below, prepared.get());
                if (below <= full) {
                    EXPECT_GE(given, full) << kind.what << ", " << p.level << ", asked for " << below;
                } else {
                    ++above;
                    givenUp += given < below;
                }
            }
        }
    }
    EXPECT_GT(givenUp, above / 2);
}

}  // namespace
