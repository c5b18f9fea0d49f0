// The copy rule by the odds of the whole run: what it refuses (copies and the
// edits of a copier's search on a long run), what it never refuses
// (independent players of one plan, a run of few presses copied exactly),
// the bound it keeps, and the key changes the store keeps for it.
#include "copyodds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "keychanges.h"
#include "levelrun.h"
#include "playerstate.h"
#include "verify_fixture.h"

namespace {

const uint8_t U = PlayerState::KEY_BIT_UP, L = PlayerState::KEY_BIT_LEFT, R = PlayerState::KEY_BIT_RIGHT,
              F = PlayerState::KEY_BIT_FIRE;

// Synthetic runs are of no shipped level: the highest rates of any level,
// which the tutorials' players of one plan set.
const LevelRates& anyLevel() { return LevelRates::everyLevel(); }

KeyChanges changesOf(const std::vector<KeyChanges::Change>& list) {
    KeyChanges k;
    for (const KeyChanges::Change& c : list) k.addTick(c.tick, c.keys);
    return k;
}

// A plan of `n` changes at intervals of 5 to 120 ticks, drawn from `seed`.
std::vector<KeyChanges::Change> plan(int n, unsigned seed) {
    std::mt19937 rng(seed);
    const uint8_t keys[] = {U, U | R, R, 0, L, U | L, F | R};
    std::vector<KeyChanges::Change> out;
    int tick = 0;
    uint8_t last = 0;
    for (int i = 0; i < n; ++i) {
        uint8_t k;
        do k = keys[rng() % 7];
        while (k == last);
        last = k;
        out.push_back({k, tick});
        tick += 5 + static_cast<int>(rng() % 116);
    }
    return out;
}

// An independent player of the plan: each change a reaction of 1 to 5 ticks
// late, drawn per change.
KeyChanges playerOf(const std::vector<KeyChanges::Change>& p, std::mt19937& rng) {
    std::vector<KeyChanges::Change> c = p;
    for (KeyChanges::Change& ch : c) ch.tick += 1 + static_cast<int>(rng() % 5);
    return changesOf(c);
}

TEST(KeyChangesTest, EncodesCompactlyAndReadsBackOnlyWhatItWrites) {
    KeyChanges k = changesOf({{U, 0}, {U | R, 30}, {0, 30 + 200}, {F, 30 + 200 + 70000}});
    const std::vector<uint8_t> bytes = k.encode();
    EXPECT_EQ(bytes.size(), 2u + 2 + 3 + 4) << "a byte of keys and the gap in 7-bit groups";
    KeyChanges back;
    ASSERT_TRUE(KeyChanges::decode(bytes, back));
    ASSERT_EQ(back.size(), 4);
    EXPECT_EQ(back.list()[3].tick, 70230);
    EXPECT_EQ(back.encode(), bytes);
    // Key bits the ship does not read move nothing and are not kept.
    KeyChanges padded;
    padded.addTick(0, U | 0x80);
    padded.addTick(5, U);
    EXPECT_EQ(padded.size(), 1);
    // A shot lasts its tick: the tick after it makes no change, and two
    // shots with the same keys held are two changes.
    KeyChanges shots;
    for (int t : {10, 11, 12, 40, 41}) shots.addTick(t, t == 10 || t == 40 ? F | R : R);
    ASSERT_EQ(shots.size(), 2);
    EXPECT_EQ(shots.list()[1].tick, 40);
    ASSERT_TRUE(KeyChanges::decode(shots.encode(), back));
    EXPECT_EQ(back.encode(), shots.encode());

    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } damaged[] = {
        {"a gap cut short", {U, 0x83}},
        {"keys with no gap", {U}},
        {"keys the ship does not read", {0x80, 1}},
        {"the same keys twice", {U, 1, U, 1}},
        {"no tick between two changes", {U, 1, R, 0}},
        {"a gap spelt with a last zero", {U, 0x81, 0x00}},
        {"a gap past any replay", {U, 0xff, 0xff, 0xff, 0xff, 0x0f}},
    };
    for (const auto& d : damaged) {
        KeyChanges out = k;
        EXPECT_FALSE(KeyChanges::decode(d.bytes, out)) << d.what;
        EXPECT_EQ(out.size(), 0) << d.what;
    }
}

TEST(CopyOddsTest, TheBoundIsOneInABillionOverABillionUploadsAndEveryRunCompared) {
    EXPECT_EQ(CopyOdds::UPLOADS_EVER, 1e9);
    EXPECT_EQ(CopyOdds::BOUND, 1e-9);
    // Half the bound shared evenly, half by rank (1/(k (k + 1)) to the kth fastest).
    EXPECT_NEAR(CopyOdds::needed(1), std::log(1e18 / 0.75), 1e-9);
    EXPECT_EQ(CopyOdds::needed(1, 1), CopyOdds::needed(1));
    EXPECT_EQ(CopyOdds::needed(0), CopyOdds::needed(1));
    EXPECT_NEAR(CopyOdds::needed(10000, 1), std::log(1e18 / (0.5e-4 + 0.25)), 1e-9);
    EXPECT_NEAR(CopyOdds::needed(10000, 10), std::log(1e18 / (0.5e-4 + 0.5 / 110)), 1e-9);
    EXPECT_NEAR(CopyOdds::needed(10000), std::log(1e18 / (0.5e-4 + 0.5 / (1e4 * 10001))), 1e-9);
    EXPECT_EQ(CopyOdds::needed(10000, 10000), CopyOdds::needed(10000));
    // Every rank's share together: less than the whole bound.
    for (size_t n : {1, 2, 10, 10000}) {
        double shares = 0;
        for (size_t k = 1; k <= n; ++k) shares += std::exp(std::log(1e18) - CopyOdds::needed(n, k));
        EXPECT_LT(shares, 1.0) << n;
    }
}

// The bound holds whatever a copy model's numbers are, so long as each
// model's priors of the steps out of an aligned pair sum to at most one
// (the rest is the alignment's end) and its outcomes' chances too: checked
// for every model, on held intervals with no room for a tap between (1 and
// 2 ticks, where some models move every step's prior onto the plain one)
// and with room.
TEST(CopyOddsTest, NoCopyModelsPriorsOrOutcomesSumPastOne) {
    for (int heldTicks : {1, 2, 3, 60, 300}) {
        const std::vector<CopyOdds::ModelSums> sums = CopyOdds::modelSums(heldTicks);
        ASSERT_EQ(sums.size(), 10u) << "the models there are (eight summed over alignments, two read by key order)";
        for (size_t m = 0; m < sums.size(); ++m) {
            SCOPED_TRACE("model " + std::to_string(m) + ", a held interval of " + std::to_string(heldTicks) +
                         " ticks");
            EXPECT_LE(sums[m].steps, 1 + 1e-12);
            EXPECT_GT(sums[m].steps, 0.5) << "an alignment mostly goes on";
            EXPECT_LE(sums[m].outcomes, 1 + 1e-12);
        }
    }
}

// What a copier's edits leave of a long run (150 changes) is still told
// apart from play on a level whose independent players agree as the long
// levels' do (a twentieth of intervals of a third of a second and more
// exactly); its exact copy and every kind of edit are refused with 10,000
// held runs compared.
// Rates as the long levels' independent players agree.
LevelRates longLevelRates() {
    std::vector<LevelRates::Rate> rates;
    for (int limit : LevelRates::bucketLimits())
        rates.push_back({limit, limit <= 5 ? 0.3 : limit <= 13 ? 0.12 : 0.05, limit <= 5 ? 0.4 : limit <= 13 ? 0.2 : 0.1});
    return LevelRates("a long level", "", rates, 0);
}

TEST(CopyOddsTest, ACopiersEditsEverywhereOnALongRunAreRefused) {
    const LevelRates longLevel = longLevelRates();
    const std::vector<KeyChanges::Change> own = plan(150, 7);
    const KeyChanges owner = changesOf(own);
    std::mt19937 rng(11);
    auto moved = [&](int every, int most) {
        std::vector<KeyChanges::Change> c = own;
        for (size_t at = 1 + rng() % every; at + 1 < c.size(); at += static_cast<size_t>(every)) {
            const int by = (1 + static_cast<int>(rng() % most)) * (rng() % 2 ? 1 : -1);
            c[at].tick = std::max(c[at - 1].tick + 1, std::min(c[at + 1].tick - 1, c[at].tick + by));
        }
        return changesOf(c);
    };
    auto tapped = [&](int every) {
        std::vector<KeyChanges::Change> c;
        for (size_t i = 0; i < own.size(); ++i) {
            c.push_back(own[i]);
            if (i % static_cast<size_t>(every) == 0 && i + 1 < own.size() && own[i + 1].tick - own[i].tick > 2) {
                c.push_back({static_cast<uint8_t>(own[i].keys ^ F), own[i].tick + 1});
                c.push_back({own[i].keys, own[i].tick + 2});
            }
        }
        return changesOf(c);
    };
    auto shifted = [&](int by) {
        std::vector<KeyChanges::Change> c = own;
        for (KeyChanges::Change& ch : c) ch.tick += by;
        return changesOf(c);
    };
    auto endChanged = [&](KeyChanges k) {
        std::vector<KeyChanges::Change> c = k.list();
        c.resize(c.size() - 3);
        c.push_back({static_cast<uint8_t>(c.back().keys ^ R), c.back().tick + 7});
        return changesOf(c);
    };
    const struct {
        const char* what;
        KeyChanges copy;
    } copies[] = {
        {"an exact copy", owner},
        {"every press 2 ticks later", shifted(2)},
        {"a press moved 1-3 ticks every 2 changes", moved(2, 3)},
        {"a press moved 1-3 ticks every 3 changes", moved(3, 3)},
        {"a press moved 1-3 ticks every 4 changes", moved(4, 3)},
        {"a press moved 1-3 ticks every 5 changes, the ending changed", endChanged(moved(5, 3))},
        {"a one-tick tap every 2 changes", tapped(2)},
        {"a one-tick tap every 4 changes, the ending changed", endChanged(tapped(4))},
    };
    for (const auto& c : copies) {
        const CopyOdds::Judgement j = CopyOdds::judge(owner, c.copy, longLevel);
        EXPECT_TRUE(CopyOdds::isCopy(j, 10000)) << c.what << ": " << j.evidence;
        EXPECT_LE(j.evidence, CopyOdds::mostEvidence(owner.size(), c.copy.size(), longLevel) + 1e-9) << c.what;
        EXPECT_LE(j.evidence, CopyOdds::evidenceBound(owner, c.copy, longLevel)) << c.what << ": the bound would pass it over";
        EXPECT_LE(CopyOdds::evidenceBound(owner, c.copy, longLevel), CopyOdds::quickBound(owner, c.copy, longLevel))
            << c.what;
        EXPECT_GE(CopyOdds::evidenceBound(owner, c.copy, longLevel, CopyOdds::needed(10000)), CopyOdds::needed(10000))
            << c.what;
        // Against the highest rates of any level, the tutorials' players of
        // one plan, the same edits keep less evidence.
        EXPECT_LT(CopyOdds::judge(owner, c.copy, anyLevel()).evidence, j.evidence) << c.what;
    }
}

// A long copy whose weight has grown far past the starts of new alignments
// (they underflow to nothing), with one late change moved before the three
// changes that came before it: its row has cells, but none of them follows
// any cell of the rows before, so the row sums to nothing. The one-pass
// bound must pass over that row, not turn every sum after it into NaN and
// answer nothing, which would let such a copy go unjudged.
TEST(CopyOddsTest, ACopyWithALateChangeMovedBeforeItsNeighboursIsStillJudged) {
    std::vector<KeyChanges::Change> own = plan(1500, 31);
    const int at = 1400;
    // Short intervals before the moved change, so that where it now is lies
    // within reach of where the owner pressed it; it and the three before it
    // keys no other change has, so that no cell of theirs comes earlier.
    for (int i = at - 3; i < static_cast<int>(own.size()); ++i) own[i].tick = own[i - 1].tick + (i <= at ? 5 : 40);
    const uint8_t D = PlayerState::KEY_BIT_DOWN;
    const uint8_t unique[] = {D | R, D | U, D | F, D | L};
    for (int k = 0; k < 4; ++k) own[at - 3 + k].keys = unique[k];
    std::vector<KeyChanges::Change> copy = own;
    copy.erase(copy.begin() + at);
    copy.insert(copy.begin() + (at - 3), {own[at].keys, own[at - 3].tick - 1});
    const KeyChanges owner = changesOf(own), copied = changesOf(copy);
    const double needed = CopyOdds::needed(10000);
    const double e = CopyOdds::judge(owner, copied, anyLevel()).evidence;
    EXPECT_GE(e, needed);
    EXPECT_LE(e, CopyOdds::evidenceBound(owner, copied, anyLevel()));
    EXPECT_LE(CopyOdds::evidenceBound(owner, copied, anyLevel()), CopyOdds::quickBound(owner, copied, anyLevel()));
    EXPECT_GE(CopyOdds::quickBound(owner, copied, anyLevel(), needed), needed);
    EXPECT_GE(CopyOdds::evidenceBound(owner, copied, anyLevel(), needed), needed);
}

// A long copy that leaves out three of its source's changes in a row, the
// gap at every place: no alignment crosses it, so the sums after it start
// again far below what the rows before it weigh (some 3 nats a change by a
// long level's rates, its table worked out once). Every bound stays finite and no lower than the
// evidence, and the bounded verdict is the unbounded one (a bound of NaN or
// nothing would pass the copy over unjudged).
TEST(CopyOddsTest, ACopyLeavingOutChangesAnywhereIsJudgedAsTheUnboundedJudgeDoes) {
    const double needed = CopyOdds::needed(10000);
    const LevelRates& longLevel = LevelRates::named("Medium/Spike Gallery");
    ASSERT_NE(&longLevel, &anyLevel());
    const int changes = 240;
    {
        const std::vector<KeyChanges::Change> own = plan(changes, 280);
        const KeyChanges owner = changesOf(own);
        for (int gap = 1; gap + 3 < changes; ++gap) {
            std::vector<KeyChanges::Change> c = own;
            c.erase(c.begin() + gap, c.begin() + gap + 3);
            const KeyChanges copy = changesOf(c);
            const double e = CopyOdds::judge(owner, copy, longLevel).evidence;
            const double bound = CopyOdds::evidenceBound(owner, copy, longLevel);
            const double quick = CopyOdds::quickBound(owner, copy, longLevel);
            const double early = CopyOdds::evidenceBound(owner, copy, longLevel, needed);
            const double quickEarly = CopyOdds::quickBound(owner, copy, longLevel, needed);
            for (double b : {e, bound, quick, early, quickEarly}) ASSERT_TRUE(std::isfinite(b)) << changes << ", gap at " << gap;
            ASSERT_LE(e, bound) << changes << ", gap at " << gap;
            ASSERT_LE(bound, quick) << changes << ", gap at " << gap;
            // As the judge of uploads asks: aligned only where the bound reaches what is needed.
            const bool bounded = early >= needed && e >= needed, quickly = quickEarly >= needed && e >= needed;
            ASSERT_EQ(bounded, e >= needed) << changes << ", gap at " << gap << ": " << e << ", bounded " << early;
            ASSERT_EQ(quickly, e >= needed) << changes << ", gap at " << gap << ": " << e << ", bounded " << quickEarly;
        }
    }
}

// Independent players of one plan, each a reaction of 1 to 5 ticks late on
// every change, agree on a fifth of their intervals exactly: whatever the
// run's length, none is refused, and few pairs even come near. The share of
// pairs reaching evidence s stays within the bound e^-s.
TEST(CopyOddsTest, IndependentPlayersOfOnePlanAreNeverRefusedAndStayWithinTheBound) {
    std::mt19937 rng(3);
    for (int changes : {6, 40, 150}) {
        SCOPED_TRACE(changes);
        const std::vector<KeyChanges::Change> p = plan(changes, 100 + static_cast<unsigned>(changes));
        std::vector<KeyChanges> players;
        for (int i = 0; i < 40; ++i) players.push_back(playerOf(p, rng));
        long pairs = 0, atLeast[3] = {0, 0, 0}, aligned = 0;
        double most = 0;
        for (const KeyChanges& a : players)
            for (const KeyChanges& b : players) {
                if (&a == &b) continue;
                const double e = CopyOdds::judge(a, b, anyLevel()).evidence;
                const double bound = CopyOdds::evidenceBound(a, b, anyLevel());
                EXPECT_LE(e, bound);
                EXPECT_LE(bound, CopyOdds::quickBound(a, b, anyLevel()));
                // Given up early, looser but telling the same, whatever is needed.
                for (double needed : {2.0, 10.0, CopyOdds::needed(10000, 1)}) {
                    const double early = CopyOdds::evidenceBound(a, b, anyLevel(), needed);
                    EXPECT_LE(e, early);
                    EXPECT_EQ(early < needed, bound < needed) << needed;
                }
                aligned += bound >= CopyOdds::needed(10000, 1);  // as if each were the fastest
                ++pairs;
                most = std::max(most, e);
                for (int s = 0; s < 3; ++s) atLeast[s] += e >= 2 * (s + 1);
            }
        EXPECT_LT(most, CopyOdds::needed(1) / 2);
        // The bound is what makes judging many held runs cheap: it passes
        // over every one of these.
        EXPECT_EQ(aligned, 0) << "honest pairs the bound leaves to be aligned";
        for (int s = 0; s < 3; ++s)
            EXPECT_LE(static_cast<double>(atLeast[s]) / static_cast<double>(pairs), std::exp(-2.0 * (s + 1)))
                << "evidence " << 2 * (s + 1);
    }
}

// The sums over alignments are far past any double on long runs, far above
// for a copy and far below for independent players: each is told in finite
// nats, the bound no lower, also for runs of very different lengths. (By the
// highest rates of any level, which players of one plan set, an interval kept
// to the tick weighs some 0.4 nats: a copy of 3,000 changes some 1,180.)
TEST(CopyOddsTest, VeryLongRunsAreWeighedInFiniteEvidence) {
    std::mt19937 rng(8);
    const std::vector<KeyChanges::Change> p = plan(3000, 21);
    const KeyChanges owner = changesOf(p), other = playerOf(p, rng), unrelated = changesOf(plan(3000, 22));
    const KeyChanges start = changesOf(std::vector<KeyChanges::Change>(p.begin(), p.begin() + 300));
    const struct {
        const char* what;
        const KeyChanges& held;
        const KeyChanges& upload;
        double least, most;
    } cases[] = {{"an exact copy", owner, owner, 1000, 10000},
                 {"a player of the plan", owner, other, 0, 20},
                 {"another plan", owner, unrelated, 0, 1},
                 {"its start against it", start, owner, 100, 1000},
                 {"it against its start", owner, start, 100, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const double e = CopyOdds::judge(c.held, c.upload, anyLevel()).evidence;
        EXPECT_GE(e, c.least);
        EXPECT_LE(e, c.most);
        const double bound = CopyOdds::evidenceBound(c.held, c.upload, anyLevel());
        EXPECT_TRUE(std::isfinite(bound));
        EXPECT_LE(e, bound);
        EXPECT_LE(bound, CopyOdds::quickBound(c.held, c.upload, anyLevel()));
    }
}

// The owner's key changes kept to the tick, with `each` one-tick taps added
// in every interval that has room and `leading` more in the first intervals:
// what a copier adds between the presses he keeps. A tap of Down, or of Fire
// where that would press the keys the owner changes to next (each change
// added of the next kept keys is one more the step that bridges them passes).
KeyChanges tapsAdded(const KeyChanges& owner, int each, int leading) {
    const std::vector<KeyChanges::Change>& own = owner.list();
    std::vector<KeyChanges::Change> c;
    int extra = leading;
    for (size_t k = 0; k < own.size(); ++k) {
        c.push_back(own[k]);
        if (k + 1 == own.size()) break;
        const int room = (own[k + 1].tick - own[k].tick - 1) / 2;
        const int taps = std::min(room, each + extra);
        extra -= std::max(0, taps - each);
        uint8_t tap = own[k].keys ^ PlayerState::KEY_BIT_DOWN;
        if (tap == own[k + 1].keys) tap = own[k].keys ^ PlayerState::KEY_BIT_FIRE;
        for (int t = 0; t < taps; ++t) {
            c.push_back({tap, own[k].tick + 1 + 2 * t});
            c.push_back({own[k].keys, own[k].tick + 2 + 2 * t});
        }
    }
    return changesOf(c);
}

// Every shipped run of 38 changes or more as its ship acts on them (the
// fewest: Medium/Spike Gallery's 52), read as verification reads it: its
// exact copy, and copies keeping its changes to the tick with one, two or six
// one-tick taps added in each interval, 40 in the first (no step of two or
// three changes crosses such an interval), by the level's own rates, as
// copies of the fastest of 10,000 held runs. The exact copy is refused on
// every run. At the timing floor (no rate below TimingFloor's: an interval
// kept to the tick weighs some 1.3 nats) the taps' cost per interval leaves
// the copies with one or two taps an interval refused only on the runs of
// 100 changes or more, and those with six on none asked here (the floor's
// price, bench/README.md). (An owner's run padded with presses its ship
// ignores reads as the exact copy: ActedKeysTest.) Runs of fewer changes are
// not asked: players of their plan a tick apart may agree as much
// (DerivedRunsTest.ACopyOfARunWhosePlansPlayersAgreeAsMuchIsNobodys).
TEST(CopyOddsTest, ACopyKeepingItsOwnersChangesIsRefusedWhateverItAddsBetweenThem) {
    int judged = 0;
    for (const levelrun::Source& s : verifytest::shippedLevels()) {
        std::vector<uint8_t> acted;
        levelrun::playKeys(s.level, levelrun::runKeys(verifytest::winningRuns().at(s.id())), nullptr, &acted);
        const KeyChanges owner = KeyChanges::ofKeys(acted);
        if (owner.size() < 38) continue;
        const LevelRates& rates = LevelRates::named(s.id());
        for (int each : {0, 1, 2, 6}) {
            const KeyChanges copy = each ? tapsAdded(owner, each, 40) : owner;
            if (each) ASSERT_GE(copy.size(), owner.size() * 2) << s.id();
            const double e = CopyOdds::judge(owner, copy, rates).evidence;
            if (each == 0 || (each <= 2 && owner.size() >= 100))
                EXPECT_TRUE(CopyOdds::isCopy({e}, 10000, 1)) << s.id() << ", " << each << " taps an interval: " << e;
            EXPECT_LE(e, CopyOdds::evidenceBound(owner, copy, rates)) << s.id();
            EXPECT_LE(CopyOdds::evidenceBound(owner, copy, rates), CopyOdds::quickBound(owner, copy, rates)) << s.id();
            if (CopyOdds::isCopy({e}, 10000, 1))
                EXPECT_GE(CopyOdds::evidenceBound(owner, copy, rates, CopyOdds::needed(10000, 1)),
                          CopyOdds::needed(10000, 1))
                    << s.id() << ": the bound would pass it over";
        }
        ++judged;
    }
    EXPECT_EQ(judged, 19) << "every shipped run of 38 acted changes or more (52 to 235)";
}

// A run of few presses can never reach the bound: even its exact copy, or
// the same presses played by another player, is nobody's.
TEST(CopyOddsTest, ARunTooShortToReachTheBoundIsNobodys) {
    for (int changes : {1, 6, 12}) {
        const KeyChanges run = changesOf(plan(changes, 5));
        EXPECT_FALSE(CopyOdds::isCopy(CopyOdds::judge(run, run, anyLevel()), 1)) << changes;
        EXPECT_LT(CopyOdds::judge(run, run, anyLevel()).evidence, CopyOdds::mostEvidence(changes, changes, anyLevel()) + 1e-9);
    }
    EXPECT_EQ(CopyOdds::judge(KeyChanges(), KeyChanges(), anyLevel()).evidence, 0);
}

}  // namespace

namespace {

// The check set of bench/copyodds_bench.cpp (a share of it: 6 attempts a
// level, the first 50 simulated players of each tutorial, every player of a
// long level's plan; bench/README.md), read as what the ship acted on:
// independent players' runs that played no part in the table's rates. One
// run a line: its set, level, player and changes (keys:ticks since the change
// before).
struct HonestRun {
    std::string level;
    // A level runner's attempt (0), a simulated player of a tutorial's plan
    // (1), or a player of a longer level's plan timed one of the bench's ways
    // (2 and on): the player's number tells (below 1000; 1000..; 100000 * kind).
    int kind;
    KeyChanges changes;
};
int kindOfPlayer(int player) { return player < 1000 ? 0 : player < 200000 ? 1 : player / 100000; }
std::vector<HonestRun> checkRuns() {
    std::vector<HonestRun> out;
    std::ifstream in(std::string(VW_TEST_DATA_DIR) + "/honest_check_runs.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream f(line);
        std::string set, level, player, item;
        if (!std::getline(f, set, '\t') || !std::getline(f, level, '\t') || !std::getline(f, player, '\t')) continue;
        HonestRun r;
        r.level = level;
        r.kind = kindOfPlayer(std::atoi(player.c_str()));
        int tick = 0;
        while (f >> item) {
            tick += std::atoi(item.c_str() + item.find(':') + 1);
            r.changes.addTick(tick, static_cast<uint8_t>(std::atoi(item.c_str())));
        }
        out.push_back(std::move(r));
    }
    return out;
}

// The most evidence a pair of this share reaches, read as what the ship acted
// on and weighed by tables measured with players of each long level's plan
// (3.93 nats, where the key-order reading weighs half of the mixture; 2.84
// at a tenth of it; 4.02 on the keys held, 5.32 on the whole check set
// then): the rule moving towards honest play shows here first.
const double MOST_HONEST_EVIDENCE = 4.2;
// The share of independent players' intervals of 22 ticks or more that agree
// exactly, measured on this share (0.1209 on the keys held, before players
// of a long level's plan were in it: they agree far more).
const double LONG_INTERVALS_EXACT = 0.1837;

// The lower end of a 99.9 % interval (Wilson's) of a rate of k in n
// intervals of `runs` held runs. A level's intervals are not independent
// draws (each run takes part in every pair of its level), so the interval is
// as wide as the runs' count makes it, not the intervals'.
double lowerEnd(long k, long n, size_t runs) {
    const double z = 3.29, p = static_cast<double>(k) / static_cast<double>(n), nn = static_cast<double>(runs);
    return (p + z * z / (2 * nn) - z * std::sqrt(p * (1 - p) / nn + z * z / (4 * nn * nn))) / (1 + z * z / nn);
}

TEST(CopyOddsTest, HonestRatesOfPlayNotTunedOnStayWithinTheTableAndRefuseNoOne) {
    const std::vector<HonestRun> runs = checkRuns();
    ASSERT_GE(runs.size(), 1300u);
    std::map<std::string, std::vector<const HonestRun*>> byLevel;
    for (const HonestRun& r : runs) byLevel[r.level].push_back(&r);
    struct Counts {
        long steps = 0, exact = 0, byOne = 0;
        std::set<const HonestRun*> held;
    };
    // By level, kind of pair (two players of one kind) and length.
    std::map<std::pair<std::string, int>, Counts> rates;
    std::map<int, std::map<std::pair<std::string, int>, Counts>> sameKind;
    long pairs = 0, refused = 0, atLeast[4] = {0, 0, 0, 0}, boundBelow = 0, aligned = 0;
    double most = 0;
    // Each upload prepared once for the judge and the bounds against every
    // held run, as the server prepares it.
    std::map<const HonestRun*, std::shared_ptr<const CopyOdds::Upload>> prepared;
    for (const HonestRun& r : runs) prepared[&r] = CopyOdds::prepare(r.changes);
    for (const auto& l : byLevel)
        for (const HonestRun* a : l.second)
            for (const HonestRun* b : l.second) {
                if (a == b) continue;
                for (const CopyOdds::Step& s : CopyOdds::correspondingSteps(a->changes, b->changes)) {
                    const std::pair<std::string, int> cell{l.first,
                                                           LevelRates::bucketLimits()[LevelRates::bucketOf(s.heldTicks)]};
                    for (Counts* c : {&rates[cell], a->kind == b->kind ? &sameKind[a->kind][cell] : nullptr}) {
                        if (!c) continue;
                        ++c->steps;
                        c->held.insert(a);
                        c->exact += s.uploadTicks == s.heldTicks;
                        c->byOne += std::abs(s.uploadTicks - s.heldTicks) == 1;
                    }
                }
                const LevelRates& levelRates = LevelRates::named(l.first);
                const std::shared_ptr<const CopyOdds::Upload>& up = prepared.at(b);
                const CopyOdds::Judgement j = CopyOdds::judge(a->changes, *up, levelRates);
                const double bound = CopyOdds::evidenceBound(a->changes, *up, levelRates);
                // Given up early, the bound is looser but tells the same.
                // As if each held run were the fastest, which needs the least.
                const double needed = CopyOdds::needed(l.second.size() - 1, 1);
                const double early = CopyOdds::evidenceBound(a->changes, *up, levelRates, needed);
                if (j.evidence > bound || j.evidence > early || (early < needed) != (bound < needed) ||
                    bound > CopyOdds::quickBound(a->changes, *up, levelRates))
                    ++boundBelow;
                aligned += bound >= needed;
                ++pairs;
                refused += CopyOdds::isCopy(j, l.second.size() - 1, 1);
                most = std::max(most, j.evidence);
                for (int s = 0; s < 4; ++s) atLeast[s] += j.evidence >= 2 * (s + 1);
            }
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(boundBelow, 0) << "pairs whose evidence bound is below their evidence, or tells otherwise given up early";
    EXPECT_EQ(aligned, 0) << "pairs the bound leaves to be aligned";
    EXPECT_LT(most, MOST_HONEST_EVIDENCE) << "the most an honest pair reached moved";
    printf("check set: %ld pairs, most evidence %.3f\n", pairs, most);
    for (int s = 0; s < 4; ++s)
        EXPECT_LE(static_cast<double>(atLeast[s]) / static_cast<double>(pairs), std::exp(-2.0 * (s + 1)))
            << "evidence " << 2 * (s + 1);
    // Intervals of a third of a second or more, all together: the rate that
    // gives a long run its weight, as measured on this set.
    long longSteps = 0, longExact = 0;
    for (const auto& r : rates)
        if (r.first.second > 21) {
            longSteps += r.second.steps;
            longExact += r.second.exact;
        }
    EXPECT_NEAR(static_cast<double>(longExact) / static_cast<double>(longSteps), LONG_INTERVALS_EXACT, 0.005);
    // Each level's, kind's and length's rate against its table, where this
    // share has enough intervals to say: the table is too low only where the
    // share's 99.9 % interval lies wholly above it (the share is small).
    for (const auto& kind : sameKind)
    for (const auto& r : kind.second) {
        if (r.second.steps < 300) continue;
        const CopyOdds::Rate& t = LevelRates::named(r.first.first).rateOf(r.first.second);
        const size_t runs = r.second.held.size();
        EXPECT_LE(lowerEnd(r.second.exact, r.second.steps, runs), t.exact) << r.first.first << ", up to " << r.first.second;
        EXPECT_LE(lowerEnd(r.second.byOne, r.second.steps, runs), t.byOne) << r.first.first << ", up to " << r.first.second;
    }
}

}  // namespace
