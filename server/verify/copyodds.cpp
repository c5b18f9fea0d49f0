#include "copyodds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "playerstate.h"

// What a copy makes of its source, as a few models, each as likely: the
// copy's steps agree exactly, by a tick or not, and leave out di - 1 changes
// of the held run and dj - 1 of the upload with a prior each, or bridge
// changes added to the upload (any number: the step goes on to the rth of
// the upload's changes of the held change's keys past the next one, its
// prior falling by BRIDGE_FALL with each r).
// Any model whose outcomes sum to one and whose priors sum to at most one
// keeps the bound; these favour the edits a copier makes. Each model's steps
// sum to its `carryOn`, the rest being the alignment's end (at the last
// change of either run, where no step can follow, the end is certain), so
// the priors of all its alignments sum to at most one.
struct CopyOdds::Model {
    double exact, byOne, miss;
    double carryOn;
    double same;                // di = dj = 1
    double movedPress;          // di = dj = 2: a press moved, left out of both
    double tapAddedOrDropped;   // (1, 3) and (3, 1), each
    double oneAddedOrDropped;   // (1, 2) and (2, 1), each
    double twoMoved;            // (3, 3)
    double bridged;             // the next change of the held run, past one or more added to the upload
    double bridgedDropped;      // the same, one or two changes of the held run left out, each
    // Whether the next change of the held run within NO_ROOM ticks (no room
    // for a one-tick tap between) takes all di = 1 steps' prior as di = dj = 1:
    // the prior may depend on the held run, whose intervals the rates are
    // measured by, so each model's priors still sum to `carryOn`.
    bool keptWhereNoRoom;
    double rest(int skipping) const {
        return (carryOn - same - movedPress - 2 * tapAddedOrDropped - 2 * oneAddedOrDropped - twoMoved - bridged -
                2 * bridgedDropped) /
               (skipping * skipping - 7);
    }
};
namespace {

const CopyOdds::Model MODELS[] = {
    // Renamed, re-seeded, shifted whole, an ending changed: nearly every step exact.
    {0.97, 0.02, 0.01, 0.97, 0.928, 0.01, 0.002, 0.002, 0.002, 0.02, 0.001, false},
    // An edit now and then, in stretches of six changes or more.
    {0.97, 0.02, 0.01, 0.97, 0.808, 0.07, 0.02, 0.005, 0.01, 0.02, 0.001, false},
    // An edit in every stretch of four or five changes.
    {0.97, 0.02, 0.01, 0.97, 0.668, 0.17, 0.03, 0.01, 0.02, 0.02, 0.001, false},
    // An edit in every stretch of three.
    {0.97, 0.02, 0.01, 0.97, 0.518, 0.27, 0.05, 0.01, 0.03, 0.02, 0.001, false},
    // A press moved in every stretch of two.
    {0.97, 0.02, 0.01, 0.97, 0.268, 0.53, 0.03, 0.01, 0.06, 0.02, 0.001, false},
    // A tap added in every stretch of two to four.
    {0.97, 0.02, 0.01, 0.97, 0.428, 0.02, 0.22, 0.02, 0.01, 0.02, 0.001, false},
    // Changes added between many two kept (taps, presses that move
    // nothing), none, one or a few, the kept ones to the tick.
    {0.97, 0.02, 0.01, 0.97, 0.15, 0.005, 0.2, 0.05, 0.005, 0.3, 0.005, true},
    // Changes added between every two kept that leave room.
    {0.97, 0.02, 0.01, 0.97, 0.2, 0.005, 0.0025, 0.0025, 0.0025, 0.75, 0.0, true},
};
constexpr int MODEL_COUNT = sizeof MODELS / sizeof MODELS[0];

// The key-order alignment's copy models (KeyOrderAlignment): a copy's
// intervals between the changes it kept agree exactly, by a tick or not.
// Together they are KEY_ORDER_SHARE of the mixture, each as likely.
struct KeyOrderModel {
    double exact, byOne, miss;
};
const KeyOrderModel KEY_ORDER_MODELS[] = {
    // Every kept change to the tick, what was added aside.
    {0.97, 0.02, 0.01},
    // The same, with a press moved or a wait now and then.
    {0.85, 0.1, 0.05},
};
constexpr int KEY_ORDER_MODEL_COUNT = sizeof KEY_ORDER_MODELS / sizeof KEY_ORDER_MODELS[0];
// The key-order models' share of the mixture, all together: half, since a
// copy with anything added between its owner's changes is read by them
// (ln 4, 1.4 nats once a copy; the models above lose ln 2, 0.69: a tenth
// cost those copies 3.0 and them 0.11). Under independent play the
// mixture averages at most one whatever its shares.
constexpr double KEY_ORDER_SHARE = 0.5;
// The priors of its readings' branches at a held change: two ways of reading
// (echoes before the owner's press, or taps after), each from the start; of
// a held change's places, the one its way of reading takes and the other end
// (or any of those the keys cannot tell apart, as likely); a held change
// kept, or left out where the next comes first.
constexpr int WAYS_OF_READING = 2;
constexpr double OTHER_END = 1.0 / 16;
constexpr double TAKEN = 1 - OTHER_END;
constexpr double LEFT_OUT = 1.0 / 16;
constexpr double KEPT = 1 - LEFT_OUT;
// The most any of those sum to: the priors of all its alignments sum to at
// most one while this is.
double keyOrderBranches() {
    return std::max({WAYS_OF_READING * (1.0 / WAYS_OF_READING), TAKEN + OTHER_END, KEPT + LEFT_OUT});
}

constexpr int SKIP = CopyOdds::MOST_SKIPPED + 1;  // the most changes a step spans but a bridge
static_assert(SKIP == 3, "the steps into a change are looked up by their three intervals back");
constexpr int STEP_KINDS = SKIP + 1;              // dj = 1 to SKIP, and a bridge
constexpr int BRIDGE = SKIP + 1;
const double NONE = -std::numeric_limits<double>::infinity();

constexpr int NO_ROOM = 2;
double stepPrior(const CopyOdds::Model& m, int di, int dj);
// As stepPrior, for a step whose held interval is up to `heldTicks` long.
double stepPriorAt(const CopyOdds::Model& m, int di, int dj, int heldTicks) {
    if (!m.keptWhereNoRoom || di != 1 || heldTicks > NO_ROOM) return stepPrior(m, di, dj);
    if (dj != 1) return 0;
    double all = 0;
    for (int k = 1; k <= BRIDGE; ++k) all += stepPrior(m, 1, k);
    return all;
}
double stepPrior(const CopyOdds::Model& m, int di, int dj) {
    if (dj == BRIDGE) return di == 1 ? m.bridged : m.bridgedDropped;
    if (di == 1 && dj == 1) return m.same;
    if (di == 2 && dj == 2) return m.movedPress;
    if ((di == 1 && dj == 3) || (di == 3 && dj == 1)) return m.tapAddedOrDropped;
    if ((di == 1 && dj == 2) || (di == 2 && dj == 1)) return m.oneAddedOrDropped;
    if (di == 3 && dj == 3) return m.twoMoved;
    return std::max(0.0, m.rest(SKIP));
}

}  // namespace

std::vector<CopyOdds::ModelSums> CopyOdds::modelSums(int heldTicks) {
    std::vector<ModelSums> out;
    for (const Model& m : MODELS) {
        ModelSums sums{0, m.exact + m.byOne + m.miss};
        for (int di = 1; di <= SKIP; ++di)
            for (int dj = 1; dj <= BRIDGE; ++dj) sums.steps += stepPriorAt(m, di, dj, heldTicks);
        out.push_back(sums);
    }
    // The key-order alignment's models, each one model of the mixture: at
    // each held change its readings' branches (the two ways of reading, a
    // reading's place and the other end, a change kept or left out) sum to
    // one, whatever the interval.
    for (const KeyOrderModel& k : KEY_ORDER_MODELS) out.push_back({keyOrderBranches(), k.exact + k.byOne + k.miss});
    return out;
}

namespace {

// A bridge's prior share by r, the rank of the change it goes on to among
// the upload's changes of those keys past the next: (1 - BRIDGE_FALL) times
// BRIDGE_FALL^(r - 1), one over all r. A copier's added changes seldom have
// the keys of the next change he keeps, and each that does costs the copy.
constexpr int BRIDGE_FALL_HALVINGS = 2;
constexpr double BRIDGE_FALL = 1.0 / (1 << BRIDGE_FALL_HALVINGS);
// BRIDGE_FALL^r, from a table for the r a bridge mostly passes.
double bridgeFall(int r) {
    static const std::vector<double> table = [] {
        std::vector<double> t;
        for (int k = 0; k < 64; ++k) t.push_back(std::ldexp(1.0, -BRIDGE_FALL_HALVINGS * k));
        return t;
    }();
    return r < static_cast<int>(table.size()) ? table[static_cast<size_t>(r)] : std::ldexp(1.0, -BRIDGE_FALL_HALVINGS * r);
}
// An alignment that puts a change of the held run on one of the upload's
// whose keys have one more or one fewer (Upload) weighs KEY_CHANGED times
// what it would otherwise: each start and each step goes on to one change of
// the upload, whatever its keys, so the priors of all alignments still sum
// to at most one (the prior may depend on the upload's keys, not its ticks).
// A copier's key on a kept tick costs his copy ln 4 (1.4 nats).
constexpr double KEY_CHANGED = 0.25;
double keyShare(uint8_t held, uint8_t upload) { return held == upload ? 1 : KEY_CHANGED; }
// An alignment's start: the held run's ith change (prior 2^-(i+1)) with the
// upload's pth change of its keys (1/((p+1)(p+2))); they sum to one over all
// pairs, and changes added to the upload before its first kept one cost a
// copy nothing unless they have its keys. As logs: the first part, and the
// second.
double startLogOfHeld(int i) { return -std::log(2.0) * (i + 1); }
double startShare(int p) { return 1 / ((static_cast<double>(p) + 1) * (static_cast<double>(p) + 2)); }
// 1/k, from a table for the k a row's cells mostly have: the one-pass bound
// takes two for every held change, and a division is most of a row's wait.
// The table holds the same numbers a division gives.
constexpr int RECIPROCALS = 1024;
struct Reciprocals {
    double of[RECIPROCALS] = {};
    constexpr Reciprocals() {
        for (int k = 1; k < RECIPROCALS; ++k) of[k] = 1 / static_cast<double>(k);
    }
};
constexpr Reciprocals RECIPROCAL_TABLE;
double oneOver(int k) { return k > 0 && k < RECIPROCALS ? RECIPROCAL_TABLE.of[k] : 1 / static_cast<double>(k); }

// A step's likelihood ratios (exact, by one, other) for a copy model's
// chances of each against a level's rate.
void outcomeRatios(double exact, double byOne, double miss, const CopyOdds::Rate& rate, double* ratios) {
    // Rates of agreeing exactly or by one that leave no room for a miss
    // tell nothing by one (it counts as a miss below).
    const double missRate = 1 - rate.exact - rate.byOne;
    ratios[0] = exact / rate.exact;
    ratios[1] = byOne / rate.byOne;
    ratios[2] = missRate > 0 ? miss / missRate : HUGE_VAL;
    // The ratios fall from exact to by one to other, so that a table no
    // lower than the true chances of agreeing exactly and within a tick
    // keeps each ratio's mean at most one. Where they would not, outcomes
    // are told apart less: by one counts as other, or nothing is told.
    if (ratios[1] < ratios[2]) ratios[1] = ratios[2] = (byOne + miss) / (1 - rate.exact);
    if (ratios[0] < ratios[1]) ratios[0] = ratios[1] = ratios[2] = 1;
}

// The log of a step's likelihood ratio times its prior, for each model, step,
// rate and outcome (exact, by one, other), worked out once: the alignment
// weighs every step of every pair of runs compared.
constexpr int OUTCOMES = 3;
constexpr int SHORT_TICKS = 4096;  // intervals up to this find their rate in a table
struct StepScores {
    std::vector<double> score;
    std::vector<uint8_t> rateOfTicks;  // index into the rates of each interval up to SHORT_TICKS
    size_t rateCount;
    explicit StepScores(const LevelRates& table) : rateCount(table.rates().size()) {
        const std::vector<CopyOdds::Rate>& tableRates = table.rates();
        const size_t rates = tableRates.size();
        score.resize(MODEL_COUNT * SKIP * STEP_KINDS * rates * OUTCOMES);
        for (int mi = 0; mi < MODEL_COUNT; ++mi)
            for (int di = 1; di <= SKIP; ++di)
                for (int dj = 1; dj <= STEP_KINDS; ++dj)
                    for (size_t r = 0; r < rates; ++r) {
                        const CopyOdds::Model& m = MODELS[mi];
                        const CopyOdds::Rate& rate = tableRates[r];
                        const double prior = stepPriorAt(m, di, dj, rate.maxTicks);
                        double ratios[OUTCOMES];
                        outcomeRatios(m.exact, m.byOne, m.miss, rate, ratios);
                        for (int o = 0; o < OUTCOMES; ++o)
                            score[at(mi, di, dj, r, o)] = prior > 0 ? std::log(ratios[o] * prior) : NONE;
                    }
        keyOrderScore.resize(KEY_ORDER_MODEL_COUNT * rates * OUTCOMES);
        for (int c = 0; c < KEY_ORDER_MODEL_COUNT; ++c)
            for (size_t r = 0; r < rates; ++r) {
                double ratios[OUTCOMES];
                const KeyOrderModel& k = KEY_ORDER_MODELS[c];
                outcomeRatios(k.exact, k.byOne, k.miss, tableRates[r], ratios);
                for (int o = 0; o < OUTCOMES; ++o) {
                    double& score =
                        keyOrderScore[(static_cast<size_t>(c) * rates + r) * OUTCOMES + static_cast<size_t>(o)];
                    score = std::log(ratios[o]);
                    mostKeyOrderStep = std::max(mostKeyOrderStep, score);
                }
            }
        // The most a key-order model's step of an interval in any of the
        // rates [r1, r2] adds (none below nothing: a change placed or left
        // out adds no more than its step), for what the rest of a held run
        // can bring a reading to.
        keyOrderStepMost.assign(KEY_ORDER_MODEL_COUNT * rates * rates, 0);
        for (int c = 0; c < KEY_ORDER_MODEL_COUNT; ++c)
            for (size_t r1 = 0; r1 < rates; ++r1) {
                double most = 0;
                for (size_t r2 = r1; r2 < rates; ++r2) {
                    for (int o = 0; o < OUTCOMES; ++o)
                        most = std::max(most, keyOrderScore[(static_cast<size_t>(c) * rates + r2) * OUTCOMES +
                                                            static_cast<size_t>(o)]);
                    keyOrderStepMost[(static_cast<size_t>(c) * rates + r1) * rates + r2] = most;
                }
            }
        // The most a key-order model's step at rate r weighs where only the
        // outcomes a mask of Upload::outcomesOffered allows may be had: a
        // miss always, exactly where bit 1, by a tick where bit 0 or 2.
        keyOrderStepOffered.resize(KEY_ORDER_MODEL_COUNT * rates * OFFERED_MASKS);
        for (int c = 0; c < KEY_ORDER_MODEL_COUNT; ++c)
            for (size_t r = 0; r < rates; ++r)
                for (unsigned mask = 0; mask < OFFERED_MASKS; ++mask) {
                    const double* o = &keyOrderScore[(static_cast<size_t>(c) * rates + r) * OUTCOMES];
                    keyOrderStepOffered[(r * OFFERED_MASKS + mask) * KEY_ORDER_MODEL_COUNT +
                                        static_cast<size_t>(c)] =
                        std::max({o[2], mask & 2 ? o[0] : NONE, mask & 5 ? o[1] : NONE});
                }
        for (int t = 0; t < SHORT_TICKS; ++t) rateOfTicks.push_back(static_cast<uint8_t>(LevelRates::bucketOf(t)));
        // Each step's score under the model that scores it most, and the
        // most any model's end adds: an alignment scored so is scored no
        // lower than by any model, and the sum of all of them no lower than
        // any model's sum.
        const size_t perModel = score.size() / MODEL_COUNT;
        most.assign(perModel, NONE);
        for (int mi = 0; mi < MODEL_COUNT; ++mi) {
            for (size_t k = 0; k < perModel; ++k)
                most[k] = std::max(most[k], score[static_cast<size_t>(mi) * perModel + k]);
            mostEnd = std::max(mostEnd, std::log(1 - MODELS[mi].carryOn));
        }
        // The alignments are summed in plain numbers: each score's exp.
        weight.resize(score.size());
        for (size_t k = 0; k < score.size(); ++k) weight[k] = std::exp(score[k]);
        mostWeight.resize(most.size());
        for (size_t k = 0; k < most.size(); ++k) mostWeight[k] = std::exp(most[k]);
        // What every step back over di changes of the held run, its
        // interval of rate r, can weigh together under model m, however
        // far back in the upload and whatever the outcome (a bridge's
        // shares sum to one): at (m * (SKIP + 1) + di) * rates + r.
        backWeight.assign(MODEL_COUNT * (SKIP + 1) * rates, 0);
        for (int mi = 0; mi < MODEL_COUNT; ++mi)
            for (int di = 1; di <= SKIP; ++di)
                for (size_t r = 0; r < rates; ++r)
                    for (int dj = 1; dj <= STEP_KINDS; ++dj) {
                        double w = 0;
                        for (int o = 0; o < OUTCOMES; ++o) w = std::max(w, weight[at(mi, di, dj, r, o)]);
                        backWeight[(static_cast<size_t>(mi) * (SKIP + 1) + static_cast<size_t>(di)) * rates + r] += w;
                    }
        backWeightByModel.assign(MODEL_COUNT * (SKIP + 1) * rates, 0);
        for (int mi = 0; mi < MODEL_COUNT; ++mi)
            for (int di = 1; di <= SKIP; ++di)
                for (size_t r = 0; r < rates; ++r)
                    backWeightByModel[(static_cast<size_t>(di) * rates + r) * MODEL_COUNT + static_cast<size_t>(mi)] =
                        backWeight[(static_cast<size_t>(mi) * (SKIP + 1) + static_cast<size_t>(di)) * rates + r];
        mostStep = *std::max_element(weight.begin(), weight.end());
        // What steps into one change weigh together at most, as the log of
        // one and their sum, by the rates of its intervals back over one, two
        // and three changes (rateCount meaning none): at (r1 * (rates + 1) +
        // r2) * (rates + 1) + r3. An alignment steps into a change from one
        // change back, so the most of the three, not their sum. Under the model that weighs them most:
        // each model's alignments go on by its own steps, so what is left of
        // the held run brings each model's sum up by no more than this
        // (the rows summed with every step at the most of all models are no
        // lower than any model's), where the most of every model step by
        // step would count a model's plain steps and another's bridges
        // together (nearly twice as much: the pass gives up rows later).
        const size_t kinds = rates + 1;
        backLog.assign(kinds * kinds * kinds, 0);
        for (int mi = 0; mi < MODEL_COUNT; ++mi)
            for (size_t r1 = 0; r1 < kinds; ++r1)
                for (size_t r2 = 0; r2 < kinds; ++r2)
                    for (size_t r3 = 0; r3 < kinds; ++r3) {
                        const size_t r[SKIP] = {r1, r2, r3};
                        double here = 0;
                        for (int di = 1; di <= SKIP; ++di)
                            if (r[di - 1] < rates)
                                here = std::max(here, backWeight[(static_cast<size_t>(mi) * (SKIP + 1) +
                                                                  static_cast<size_t>(di)) * rates + r[di - 1]]);
                        double& most = backLog[(r1 * kinds + r2) * kinds + r3];
                        most = std::max(most, std::log1p(here));
                    }
    }
    // The log of each key-order model's likelihood ratio, by rate and
    // outcome: at (model * rateCount + rate) * OUTCOMES + outcome.
    std::vector<double> keyOrderScore;
    double mostKeyOrderStep = 0;  // the most any of them is
    // At (model * rateCount + r1) * rateCount + r2 (r1 <= r2): the most of
    // a model's at the rates from r1 to r2, and nothing.
    std::vector<double> keyOrderStepMost;
    // At (rate * OFFERED_MASKS + mask) * KEY_ORDER_MODEL_COUNT + model: the
    // most a model's step of that rate weighs with the outcomes the mask
    // offers (UploadFutures).
    static constexpr unsigned OFFERED_MASKS = 8;
    std::vector<double> keyOrderStepOffered;
    std::vector<double> most;  // as at(0, ...)
    double mostEnd = NONE;
    std::vector<double> weight, mostWeight, backLog;
    // What every step back over di changes of the held run, its interval
    // of rate r, can weigh together under model m, at (m * (SKIP + 1) + di)
    // * rateCount + r; and the same by models, at ((di * rateCount) + r) *
    // MODEL_COUNT + m, every model's side by side for Futures.
    std::vector<double> backWeight, backWeightByModel;
    double mostStep = 0;  // the most any step weighs
    size_t rateOf(int heldTicks) const {
        return heldTicks >= 0 && heldTicks < SHORT_TICKS ? rateOfTicks[static_cast<size_t>(heldTicks)]
                                                         : LevelRates::bucketOf(heldTicks);
    }
    size_t at(int model, int di, int dj, size_t rate, int outcome) const {
        return (((static_cast<size_t>(model) * SKIP + static_cast<size_t>(di - 1)) * STEP_KINDS +
                 static_cast<size_t>(dj - 1)) * rateCount + rate) * OUTCOMES + static_cast<size_t>(outcome);
    }
};
// Every measured table's scores, each worked out once, when first asked for
// (a server judges the levels uploaded to it, and the first upload would
// otherwise wait for every level's); a table of no level (a test's own) has
// its scores worked out in `own`.
const StepScores& stepScores(const LevelRates& rates, std::unique_ptr<StepScores>& own) {
    const std::vector<LevelRates>& tables = LevelRates::all();
    if (rates.index() < tables.size() && &tables[rates.index()] == &rates) {
        static std::vector<std::unique_ptr<const StepScores>> all(tables.size());
        static std::unique_ptr<std::once_flag[]> once(new std::once_flag[tables.size()]);
        std::call_once(once[rates.index()], [&] { all[rates.index()].reset(new StepScores(rates)); });
        return *all[rates.index()];
    }
    own.reset(new StepScores(rates));
    return *own;
}

}  // namespace

// The upload's changes by their keys, in order: where an alignment may put
// each change of the held run. Under each keys, the changes of those keys and
// of those keys with one more or one fewer: a copier's key added to or
// dropped from a change on its tick (a turn on a shot's tick, a reel in and
// out) keeps the change's timing, so it is still where an alignment may put
// the owner's change (at a prior of KEY_CHANGED; keyShare). A bridge goes on
// to a change of the very keys, counted among those alone (`exactBefore`):
// a copier's taps between two kept changes are mostly a key apart from both.
struct CopyOdds::Upload {
    // Keys are the ship's five bits (KeyChanges keeps no other).
    static constexpr int KEYS = 32;
    static constexpr int BITS = 5;
    // Without `offers`, no table of the intervals it offers (what only the
    // bounds' give-up reads: each outcome is then taken as offered).
    explicit Upload(const KeyChanges& upload, bool offers = true) : changes(upload.list()) {
        for (size_t j = 0; j < changes.size(); ++j) {
            const unsigned k = changes[j].keys & (KEYS - 1);
            exactAt[k].push_back(static_cast<int>(j));
            // A key more or fewer for a tick on a kept shot: the next
            // change is the shot's keys as held.
            const unsigned then = j + 1 < changes.size() ? changes[j + 1].keys & (KEYS - 1) : KEYS;
            if (then < KEYS && !(then & PlayerState::KEY_BIT_FIRE))
                if (oneKeyApart(k, then | PlayerState::KEY_BIT_FIRE))
                    keyOnTick[then | PlayerState::KEY_BIT_FIRE].push_back(static_cast<int>(j));
            for (int bit = -1; bit < BITS; ++bit) {
                const unsigned under = bit < 0 ? k : k ^ (1u << bit);
                if (exactBefore[under].empty()) exactBefore[under].push_back(0);
                exactBefore[under].push_back(exactBefore[under].back() + (bit < 0));
                at[under].push_back(static_cast<int>(j));
                ticks[under].push_back(changes[j].tick);
            }
        }
        // Looked up for every change of every held run it is compared with.
        for (unsigned k = 0; k < KEYS; ++k) {
            firstAfterOf(exactAt[k], exactAfter[k]);
            firstAfterOf(keyOnTick[k], keyOnTickAfter[k]);
        }
        if (offers) offerIntervals();
    }
    // Whether the upload goes back to the keys held before its change p
    // right after it (Fire aside: a shot lasts its tick).
    bool goesBack(int p) const {
        return p >= 1 && p + 1 < static_cast<int>(changes.size()) &&
               static_cast<unsigned>(changes[static_cast<size_t>(p + 1)].keys) ==
                   (changes[static_cast<size_t>(p - 1)].keys & ~PlayerState::KEY_BIT_FIRE & (KEYS - 1));
    }
    // Which outcomes a key-order reading's step may have from a change of
    // the held run of keys k1 to the next it places, of keys k2, over a held
    // interval `ticks` long: whether the upload offers an interval one
    // shorter (bit 0), the same (bit 1) or one longer (bit 2) between a
    // change a reading may stand on for the first and one it may then find
    // for the second (offerIntervals); past OFFERED_TICKS, all.
    static constexpr int OFFERED_TICKS = 1024;
    unsigned outcomesOffered(unsigned k1, unsigned k2, int ticks) const {
        if (ticks < 0) return 0;
        if (ticks >= OFFERED_TICKS - 1 || offered.empty()) return 7;
        return outcomesIn(offered, k1, k2, ticks);
    }
    // The same, of the outcomes a step to one of the later places alone
    // offers (at their prior, laterLog): none where every outcome is taken
    // as offered.
    unsigned outcomesOfferedLater(unsigned k1, unsigned k2, int ticks) const {
        if (ticks < 0 || ticks >= OFFERED_TICKS - 1 || offered.empty()) return 0;
        return outcomesIn(offeredLater, k1, k2, ticks);
    }
    static unsigned outcomesIn(const std::vector<uint8_t>& table, unsigned k1, unsigned k2, int ticks) {
        // Interval t is kept at bit t + 1: bits ticks to ticks + 2.
        const uint8_t* row = &table[(static_cast<size_t>(k1) * KEYS + k2) * OFFERED_ROW];
        uint32_t window;
        std::memcpy(&window, row + (ticks >> 3), sizeof window);
        return (window >> (ticks & 7)) & 7;
    }
    // Of `at` (rising indices of changes), at [j + 1] the index of the first
    // after change j: empty where `at` is.
    void firstAfterOf(const std::vector<int>& at, std::vector<int>& from) const {
        if (at.empty()) return;
        from.assign(changes.size() + 1, 0);
        size_t e = 0;
        for (size_t j = 0; j < changes.size(); ++j) {
            if (e < at.size() && at[e] == static_cast<int>(j)) ++e;
            from[j + 1] = static_cast<int>(e);
        }
    }
    // Of at[after + 1, ...), the index of the first: `at`'s own, or 0.
    static int firstAfter(const std::vector<int>& from, int after) {
        return from.empty() ? 0 : from[static_cast<size_t>(after + 1)];
    }
    // The key-order reading's later places (KeyOrderAlignment::
    // withLaterPlaces): of the changes of these keys after the upload's
    // change `last`, the first LATER within LATER_WITHIN changes of it, into
    // `out`; their count.
    static constexpr int LATER = 2, LATER_WITHIN = 8;
    static constexpr double LATER_SHARE = 1.0 / 32;
    static double laterLog() { return std::log(LATER_SHARE / LATER); }
    int later(unsigned keys, int last, int* out) const {
        const std::vector<int>& exact = exactAt[keys];
        int count = 0;
        for (int k = firstAfter(exactAfter[keys], last); k < static_cast<int>(exact.size()) && count < LATER; ++k) {
            const int p = exact[static_cast<size_t>(k)];
            if (p - last > LATER_WITHIN) break;
            out[count++] = p;
        }
        return count;
    }
    static bool oneKeyApart(unsigned x, unsigned y) {
        const unsigned d = x ^ y;
        return d != 0 && (d & (d - 1)) == 0;
    }
    // The key-order reading's limits (KeyOrderAlignment): the places a
    // reading may put a held change on, and the candidates looked at.
    static constexpr int MOST_PLACES = 4;
    static constexpr int MOST_CANDIDATES = 16;
    // Of `changes` from `from` on, going back and forth between x and y
    // (taps of other keys passed), how many presses of either; the first
    // MOST_PLACES of x into `at` (with `found` their count) where given:
    // the key-order reading's count of both runs' presses, and where its
    // owner's press may lie (KeyOrderAlignment::alternatives).
    static int backAndForth(const std::vector<KeyChanges::Change>& changes, int from, unsigned x, unsigned y,
                            int* at, int& found) {
        const int m = static_cast<int>(changes.size());
        int count = 0;
        unsigned standing = y;
        for (int c = from; c < m && count < 2 * MOST_CANDIDATES; ++c) {
            const unsigned k = changes[static_cast<size_t>(c)].keys;
            if (k == x || k == y) {
                if (k == standing) continue;
                if (k == x && at && found < MOST_PLACES) at[found++] = c;
                standing = k;
                ++count;
            } else if (c + 1 < m && changes[static_cast<size_t>(c + 1)].keys == standing) {
                ++c;  // a tap of other keys
            } else {
                break;
            }
        }
        return count;
    }
    // Of every change q a reading may stand on for a held change of keys k1
    // and every place p it may then find for a held change of keys k2, the
    // interval b[p] - b[q] (KeyOrderAlignment::placesFor). Where a reading
    // stands: a change of the held keys or of those keys with a key more or
    // fewer (a key on the kept tick). It looks on after where it stands or
    // the change after (a key on the kept tick read through to its undoing,
    // Place::through), and may go on to: the next change where it has a key
    // more or fewer; of the changes of k2's keys, the first, each after an
    // echo of them (a return to the keys before, or any shot) up to the
    // first that is none and the MOST_CANDIDATES looked at, and from each
    // return the changes of k2's keys where the upload goes back and forth
    // (backAndForth); the change before each where it is a key apart; for a
    // shot, the first change a key apart followed by its keys; and beside
    // each place, the later ones (`later`).
    void offerIntervals() {
        offered.assign(static_cast<size_t>(KEYS) * KEYS * OFFERED_ROW, 0);
        offeredLater.assign(offered.size(), 0);
        const int m = static_cast<int>(changes.size());
        // From the fth of k2's changes on (where the candidates start), the
        // places a reading may go on to, rising: at [placesFrom[f],
        // placesFrom[f + 1]) of `places`.
        std::vector<int> placesFrom, places, row, laterFrom, laterPlaces, laterRow;
        for (unsigned k2 = 0; k2 < KEYS; ++k2) {
            const bool shot = k2 & PlayerState::KEY_BIT_FIRE;
            const std::vector<int>& ex = exactAt[k2];
            const int count = static_cast<int>(ex.size());
            placesFrom.assign(1, 0);
            places.clear();
            laterFrom.assign(1, 0);
            laterPlaces.clear();
            for (int f = 0; f < count; ++f) {
                row.clear();
                for (int t = 0; t < MOST_CANDIDATES && f + t < count; ++t) {
                    const int p = ex[static_cast<size_t>(f + t)];
                    row.push_back(p);
                    if (goesBack(p)) {
                        int at[MOST_PLACES], found = 0;
                        backAndForth(changes, p, k2, changes[static_cast<size_t>(p + 1)].keys, at, found);
                        row.insert(row.end(), at, at + found);
                        continue;
                    }
                    if (!shot || p + 1 >= m) break;
                }
                // And the later places a reading may take beside each.
                laterRow.clear();
                for (const int p : row) {
                    int more[LATER];
                    const int count = later(k2, p, more);
                    laterRow.insert(laterRow.end(), more, more + count);
                }
                for (std::vector<int>* r : {&row, &laterRow}) {
                    std::sort(r->begin(), r->end());
                    r->erase(std::unique(r->begin(), r->end()), r->end());
                }
                places.insert(places.end(), row.begin(), row.end());
                placesFrom.push_back(static_cast<int>(places.size()));
                laterPlaces.insert(laterPlaces.end(), laterRow.begin(), laterRow.end());
                laterFrom.push_back(static_cast<int>(laterPlaces.size()));
            }
            for (int q = 0; q < m; ++q) {
                const int32_t from = changes[static_cast<size_t>(q)].tick;
                const unsigned k0 = changes[static_cast<size_t>(q)].keys & (KEYS - 1);
                auto offerIn = [&](std::vector<uint8_t>& table, int p) {
                    const int32_t d = changes[static_cast<size_t>(p)].tick - from + 1;  // kept at bit t + 1
                    if (d < 1 || d > OFFERED_TICKS) return;
                    for (int bit = -1; bit < BITS; ++bit) {
                        const unsigned k1 = bit < 0 ? k0 : k0 ^ (1u << bit);
                        table[(static_cast<size_t>(k1) * KEYS + k2) * OFFERED_ROW + static_cast<size_t>(d >> 3)] |=
                            static_cast<uint8_t>(1u << (d & 7));
                    }
                };
                auto offer = [&](int p) { offerIn(offered, p); };
                for (int after = q; after <= q + 1 && after < m; ++after) {
                    if (after + 1 < m &&
                        oneKeyApart(changes[static_cast<size_t>(after + 1)].keys & (KEYS - 1), k2))
                        offer(after + 1);
                    const int f = firstAfter(exactAfter[k2], after);
                    for (int k = f < count ? placesFrom[static_cast<size_t>(f)] : 0;
                         f < count && k < placesFrom[static_cast<size_t>(f) + 1]; ++k) {
                        const int p = places[static_cast<size_t>(k)];
                        offer(p);
                        if (p - 1 > after &&
                            oneKeyApart(changes[static_cast<size_t>(p - 1)].keys & (KEYS - 1), k2))
                            offer(p - 1);
                        // The places after are further still, and so is the change before each.
                        if (changes[static_cast<size_t>(p)].tick - from >= OFFERED_TICKS) break;
                    }
                    for (int k = f < count ? laterFrom[static_cast<size_t>(f)] : 0;
                         f < count && k < laterFrom[static_cast<size_t>(f) + 1]; ++k) {
                        const int p = laterPlaces[static_cast<size_t>(k)];
                        offerIn(offeredLater, p);
                        if (changes[static_cast<size_t>(p)].tick - from >= OFFERED_TICKS) break;
                    }
                    if (shot) {
                        const int e = firstAfter(keyOnTickAfter[k2], after);
                        if (e < static_cast<int>(keyOnTick[k2].size()))
                            offer(keyOnTick[k2][static_cast<size_t>(e)]);
                    }
                }
            }
        }
    }
    // Bytes a pair of keys' intervals take, and room to read a word past them.
    static constexpr int OFFERED_ROW = OFFERED_TICKS / 8 + 8;
    std::vector<uint8_t> offered, offeredLater;
    std::vector<KeyChanges::Change> changes;
    // The changes of these very keys; and, of a shot's keys, those a key
    // apart followed by them as held (a copier's key on a kept shot's tick).
    std::vector<int> exactAt[KEYS], keyOnTick[KEYS];
    // Of exactAt[keys] and keyOnTick[keys], at [j + 1] the index of the
    // first after change j.
    std::vector<int> exactAfter[KEYS], keyOnTickAfter[KEYS];
    std::vector<int> at[KEYS];
    std::vector<int32_t> ticks[KEYS];
    // Of at[keys][0, p), how many are changes of those very keys: at [p].
    std::vector<int> exactBefore[KEYS];
};

std::shared_ptr<const CopyOdds::Upload> CopyOdds::prepare(const KeyChanges& upload) {
    return std::make_shared<const Upload>(upload);
}

namespace {

// What a key-order reading's step into each change of the held run weighs
// at most, under each key-order model, where the last change it placed lies
// more than UploadFutures::NEAR changes back: its interval lies between the
// change's shortest such interval and its longest (back to the first), and
// so its rate between theirs; its prior is at most one. It depends on the
// held run and the rates alone, so a held run kept across uploads keeps it
// (CopyOdds::Held): rounded up into floats, 8 bytes a change.
class KeyOrderFarSteps {
public:
    // Steps from this many changes back or fewer are weighed by the upload.
    static constexpr int NEAR = 2;
    void workOut(const StepScores& scores, const std::vector<KeyChanges::Change>& a) {
        constexpr size_t C = KEY_ORDER_MODEL_COUNT;
        const size_t n = a.size(), rates = scores.rateCount;
        most.resize(n * C);
        for (size_t k = 0; k < n; ++k) {
            if (k <= NEAR) {
                for (size_t c = 0; c < C; ++c) most[k * C + c] = 0;  // none from so far back
                continue;
            }
            const size_t shortest = scores.rateOf(a[k].tick - a[k - NEAR - 1].tick),
                         longest = scores.rateOf(a[k].tick - a[0].tick);
            const size_t r1 = std::min(shortest, longest), r2 = std::max(shortest, longest);
            for (size_t c = 0; c < C; ++c)
                most[k * C + c] = roundedUp(scores.keyOrderStepMost[(c * rates + r1) * rates + r2]);
        }
    }
    // At most what model c's step into the held run's kth change weighs
    // from more than NEAR changes back (and nothing).
    const float* at(int k) const { return &most[static_cast<size_t>(k) * KEY_ORDER_MODEL_COUNT]; }
    size_t bytes() const { return most.capacity() * sizeof(float); }

private:
    static float roundedUp(double x) {
        const float f = static_cast<float>(x);
        return f < x ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
    }
    std::vector<float> most;
};

// What the rest of the held run can bring a key-order reading to at most
// against one upload, by where the reading last placed a change, for its
// give-up: a step into the held run's kth change from its hth (the last
// placed before it) agrees exactly, or within a tick, only where the upload
// offers that interval, or one a tick apart, between a change the reading
// may stand on for h and one it may then find for k (Upload::
// outcomesOffered; or only by one of the later places a reading may
// take, at their prior); a step offered neither weighs its miss, mostly below
// nothing, so that the change is rather left out. Worked backwards over
// the held run, each later change placed (its step the most its offered
// outcomes weigh) or left out (nothing; a leaving out's prior is at most
// one). A step from further back than NEAR changes weighs what
// KeyOrderFarSteps allows (nothing or more): no less than a reading that
// placed nothing yet can bring, whose first step is none.
class UploadFutures {
public:
    static constexpr int NEAR = KeyOrderFarSteps::NEAR;
    // The states at a change: the last placed 1 to NEAR changes back
    // (0 to NEAR - 1), or further or none.
    static constexpr int FAR = NEAR, STATES = NEAR + 1;
    void workOut(const StepScores& scores, const std::vector<KeyChanges::Change>& a,
                 const CopyOdds::Upload& up, const KeyOrderFarSteps& far) {
        constexpr int C = KEY_ORDER_MODEL_COUNT;
        static_assert(C == 2, "the two models side by side");
        const int n = static_cast<int>(a.size());
        most.resize((static_cast<size_t>(n) + 1) * STATES * C);
        double* next = &most[static_cast<size_t>(n) * STATES * C];
        for (int s = 0; s < STATES * C; ++s) next[s] = 0;
        const double* offeredStep = scores.keyOrderStepOffered.data();
        static_assert(CopyOdds::Upload::OFFERED_TICKS <= SHORT_TICKS,
                      "the intervals the table holds have short rates");
        const uint8_t* rateOfTicks = scores.rateOfTicks.data();
        // A step to a later place alone weighs its prior too.
        const double laterLog = CopyOdds::Upload::laterLog();
        const KeyChanges::Change* c = a.data();
        for (int k = n - 1; k >= 0; --k) {
            double* here = next - STATES * C;
            const unsigned keys = c[k].keys & (CopyOdds::Upload::KEYS - 1);
            // The last placed 1 to NEAR changes back: its step into this
            // one at the outcomes the upload offers, then on from here; or
            // this one left out, and it one change further back (no such
            // state before the first change).
            for (int s = 0; s < NEAR; ++s) {
                double step0 = 0, step1 = 0;
                if (k > s) {
                    const KeyChanges::Change& from = c[k - s - 1];
                    const int ticks = c[k].tick - from.tick;
                    const unsigned fromKeys = from.keys & (CopyOdds::Upload::KEYS - 1);
                    // Mostly an interval the table holds, its rate from the
                    // scores' table of short ones.
                    const size_t rate = ticks >= 0 && ticks < CopyOdds::Upload::OFFERED_TICKS - 1
                                            ? rateOfTicks[ticks]
                                            : scores.rateOf(ticks);
                    const double* step = &offeredStep[(rate * StepScores::OFFERED_MASKS +
                                                       up.outcomesOffered(fromKeys, keys, ticks)) *
                                                      C];
                    const double* toLater = &offeredStep[(rate * StepScores::OFFERED_MASKS +
                                                          up.outcomesOfferedLater(fromKeys, keys, ticks)) *
                                                         C];
                    step0 = std::max(step[0], toLater[0] + laterLog);
                    step1 = std::max(step[1], toLater[1] + laterLog);
                }
                here[s * C] = std::max(step0 + next[0], next[(s + 1) * C]);
                here[s * C + 1] = std::max(step1 + next[1], next[(s + 1) * C + 1]);
            }
            const float* fromFar = far.at(k);
            here[FAR * C] = std::max(fromFar[0] + next[0], next[FAR * C]);
            here[FAR * C + 1] = std::max(fromFar[1] + next[1], next[FAR * C + 1]);
            next = here;
        }
    }
    // At the held run's kth change, for a reading whose last placed change
    // is its hth (-1: none), each model's most.
    const double* at(int k, int h) const {
        const int s = h < 0 ? FAR : std::min(k - h - 1, FAR);
        return &most[(static_cast<size_t>(k) * STATES + static_cast<size_t>(s)) * KEY_ORDER_MODEL_COUNT];
    }

private:
    std::vector<double> most;
};

// A few alignments more, chosen by the two runs' keys in order alone, as a
// diff of the key sequences would choose them: each change of the held run
// put on the first change of the upload after the last one placed that has
// its keys (or a key more or fewer on that tick, undone on the next tick or
// by the held run's next change right after it, a shot's with Fire held on
// too: every key's presses and releases keep their ticks, so it is the
// owner's change; the change that undoes it is read with it) and is no
// echo; a held change is left out where the upload has none of its keys,
// or has the next held change's first. Echoes come before the press they
// echo: a change of the held change's keys after which the upload goes back
// to the keys before it (where the held run goes on otherwise), and a shot
// the upload fires more often than the held run before the held run's next
// keys (shots into the air before the owner's shot), are passed. Whatever a
// copier adds between the changes he keeps (taps, shots into the air,
// echoes) is passed over at no cost, where the sum over alignments pays for
// every change it passes.
//
// What the keys alone cannot tell is read several ways, each at a share of
// the prior: echoes before the owner's press or taps after it (two ways of
// reading, each from the start at half), the other end of a row of echoes
// (at OTHER_END), a held change left out (at LEFT_OUT), a later change of
// its keys than the one its way takes (at LATER_SHARE: whatever misleads
// the keys costs a copy that much once, not the intervals it would put
// askew), and where the held run goes back and forth between two keys,
// which of the upload's presses of them is the owner's (the pairs added
// anywhere in the stretch as likely, so it pays for where they lie about
// once). So the priors of its alignments
// sum to at most one and depend on the held run and the order of the
// upload's keys alone, never on the upload's ticks; each of its models (the
// sum over them of the product of their steps' likelihood ratios) averages
// at most one under independent play, as the other models' sums do, and is
// one of the mixture's. Of the readings, the MOST_READINGS weighing most are
// kept at each change: leaving alignments out only lowers the sum.
class KeyOrderAlignment {
public:
    static constexpr int MOST_READINGS = 4;
    // The places a reading may put a held change on, at most: the one its
    // way of reading takes and the other end, or as many of the presses
    // where the held run goes back and forth.
    static constexpr int MOST_PLACES = CopyOdds::Upload::MOST_PLACES;
    // Of those, the most looked at: a longer row of echoes is left out.
    static constexpr int MOST_CANDIDATES = CopyOdds::Upload::MOST_CANDIDATES;
    static constexpr int LATER = CopyOdds::Upload::LATER;
    static constexpr double LATER_SHARE = CopyOdds::Upload::LATER_SHARE;
    static constexpr double LATER_FROM = 2;

    KeyOrderAlignment(const std::vector<KeyChanges::Change>& held, const CopyOdds::Upload& up) : a(held), up(up) {}

    // The log of each model's sum, into `logs`; given up as soon as no
    // model can reach `below` (a looser bound, below it, is then given).
    void weigh(const StepScores& scores, double* logs, double below = NONE,
               const KeyOrderFarSteps* far = nullptr) const {
        const int n = static_cast<int>(a.size());
        // With `below`: what the rest of the held run can bring a reading
        // to (UploadFutures, by the steps from far back worked out here
        // unless given); a hair over for what summing it and the readings
        // rounds off.
        thread_local KeyOrderFarSteps ownFar;
        thread_local UploadFutures byUpload;
        if (below != NONE) {
            if (!far) {
                ownFar.workOut(scores, a);
                far = &ownFar;
            }
            byUpload.workOut(scores, a, up, *far);
        }
        const double laterSlack = 1e-9 * (1 + n);
        constexpr int MOST_NEXT = 2 * (MOST_PLACES + LATER + 1) * MOST_READINGS;
        Reading readings[MOST_NEXT], next[MOST_NEXT];
        // Two ways of reading, each at half the prior: the upload's echoes
        // come before the owner's press, or its taps after. Both are read
        // as one while they place every change alike (the halves sum to the
        // whole), and apart from where they first differ.
        static_assert(WAYS_OF_READING == 2, "echoes before, taps after");
        int count = 1;
        readings[0].ways = BOTH;
        readings[0].lastHeld = readings[0].lastUpload = readings[0].after = -1;
        for (double& l : readings[0].log) l = 0;
        for (int i = 0; i < n; ++i) {
            int nextCount = 0;
            for (int r = 0; r < count; ++r) {
                const Reading& from = readings[r];
                Place places[MOST_PLACES + LATER];
                bool byWay = false;
                // The later places once a reading weighs more than
                // independent play mostly brings one to: an independent
                // run's would cost its judgement for nothing (left out,
                // they only lower the sum).
                const bool later = std::max(from.log[0], from.log[1]) > LATER_FROM;
                int found = withLaterPlaces(i, placesFor(i, from.after, from.ways == TAPS_AFTER, places, byWay),
                                            places, later);
                if (byWay && from.ways == BOTH) {
                    // The two ways part here: each goes on alone, at half.
                    for (const uint8_t way : {ECHOES_BEFORE, TAPS_AFTER}) {
                        Reading half = from;
                        half.ways = way;
                        for (double& l : half.log) l -= std::log(static_cast<double>(WAYS_OF_READING));
                        found = withLaterPlaces(i, placesFor(i, from.after, way == TAPS_AFTER, places, byWay),
                                                places, later);
                        nextCount += successors(scores, half, i, places, found, next + nextCount);
                    }
                    continue;
                }
                nextCount += successors(scores, from, i, places, found, next + nextCount);
            }
            count = merged(next, nextCount, readings);
            if (below == NONE || count == 0) continue;
            // Each reading's alignments go on by a step into some of the
            // changes left, weighing together no more under a model than
            // UploadFutures allows from where it last placed one, their
            // priors summing to at most its own.
            double reach = NONE;
            for (int r = 0; r < count; ++r) {
                const double* f = byUpload.at(i + 1, readings[r].lastHeld);
                for (int c = 0; c < KEY_ORDER_MODEL_COUNT; ++c)
                    reach = std::max(reach, readings[r].log[c] + f[c]);
            }
            reach += logOfCount(count) + laterSlack;
            if (reach < below) {
                for (int c = 0; c < KEY_ORDER_MODEL_COUNT; ++c) logs[c] = reach;
                return;
            }
        }
        for (int c = 0; c < KEY_ORDER_MODEL_COUNT; ++c) {
            double sum = NONE;
            for (int r = 0; r < count; ++r) {
                const double e = readings[r].log[c];
                sum = sum == NONE ? e : std::max(sum, e) + std::log1p(std::exp(-std::abs(sum - e)));
            }
            logs[c] = sum;
        }
    }

private:
    struct Place {
        int at;
        double prior;  // log
        // The last of the upload's changes it reads as the held change's:
        // past `at` where a key on the kept tick is undone on the next.
        int through;
    };
    // Of as many readings kept, or places as likely.
    static double logOfCount(int count) {
        static_assert(MOST_READINGS == 4 && MOST_PLACES == 4, "a log for each count of readings or places");
        return LOG_OF_COUNT[count];
    }
    static const double LOG_OF_COUNT[];
    enum : uint8_t { ECHOES_BEFORE = 1, TAPS_AFTER = 2, BOTH = 3 };
    // Plain, so that the buffers of them a held change fills are not
    // cleared for it.
    struct Reading {
        uint8_t ways;  // the ways of reading it stands for
        int lastHeld, lastUpload;
        int after;  // the upload's change the next place is looked for after
        double log[KEY_ORDER_MODEL_COUNT];
    };

    // What `from` goes on to at the held run's ith change, placed at one of
    // `places` (`found` of them), or left out: into `out`, their count.
    int successors(const StepScores& scores, const Reading& from, int i, const Place* places, int found,
                   Reading* out) const {
        if (found == 0) {
            out[0] = from;  // none of its keys: left out
            return 1;
        }
        // The held run's next change comes first in the upload: this one
        // may have been left out (never where it is the upload's next).
        const bool leftOut = places[0].at > from.after + 1 && nextComesFirst(i, from.after, places[0].at);
        const double kept = leftOut ? std::log(KEPT) : 0;
        int count = 0;
        for (int k = 0; k < found; ++k) out[count++] = placed(scores, from, i, places[k], kept);
        if (leftOut) {
            out[count] = from;
            for (double& l : out[count].log) l += std::log(LEFT_OUT);
            ++count;
        }
        return count;
    }
    static unsigned held(uint8_t keys) { return keys & ~PlayerState::KEY_BIT_FIRE & (CopyOdds::Upload::KEYS - 1); }
    // Of the upload's changes of these keys (exactAt), the index of the
    // first after its change `after`; and how many lie between two.
    int firstAfter(unsigned keys, int after) const {
        return CopyOdds::Upload::firstAfter(up.exactAfter[keys & (CopyOdds::Upload::KEYS - 1)], after);
    }
    int countBetween(unsigned keys, int after, int before) const {
        return firstAfter(keys, before - 1) - firstAfter(keys, after);
    }

    // The reading `from` with the held run's ith change put on the upload's
    // pth, its prior's log `prior`, or `from` left as it is where the held
    // run's next change comes first in the upload (i left out).
    bool nextComesFirst(int i, int after, int p) const {
        if (i + 1 >= static_cast<int>(a.size())) return false;
        // No place of it comes before the upload's first change of its keys
        // after `after` less one (a key on its tick), nor, for a shot, the
        // first a key apart followed by it: mostly past p, and then it need
        // not be looked for.
        const unsigned keys = a[static_cast<size_t>(i + 1)].keys & (CopyOdds::Upload::KEYS - 1);
        const std::vector<int>& exact = up.exactAt[keys];
        const int k = firstAfter(keys, after);
        int earliest = k < static_cast<int>(exact.size()) ? exact[static_cast<size_t>(k)] - 1 : p;
        if (keys & PlayerState::KEY_BIT_FIRE) {
            const std::vector<int>& edited = up.keyOnTick[keys];
            const int e = CopyOdds::Upload::firstAfter(up.keyOnTickAfter[keys], after);
            if (e < static_cast<int>(edited.size())) earliest = std::min(earliest, edited[static_cast<size_t>(e)]);
        }
        if (earliest >= p) return false;
        const int q = placeFor(i + 1, after);
        return q >= 0 && q < p;
    }
    Reading placed(const StepScores& scores, const Reading& from, int i, const Place& place, double kept) const {
        Reading to = from;
        const int p = place.at;
        for (double& l : to.log) l += place.prior + kept;
        const std::vector<KeyChanges::Change>& b = up.changes;
        if (from.lastHeld >= 0) {
            const int heldTicks = a[static_cast<size_t>(i)].tick - a[static_cast<size_t>(from.lastHeld)].tick;
            const int off =
                std::abs(b[static_cast<size_t>(p)].tick - b[static_cast<size_t>(from.lastUpload)].tick - heldTicks);
            const size_t o = off < 2 ? static_cast<size_t>(off) : 2;
            const size_t r = scores.rateOf(heldTicks);
            for (int c = 0; c < KEY_ORDER_MODEL_COUNT; ++c)
                to.log[c] += scores.keyOrderScore[(static_cast<size_t>(c) * scores.rateCount + r) * OUTCOMES + o];
        }
        to.lastHeld = i;
        to.lastUpload = p;
        to.after = place.through;
        return to;
    }

    // The readings `next` merged where they stand alike, the MOST_READINGS
    // weighing most kept, into `out`; their count.
    static int merged(Reading* next, int count, Reading* out) {
        int kept = 0;
        for (int k = 0; k < count; ++k) {
            int same = -1;
            for (int o = 0; o < kept && same < 0; ++o)
                if (out[o].lastUpload == next[k].lastUpload && out[o].after == next[k].after &&
                    out[o].lastHeld == next[k].lastHeld &&
                    out[o].ways == next[k].ways)
                    same = o;
            if (same < 0) {
                out[kept++] = next[k];
                continue;
            }
            for (int c = 0; c < KEY_ORDER_MODEL_COUNT; ++c) {
                double& l = out[same].log[c];
                const double e = next[k].log[c];
                l = std::max(l, e) + std::log1p(std::exp(-std::abs(l - e)));
            }
        }
        if (kept > 1) std::sort(out, out + kept, [](const Reading& x, const Reading& y) { return x.log[0] > y.log[0]; });
        return std::min(kept, MOST_READINGS);
    }

    // Where the held run's ith change may go after the upload's change
    // `after`, into `places`: of the changes of its keys up to the first
    // that is no echo, the last (echoes before the owner's press; always for
    // a shot of its own, since shots into the air come before the owner's)
    // or, taps after, the first; the other end and the changes next to the
    // one taken at OTHER_END together; their count.
    int placesFor(int i, int after, bool tapsAfter, Place* places, bool& byWay) const {
        // Mostly the first change of its keys after `after` is no echo (the
        // upload goes on otherwise than back) and, but for a shot, its one
        // place: told apart here, before all that is looked at otherwise.
        const unsigned keys = a[static_cast<size_t>(i)].keys & (CopyOdds::Upload::KEYS - 1);
        if (keyOnTickBeforeNext(i, after)) {
            byWay = false;
            places[0] = {after + 1, 0, after + 1};
            return 1;
        }
        const std::vector<int>& exact = up.exactAt[keys];
        const int k = firstAfter(keys, after);
        if (!(keys & PlayerState::KEY_BIT_FIRE) && k < static_cast<int>(exact.size())) {
            const int p = exact[static_cast<size_t>(k)];
            if (!goesBack(p)) {
                byWay = false;
                places[0] = onTick(i, after, p, 0);
                return 1;
            }
        }
        return placesLookedFor(i, after, tapsAfter, places, byWay);
    }
    int placesLookedFor(int i, int after, bool tapsAfter, Place* places, bool& byWay) const {
        byWay = false;
        const int n = static_cast<int>(a.size());
        const unsigned keys = a[static_cast<size_t>(i)].keys & (CopyOdds::Upload::KEYS - 1);
        const int next = i + 1 < n ? a[static_cast<size_t>(i + 1)].keys : -1;
        const std::vector<int>& exact = up.exactAt[keys];
        if (keys & PlayerState::KEY_BIT_FIRE) {
            // A key more or fewer on a kept shot's tick (its Fire lasts the
            // tick): before any of its very keys, for sure.
            const std::vector<int>& edited = up.keyOnTick[keys];
            const int e = CopyOdds::Upload::firstAfter(up.keyOnTickAfter[keys], after);
            const int k = firstAfter(keys, after);
            if (e < static_cast<int>(edited.size())) {
                const int j = edited[static_cast<size_t>(e)];
                if (!shotIntoTheAirBefore(i, up.changes[static_cast<size_t>(j)].keys) &&
                    (k >= static_cast<int>(exact.size()) || j < exact[static_cast<size_t>(k)])) {
                    places[0] = {j, 0, j};
                    return 1;
                }
            }
        }
        int row[MOST_CANDIDATES];
        int count = 0;
        for (int k = firstAfter(keys, after); k < static_cast<int>(exact.size()) && count < MOST_CANDIDATES; ++k) {
            const int p = exact[static_cast<size_t>(k)];
            const Echo e = echoAt(i, p, next);
            if (e == ALTERNATING) return alternatives(i, p, after, places);
            row[count++] = p;
            if (e == NOT_ECHO) break;
        }
        if (count == 0) return 0;
        if (count == 1) {
            places[0] = onTick(i, after, row[0], 0);
            return 1;
        }
        // Shots into the air come before the owner's shot, but in a row of
        // his shots (a shot and its let-go) before any of them.
        const bool shotAlone = (keys & PlayerState::KEY_BIT_FIRE) && next != static_cast<int>(keys);
        const bool takeFirst = tapsAfter && !shotAlone;
        byWay = !shotAlone;
        // The end its way takes; the other end, and in a longer row the
        // changes next to the end taken, share OTHER_END (a copier's press
        // added on either side of the owner's in a row of his own).
        const int taken = takeFirst ? 0 : count - 1, step = takeFirst ? 1 : -1;
        const int others = std::min(count - 1, MOST_PLACES - 1);
        places[0] = onTick(i, after, row[taken], std::log(TAKEN));
        places[1] = onTick(i, after, row[count - 1 - taken], std::log(OTHER_END / others));
        for (int k = 2; k <= others; ++k)
            places[k] = onTick(i, after, row[taken + (k - 1) * step], std::log(OTHER_END / others));
        return others + 1;
    }
    // Whether the upload's next change after `after` is the held ith
    // change with a key more or fewer on its tick, undone by the held run's
    // next keys right after it: a copier's key on a kept tick where the
    // owner's next change leaves no tick to undo it otherwise.
    bool keyOnTickBeforeNext(int i, int after) const {
        const std::vector<KeyChanges::Change>& b = up.changes;
        const int q = after + 1;
        if (i + 1 >= static_cast<int>(a.size()) || q + 1 >= static_cast<int>(b.size())) return false;
        const unsigned keys = a[static_cast<size_t>(i)].keys & (CopyOdds::Upload::KEYS - 1);
        const unsigned heldBefore = i > 0 ? held(a[static_cast<size_t>(i - 1)].keys) : 0;
        const unsigned there = b[static_cast<size_t>(q)].keys;
        // It does what the held change does (each key it presses or lets go
        // the same), and one other key more or fewer: no tap or echo of
        // other keys reads so.
        if (!CopyOdds::Upload::oneKeyApart(there, keys) || ((there ^ keys) & (heldBefore ^ keys)) != 0) return false;
        // Followed by the held run's next change, or by that change with a
        // key on its own tick too.
        const unsigned then = b[static_cast<size_t>(q + 1)].keys, heldNext = a[static_cast<size_t>(i + 1)].keys;
        return then == heldNext ||
               (CopyOdds::Upload::oneKeyApart(then, heldNext) && ((then ^ heldNext) & (keys ^ heldNext)) == 0);
    }
    // Of the `found` places, the held change's own may be a later change of
    // its keys (what the keys took for it an echo a copier added before
    // it): the upload's next LATER changes of its keys within LATER_WITHIN
    // changes after the last read (Upload::later), each at LATER_SHARE /
    // LATER of the prior, the places found at the rest. Into `places`
    // after them where `later` (else left out, which only lowers the sum);
    // the count of all.
    int withLaterPlaces(int i, int found, Place* places, bool later) const {
        if (found == 0) return 0;
        int last = places[0].through;
        for (int k = 1; k < found; ++k) last = std::max(last, places[k].through);
        int at[LATER];
        const int count = up.later(a[static_cast<size_t>(i)].keys & (CopyOdds::Upload::KEYS - 1), last, at);
        if (count == 0) return found;
        for (int k = 0; k < found; ++k) places[k].prior += std::log(1 - LATER_SHARE);
        if (!later) return found;
        for (int k = 0; k < count; ++k) places[found + k] = {at[k], CopyOdds::Upload::laterLog(), at[k]};
        return found + count;
    }
    // The place `placesFor` gives most, echoes before (-1: none).
    int placeFor(int i, int after) const {
        Place places[MOST_PLACES];
        bool byWay = false;
        return placesFor(i, after, false, places, byWay) == 0 ? -1 : places[0].at;
    }
    // Whether `keys` are a shot with the keys held before the held ith
    // change: a shot into the air, not the owner's shot with a key on its
    // tick.
    bool shotIntoTheAirBefore(int i, unsigned keys) const {
        const unsigned heldBefore = i > 0 ? held(a[static_cast<size_t>(i - 1)].keys) : 0;
        return keys == (heldBefore | PlayerState::KEY_BIT_FIRE);
    }
    // The place of keyOnTick, read through p.
    Place onTick(int i, int after, int p, double prior) const { return {keyOnTick(i, after, p), prior, p}; }
    // A change of a held change's `keys` at the upload's p, or the change
    // before it where that has a key more or fewer and is no return to the
    // keys held before (a copier's key on the kept tick, undone on the next).
    int keyOnTick(int i, int after, int p) const {
        const std::vector<KeyChanges::Change>& b = up.changes;
        const unsigned keys = a[static_cast<size_t>(i)].keys;
        if (p <= after + 1 || p < 1) return p;
        const unsigned before = b[static_cast<size_t>(p - 1)].keys;
        if (keys & PlayerState::KEY_BIT_FIRE)
            // A shot with a key more or fewer, the key undone on the next
            // tick with Fire held on.
            return (before & PlayerState::KEY_BIT_FIRE) && CopyOdds::Upload::oneKeyApart(before, keys) &&
                           !shotIntoTheAirBefore(i, before)
                       ? p - 1
                       : p;
        const unsigned heldBefore = i > 0 ? held(a[static_cast<size_t>(i - 1)].keys) : 0;
        // Neither the held run's keys before (a key undone there) nor after
        // a tap of these keys.
        const bool tapBefore = p >= 2 && held(b[static_cast<size_t>(p - 2)].keys) == keys;
        return CopyOdds::Upload::oneKeyApart(before, keys) && before != heldBefore && !tapBefore ? p - 1 : p;
    }

    // Whether the upload's change p, of the held ith change's keys, may be
    // an echo of it: the owner's press then comes after.
    enum Echo { NOT_ECHO, ECHO, ALTERNATING };

    // Where the held run goes back and forth between the ith change's keys
    // and those before (a tap of its own, or a stretch of them), an echo of
    // these keys before the owner's press and one of the next keys after it
    // read alike: the upload's changes back and forth from p (taps of other
    // keys passed) more than the held run's are pairs added, and the owner's
    // press is any of the first of these keys, each as likely; into
    // `places`, their count.
    int alternatives(int i, int p, int after, Place* places) const {
        const std::vector<KeyChanges::Change>& b = up.changes;
        const unsigned x = a[static_cast<size_t>(i)].keys, y = b[static_cast<size_t>(p + 1)].keys;
        // Both runs' presses of them counted alike, taps of other keys
        // passed: what the upload has more of is what was added.
        int at[MOST_PLACES];
        int found = 0;
        const int heldCount = CopyOdds::Upload::backAndForth(a, i, x, y, nullptr, found);
        found = 0;
        const int uploadCount = CopyOdds::Upload::backAndForth(b, p, x, y, at, found);
        const int added = uploadCount > heldCount ? (uploadCount - heldCount) / 2 : 0;
        const int count = std::min(found, added + 1);
        if (x & PlayerState::KEY_BIT_FIRE) {
            // Shots into the air come before the owner's.
            places[0] = onTick(i, after, at[count - 1], 0);
            return 1;
        }
        // The pairs added lie anywhere in the stretch, each before one of
        // the held run's presses of these keys from here on or after them
        // all, as likely: none before this one with chance theirs / (theirs + added)
        // (theirs those presses), so that a stretch read again at each of its
        // changes pays for where its pairs lie about once, not at each.
        const int theirs = (heldCount + 1) / 2;
        const double noneHere = static_cast<double>(theirs) / (theirs + added);
        places[0] = onTick(i, after, at[0], count > 1 ? std::log(noneHere) : 0);
        for (int k = 1; k < count; ++k)
            places[k] = onTick(i, after, at[k], std::log((1 - noneHere) / (count - 1)));
        return count;
    }
    // Whether the upload goes back to the keys held before its change p
    // right after it.
    bool goesBack(int p) const { return up.goesBack(p); }
    Echo echoAt(int i, int p, int next) const {
        const std::vector<KeyChanges::Change>& b = up.changes;
        const int m = static_cast<int>(b.size()), n = static_cast<int>(a.size());
        const uint8_t keys = b[static_cast<size_t>(p)].keys;
        if (p + 1 >= m) return NOT_ECHO;
        // Back to the keys held before it, where the held run goes on
        // otherwise; where it goes back too, but the upload then presses
        // these keys again and the held run does not, either.
        if (goesBack(p)) return b[static_cast<size_t>(p + 1)].keys != next ? ECHO : ALTERNATING;
        if (keys & PlayerState::KEY_BIT_FIRE) {
            // Shots of these keys before the held run's next keys, more than
            // the held run fires in a row here.
            int heldRun = 0;
            while (i + heldRun < n && a[static_cast<size_t>(i + heldRun)].keys == keys) ++heldRun;
            if (i + heldRun >= n) return NOT_ECHO;
            const unsigned then = a[static_cast<size_t>(i + heldRun)].keys & (CopyOdds::Upload::KEYS - 1);
            // Up to the held run's next keys, or those keys with a shot on
            // their tick (a copier's Fire on the kept tick).
            int until = m;
            for (const unsigned k : {then, then | PlayerState::KEY_BIT_FIRE}) {
                const std::vector<int>& thenAt = up.exactAt[k];
                const int t = firstAfter(k, p);
                if (t < static_cast<int>(thenAt.size())) until = std::min(until, thenAt[static_cast<size_t>(t)]);
            }
            return countBetween(keys, p - 1, until) > heldRun ? ECHO : NOT_ECHO;
        }
        return NOT_ECHO;
    }

    const std::vector<KeyChanges::Change>& a;
    const CopyOdds::Upload& up;
};

const double KeyOrderAlignment::LOG_OF_COUNT[] = {0, std::log(1.0), std::log(2.0), std::log(3.0), std::log(4.0)};

// The key-order alignment's models' logs (NONE for runs with no change), and
// the most of them: what the bounds take beside their sums.
void keyOrderLogs(const StepScores& scores, const std::vector<KeyChanges::Change>& held,
                  const CopyOdds::Upload& up, double* logs, double below = NONE,
                  const KeyOrderFarSteps* far = nullptr) {
    for (int c = 0; c < KEY_ORDER_MODEL_COUNT; ++c) logs[c] = NONE;
    if (held.empty() || up.changes.empty()) return;
    KeyOrderAlignment(held, up).weigh(scores, logs, below, far);
}
// No less than any of them, or given up below `below`.
double mostKeyOrderLog(const StepScores& scores, const std::vector<KeyChanges::Change>& held,
                       const CopyOdds::Upload& up, double below = NONE,
                       const KeyOrderFarSteps* far = nullptr) {
    double logs[KEY_ORDER_MODEL_COUNT];
    keyOrderLogs(scores, held, up, logs, below, far);
    return *std::max_element(logs, logs + KEY_ORDER_MODEL_COUNT);
}

// Where an alignment may put each change of the held run (its cells): the
// CopyOdds::NEAREST of the upload's changes of its keys nearest in time to
// where the alignment stands, among those after it (a step goes on in the
// upload). Where it stands: on the cell of the last row that stood on one
// (below), plus the held run's interval since; at first, the held change's
// own tick. So a
// wait added or cut anywhere in a copy moves where its alignment looks along
// with its changes, and a row of no cells (the copy left that change out)
// moves nothing. Both passes find the same cells, which depend on the runs'
// changes alone, never on what a step weighs: leaving the other alignments
// out only lowers each sum, so the bound holds, and the work of a pair is
// bounded whatever the upload holds.
class Places {
public:
    explicit Places(const CopyOdds::Upload& up) : up(up) {
        for (int& j : stoodOn) j = -1;
    }
    // The cells of the held run's ith change `c` (`then` the next, if any),
    // asked for every i in order, as [lo, hi) into the upload's changes of
    // its keys.
    void next(int i, const KeyChanges::Change& c, const KeyChanges::Change* then, int& lo, int& hi) {
        const unsigned keys = c.keys & (CopyOdds::Upload::KEYS - 1);
        const std::vector<int>& at = up.at[keys];
        const std::vector<int32_t>& ticks = up.ticks[keys];
        int after = -1;
        for (int di = 1; di <= SKIP && di <= i && after < 0; ++di) after = stoodOn[(i - di) % (SKIP + 1)];
        const int least = after < 0 ? 0 : static_cast<int>(std::upper_bound(at.begin(), at.end(), after) - at.begin());
        const int32_t tick = standing ? standUpload + (c.tick - standHeld) : c.tick;
        int& first = firstOf[keys];
        nearestCells(ticks, tick, least, first, lo, hi);
        stoodOn[i % (SKIP + 1)] = -1;
        if (lo == hi) return;
        // Where the row stands: on a cell a copy may have kept, within a
        // tick of where it looked, or of the owner's keys and either the
        // upload's next change after where it stood or followed within
        // SKIP changes by the held run's next change's keys at its
        // interval within a tick (past a wait); the nearest, a
        // change a key apart a tick further (where a copier's key on a kept
        // tick is undone on the next, the change of the owner's keys), and
        // of two as near the one of the owner's keys. A row with none
        // stands nowhere: a change a copy left out, or merged into the one
        // before (a shot on the tick before a turn), moves nothing.
        int stand = -1;
        int32_t standFar = std::numeric_limits<int32_t>::max();
        for (int p = lo; p < hi; ++p) {
            const int j = at[static_cast<size_t>(p)];
            const bool apart = up.changes[static_cast<size_t>(j)].keys != c.keys;
            const int32_t off = std::abs(ticks[static_cast<size_t>(p)] - tick);
            if (off > 1 && (apart || (j != after + 1 && !followedAsHeld(j, c, then)))) continue;
            const int32_t far = 2 * (off + apart) + apart;
            if (far < standFar) {
                stand = p;
                standFar = far;
            }
        }
        if (stand < 0) return;
        stoodOn[i % (SKIP + 1)] = at[static_cast<size_t>(stand)];
        standing = true;
        standUpload = ticks[static_cast<size_t>(stand)];
        standHeld = c.tick;
    }

private:
    bool followedAsHeld(int j, const KeyChanges::Change& c, const KeyChanges::Change* then) const {
        if (!then) return false;
        const std::vector<KeyChanges::Change>& b = up.changes;
        for (int dj = 1; dj <= SKIP && j + dj < static_cast<int>(b.size()); ++dj) {
            const KeyChanges::Change& d = b[static_cast<size_t>(j + dj)];
            if (d.keys == then->keys &&
                std::abs(d.tick - b[static_cast<size_t>(j)].tick - (then->tick - c.tick)) <= 1)
                return true;
        }
        return false;
    }
    // The NEAREST of `ticks` from `least` on nearest `tick`, as [lo, hi).
    // `first`: the first of `ticks` not before `tick`, looked for from where
    // it was for the change of these keys before (where the alignment
    // stands mostly moves on a few changes; a search otherwise).
    void nearestCells(const std::vector<int32_t>& ticks, int32_t tick, int least, int& first, int& lo, int& hi) {
        const int count = static_cast<int>(ticks.size());
        if (first > 0 && ticks[static_cast<size_t>(first - 1)] >= tick)
            first = static_cast<int>(std::lower_bound(ticks.begin(), ticks.begin() + first, tick) - ticks.begin());
        for (int step = 0; step < 4 && first < count && ticks[static_cast<size_t>(first)] < tick; ++step) ++first;
        if (first < count && ticks[static_cast<size_t>(first)] < tick)
            first = static_cast<int>(std::lower_bound(ticks.begin() + first, ticks.end(), tick) - ticks.begin());
        // Both ways out from the tick, the nearer first (before it on a
        // tie), without a branch on which: which is nearer is a coin toss a
        // processor cannot foresee.
        lo = std::max(first, least);
        hi = lo;
        constexpr int32_t NONE_LEFT = std::numeric_limits<int32_t>::max();
        for (int k = 0; k < CopyOdds::NEAREST; ++k) {
            const int32_t before = lo > least ? tick - ticks[static_cast<size_t>(lo - 1)] : NONE_LEFT;
            const int32_t after = hi < count ? ticks[static_cast<size_t>(hi)] - tick : NONE_LEFT;
            if (before == NONE_LEFT && after == NONE_LEFT) break;
            const int takeBefore = before <= after;
            lo -= takeBefore;
            hi += 1 - takeBefore;
        }
    }

    const CopyOdds::Upload& up;
    int stoodOn[SKIP + 1];  // the upload's change each of the last rows stood on, -1: none
    bool standing = false;
    int32_t standUpload = 0, standHeld = 0;
    int firstOf[CopyOdds::Upload::KEYS] = {};
};

// What the steps into the held run's ith change weigh together at most, as
// the log of one and their sum: each change ends at most one step of an
// alignment, reached back from one of SKIP changes of the held run by one of
// STEP_KINDS kinds of step.
double stepsIntoAtMost(const StepScores& scores, const std::vector<KeyChanges::Change>& a, int i) {
    size_t r[SKIP];
    for (int di = 1; di <= SKIP; ++di) r[di - 1] = di <= i ? scores.rateOf(a[i].tick - a[i - di].tick) : scores.rateCount;
    const size_t kinds = scores.rateCount + 1;
    return scores.backLog[(r[0] * kinds + r[1]) * kinds + r[2]];
}

// The sums over alignments are far past any double on long runs (far above
// for a copy, far below for independent runs): both passes keep each row as
// plain numbers times e^(its scale), by this one scheme. A row's scale is the
// largest of the rows its steps come from, or its starts' log where those are
// far above them or there are none (rowScale): every factor taking a row into
// another is then at most one (into), never infinite, so an empty row (of
// scale NONE) adds nothing rather than NaN. A row is moved to another scale
// only when its largest leaves [1e-100, 1e100] (settled), so most rows take
// no exp or log. The alignments that ended are a sum of their own (Total).
namespace scaled {

constexpr double STARTS_FAR_ABOVE = 300;
// e^(from - to): what numbers at scale `from` are at `to` (at most one, or
// e^STARTS_FAR_ABOVE for starts); nothing for a row of none.
double into(double from, double to) {
    if (from == NONE) return 0;
    if (from == to) return 1;
    return from - to < -745 ? 0 : std::exp(from - to);
}
// The scale of a row whose steps come from rows at `back` (NONE: none) and
// whose starts weigh at most e^startLog.
double rowScale(const double* back, int count, double startLog) {
    double ref = NONE;
    for (int k = 0; k < count; ++k) ref = std::max(ref, back[k]);
    return ref == NONE || startLog - ref > STARTS_FAR_ABOVE ? startLog : ref;
}
// What a row whose largest number is `largest` is divided by to keep its
// numbers in range (its scale then rises by the log of it): 1 while in range.
double settleBy(double largest) { return largest > 1e100 || largest < 1e-100 ? largest : 1; }
// A sum of numbers at several scales, kept at the largest.
struct Total {
    double sum = 0, scale = NONE;
    void add(double value, double at) {
        if (!(value > 0) || at == NONE) return;
        if (scale == NONE || at > scale) {
            sum = sum * into(scale, at) + value;
            scale = at;
        } else {
            sum += value * into(at, scale);
        }
        const double by = settleBy(sum);
        if (by != 1) {
            sum /= by;
            scale += std::log(by);
        }
    }
    double log() const { return sum > 0 ? scale + std::log(sum) : NONE; }
};

}  // namespace scaled

// What the rest of the held run can bring an alignment standing on a row
// (each of its alignments that go on and their ends) to at most, for the
// one-pass bound's give-up: f(l) for row l, worked out backwards from the
// last change, the most over the models of one (its end, at most one) plus,
// over di, what every step from row l into row l + di can weigh together
// under the model (backWeight, as in backLog) times f(l + di). Each model's
// alignments go on by its own steps, so each model's is no more than that.
// An alignment steps into a row from one row back: a row it passes over
// adds nothing to it (backLog's product over the rows left counts each row
// as passed over and as stepped into, about twice as much a row). In plain
// numbers times STEP^(a scale), so that no log is taken but where asked.
class Futures {
public:
    void workOut(const StepScores& scores, const std::vector<KeyChanges::Change>& a) {
        const int n = static_cast<int>(a.size());
        value.resize(static_cast<size_t>(n) + 1);
        scale.resize(static_cast<size_t>(n) + 1);
        mostAt.resize(static_cast<size_t>(n) + 1);
        value[static_cast<size_t>(n)] = 0;
        scale[static_cast<size_t>(n)] = 0;
        mostAt[static_cast<size_t>(n)] = n;
        const size_t rates = scores.rateCount;
        for (int l = n - 1; l >= 0; --l) {
            int top = 0;
            for (int di = 1; di <= SKIP && l + di < n; ++di) top = std::max(top, scale[static_cast<size_t>(l + di)]);
            double f[SKIP + 1] = {};
            size_t r[SKIP + 1] = {};
            int steps = 0;
            for (int di = 1; di <= SKIP && l + di < n; ++di, ++steps) {
                f[di] = value[static_cast<size_t>(l + di)] * down(top - scale[static_cast<size_t>(l + di)]);
                r[di] = scores.rateOf(a[static_cast<size_t>(l + di)].tick - a[static_cast<size_t>(l)].tick);
            }
            // Every model's sum side by side (the processor's vectors take
            // several models at once), then the most of them.
            double sum[MODEL_COUNT];
            for (int m = 0; m < MODEL_COUNT; ++m) sum[m] = down(top);
            for (int di = 1; di <= steps; ++di) {
                const double* w = &scores.backWeightByModel[(static_cast<size_t>(di) * rates + r[di]) * MODEL_COUNT];
                for (int m = 0; m < MODEL_COUNT; ++m) sum[m] += w[m] * f[di];
            }
            double most = 0;
            for (int m = 0; m < MODEL_COUNT; ++m) most = std::max(most, sum[m]);
            if (most > STEP) {
                most /= STEP;
                ++top;
            }
            const size_t at = static_cast<size_t>(l);
            value[at] = most;
            scale[at] = top;
            // Each value is at least one (f is), and below STEP but at scale
            // 0: by scale first, then value.
            const size_t was = static_cast<size_t>(mostAt[at + 1]);
            const bool more = top > scale[was] || (top == scale[was] && most > value[was]);
            mostAt[at] = more ? l : mostAt[at + 1];
        }
    }
    // log f(l); and the log of the most f(k) for k >= l (the starts after
    // a row go on by no more), for l < n.
    double log(int l) const { return logOf(value[static_cast<size_t>(l)], scale[static_cast<size_t>(l)]); }
    double mostLog(int l) const { return log(mostAt[static_cast<size_t>(l)]); }
    // No more than log f(l), without a log: m 2^e is at least 2^(e - 1).
    double logAtLeast(int l) const {
        int exponent = 0;
        std::frexp(value[static_cast<size_t>(l)], &exponent);
        return (exponent - 1) * std::log(2.0) + scale[static_cast<size_t>(l)] * LOG_STEP;
    }
    // What its rows hold, in bytes.
    size_t bytes() const {
        return value.capacity() * sizeof(double) + (scale.capacity() + mostAt.capacity()) * sizeof(int);
    }

private:
    static constexpr double STEP = 1e200;
    const double LOG_STEP = std::log(STEP);
    // STEP^-k for k >= 0, rounded up: never below what it stands for.
    static double down(int k) { return k == 0 ? 1 : k == 1 ? 1 / STEP : std::numeric_limits<double>::min(); }
    double logOf(double v, int k) const { return v > 0 ? std::log(v) + k * LOG_STEP : 0; }
    std::vector<double> value;
    // Each row's scale, and the row k >= l of the most f(k): kept for runs
    // held across uploads (CopyOdds::Held), so as few bytes a row as may be.
    std::vector<int> scale, mostAt;
};

}  // namespace

// The held run's part of the one-pass bound: its Futures, and what a
// key-order reading's steps into its changes from far back weigh at most,
// under the rates they were worked out by.
struct CopyOdds::Held {
    const LevelRates* rates = nullptr;
    int changes = 0;
    Futures futures;
    KeyOrderFarSteps keyOrderFarSteps;
};

std::shared_ptr<const CopyOdds::Held> CopyOdds::prepare(const KeyChanges& held, const LevelRates& levelRates) {
    std::unique_ptr<StepScores> own;
    auto out = std::make_shared<Held>();
    out->rates = &levelRates;
    out->changes = held.size();
    const StepScores& scores = stepScores(levelRates, own);
    out->futures.workOut(scores, held.list());
    out->keyOrderFarSteps.workOut(scores, held.list());
    return out;
}

size_t CopyOdds::bytesOf(const Held& held) {
    return sizeof held + held.futures.bytes() + held.keyOrderFarSteps.bytes();
}

namespace {

// None should arise (the scheme above keeps every factor finite), but a sum
// that is not a number must never read as "not a copy": the passes then
// answer the most evidence runs of their lengths can have, and the upload is
// judged in full.
bool notANumber(double sum) { return sum != sum; }

// A row of the sums: the alignments ending at one change of the held run,
// on each of its cells, the upload's changes of its keys [lo, hi).
struct Row {
    const std::vector<int>* at = nullptr;
    const std::vector<int>* exactBefore = nullptr;  // the Upload's, of these keys
    int lo = 0, hi = 0;
    double value[CopyOdds::NEAREST];
    double scale = NONE;  // NONE: a row of no values
    double sum = 0;
};

// Adds to each cell of `here` the steps from `back`, di
// changes of the held run before, whose interval is `heldTicks` long (of
// rate `rate`), `from` scaling back's values to here's. Linear in the cells:
// a plain step comes from one of the SKIP changes before; every bridge
// weighs what it comes from by the same fall per change of these keys it
// passes, so their sum goes on from cell to cell, the miss's weight on it
// and the few that agree (by their ticks) weighed again.
void stepsInto(const StepScores& scores, const double* weights, const CopyOdds::Upload& up, const Row& back, Row& here,
               int di, int heldTicks, size_t rate, double from) {
    const std::vector<KeyChanges::Change>& b = up.changes;
    if (back.lo >= back.hi || here.lo >= here.hi) return;
    double plain[SKIP + 1][OUTCOMES], bridge[OUTCOMES];
    for (int o = 0; o < OUTCOMES; ++o) {
        for (int dj = 1; dj <= SKIP; ++dj) plain[dj][o] = weights[scores.at(0, di, dj, rate, o)];
        bridge[o] = weights[scores.at(0, di, BRIDGE, rate, o)] * (1 - BRIDGE_FALL);
    }
    auto outcomeOf = [&](int j, int j0) {
        const int off = std::abs(b[static_cast<size_t>(j)].tick - b[static_cast<size_t>(j0)].tick - heldTicks);
        return off < 2 ? off : 2;
    };
    // The bridges' sum for cell p: each cell q of back that a bridge can leave
    // (j0 <= j - 2) times BRIDGE_FALL^(r - 1), r - 1 the changes of these
    // very keys from j0 + 2 to it, exact(passed(q), p) (`passed` walks here's
    // list along with q). Only a cell of the very keys is a bridge's.
    const std::vector<int>& mine = *here.at;
    const std::vector<int>& exactBefore = *here.exactBefore;
    auto exact = [&](int from, int to) { return exactBefore[static_cast<size_t>(to)] - exactBefore[static_cast<size_t>(from)]; };
    double bridged = 0;
    int q = back.lo, agreeing = back.lo;
    int passed = static_cast<int>(std::lower_bound(mine.begin(), mine.end(), (*back.at)[static_cast<size_t>(back.lo)] + 2) -
                                  mine.begin());
    for (int p = here.lo; p < here.hi; ++p) {
        const int j = mine[static_cast<size_t>(p)];
        if (p > here.lo) bridged *= bridgeFall(exact(p - 1, p));
        for (; q < back.hi && (*back.at)[static_cast<size_t>(q)] <= j - 2; ++q) {
            const double pv = back.value[q - back.lo];
            if (pv == 0) continue;
            const int from0 = (*back.at)[static_cast<size_t>(q)] + 2;
            while (passed < p && mine[static_cast<size_t>(passed)] < from0) ++passed;
            bridged += pv * bridgeFall(exact(passed, p));
        }
        const bool bridgeable = exact(p, p + 1) == 1;
        double sum = bridgeable ? bridged * bridge[2] : 0;
        // The cells of back within a tick of agreeing: their bridge weighed again.
        const int32_t want = b[static_cast<size_t>(j)].tick - heldTicks;
        while (agreeing < back.hi && b[static_cast<size_t>((*back.at)[static_cast<size_t>(agreeing)])].tick < want - 1)
            ++agreeing;
        for (int k = agreeing; k < back.hi && k < q && bridgeable; ++k) {
            const int j0 = (*back.at)[static_cast<size_t>(k)];
            if (b[static_cast<size_t>(j0)].tick > want + 1) break;
            const double pv = back.value[k - back.lo];
            const int o = outcomeOf(j, j0);
            if (pv == 0 || o == 2) continue;
            const int past = static_cast<int>(std::lower_bound(mine.begin(), mine.begin() + p, j0 + 2) - mine.begin());
            sum += pv * bridgeFall(exact(past, p)) * (bridge[o] - bridge[2]);
        }
        // Plain steps, from the cells of back among the SKIP changes before.
        for (int k = back.lo; k < back.hi; ++k) {
            const int j0 = (*back.at)[static_cast<size_t>(k)], dj = j - j0;
            if (dj >= 1 && dj <= SKIP) sum += back.value[k - back.lo] * plain[dj][outcomeOf(j, j0)];
        }
        here.value[p - here.lo] += sum * from;
    }
}

// The log of the sum, over every alignment, of its prior times its
// likelihood ratio, each step weighed by `weights` (a model's, at(model, ...),
// or the most of all models') and an end off the runs' last changes by
// `endWeight`. Alignments are sums, not only the best one: a copy's edits
// can be read several ways, and each way is evidence. An alignment puts each
// change of the held run on one of its cells (Places). Each row is plain
// numbers times e^(its scale), as `scaled` keeps them. With `future` (what
// steps ending after each row can weigh together at most, as logs from the
// end), the sum is given up as soon as it cannot reach `below`, and a looser
// bound is returned.
double alignmentsSum(const StepScores& scores, const double* weights, double endWeight,
                     const std::vector<KeyChanges::Change>& a, const CopyOdds::Upload& byKeys,
                     const std::vector<double>* future = nullptr, double below = NONE) {
    const std::vector<KeyChanges::Change>& b = byKeys.changes;
    const int n = static_cast<int>(a.size()), m = static_cast<int>(b.size());
    if (n == 0 || m == 0) return NONE;
    constexpr int rows = SKIP + 1;
    Row row[rows];
    scaled::Total ended;  // the alignments that ended so far
    auto addLogs = [](double x, double y) {
        if (x == NONE) return y;
        if (y == NONE) return x;
        return std::max(x, y) + std::log1p(std::exp(-std::abs(x - y)));
    };
    Places places(byKeys);
    for (int i = 0; i < n; ++i) {
        Row& here = row[i % rows];
        const unsigned keys = a[i].keys & (CopyOdds::Upload::KEYS - 1);
        here.at = &byKeys.at[keys];
        here.exactBefore = &byKeys.exactBefore[keys];
        int lo, hi;
        places.next(i, a[i], i + 1 < n ? &a[i + 1] : nullptr, lo, hi);
        here.lo = lo;
        here.hi = hi;
        // The row's starts weigh no more than this (its first cell's share is at most 1/2).
        const double startLog = lo < hi ? startLogOfHeld(i) : NONE;
        double backScale[SKIP];
        for (int di = 1; di <= SKIP; ++di) backScale[di - 1] = di <= i ? row[(i - di) % rows].scale : NONE;
        double ref = scaled::rowScale(backScale, SKIP, startLog);
        double from[SKIP + 1] = {};
        size_t heldRate[SKIP + 1] = {};
        int heldTicks[SKIP + 1] = {};
        for (int di = 1; di <= SKIP && di <= i; ++di) {
            from[di] = scaled::into(backScale[di - 1], ref);
            heldTicks[di] = a[i].tick - a[i - di].tick;
            heldRate[di] = scores.rateOf(heldTicks[di]);
        }
        const double start = scaled::into(startLog, ref);
        double largest = 0, rowEnded = 0, all = 0;
        for (int p = lo; p < hi; ++p) here.value[p - lo] = start * startShare(p);
        for (int di = 1; di <= SKIP && di <= i; ++di)
            if (from[di] != 0) stepsInto(scores, weights, byKeys, row[(i - di) % rows], here, di,
                                         heldTicks[di], heldRate[di], from[di]);
        for (int p = lo; p < hi; ++p) {
            const int j = (*here.at)[static_cast<size_t>(p)];
            const double v = here.value[p - lo] *= keyShare(a[i].keys, b[static_cast<size_t>(j)].keys);
            largest = std::max(largest, v);
            all += v;
            // An alignment ends with the prior left for ending, but at the
            // last change of either run, where no step can follow, for sure:
            // the priors of all alignments still sum to at most one.
            rowEnded += v * (i == n - 1 || j == m - 1 ? 1 : endWeight);
        }
        if (largest == 0) {
            here.scale = NONE;
        } else {
            const double by = scaled::settleBy(largest);
            if (by != 1) {
                for (int p = lo; p < hi; ++p) here.value[p - lo] /= by;
                all /= by;
                rowEnded /= by;
                ref += std::log(by);
            }
            here.scale = ref;
            here.sum = all;
            ended.add(rowEnded, ref);
        }
        if (!future || below == NONE || i + 1 == n) continue;
        // Any alignment still to end goes on from one of the last SKIP rows
        // or starts after this one (all those starts weigh 2^-(i+1)
        // together), and its steps after this row weigh at most `future`.
        const double startsAfter = startLogOfHeld(i), after = (*future)[static_cast<size_t>(i)];
        if (startsAfter + after >= below) continue;  // it cannot be given up yet
        scaled::Total goingOn;
        goingOn.add(1, startsAfter);
        for (int r = 0; r < SKIP && r <= i; ++r) goingOn.add(row[(i - r) % rows].sum, row[(i - r) % rows].scale);
        const double most = addLogs(ended.log(), goingOn.log() + after);
        if (most < below) return most;
    }
    return ended.log();
}

}  // namespace

std::vector<CopyOdds::Step> CopyOdds::correspondingSteps(const KeyChanges& held, const KeyChanges& upload) {
    const std::vector<KeyChanges::Change>& a = held.list();
    const std::vector<KeyChanges::Change>& b = upload.list();
    const size_t n = a.size(), m = b.size();
    std::vector<int> common((n + 1) * (m + 1), 0);  // of the suffixes from (i, j)
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            common[i * (m + 1) + j] = a[i].keys == b[j].keys
                                          ? 1 + common[(i + 1) * (m + 1) + j + 1]
                                          : std::max(common[(i + 1) * (m + 1) + j], common[i * (m + 1) + j + 1]);
    std::vector<std::pair<size_t, size_t>> pairs;
    for (size_t i = 0, j = 0; i < n && j < m;) {
        if (a[i].keys == b[j].keys && common[i * (m + 1) + j] == 1 + common[(i + 1) * (m + 1) + j + 1]) {
            pairs.emplace_back(i++, j++);
        } else if (common[(i + 1) * (m + 1) + j] >= common[i * (m + 1) + j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    std::vector<Step> out;
    for (size_t k = 0; k < pairs.size(); ++k)
        for (size_t back = 1; back <= k && back <= static_cast<size_t>(MOST_SKIPPED) + 1; ++back) {
            const auto& p = pairs[k - back];
            const int di = static_cast<int>(pairs[k].first - p.first), dj = static_cast<int>(pairs[k].second - p.second);
            if (di > MOST_SKIPPED + 1 || dj > MOST_SKIPPED + 1) break;
            out.push_back({di, dj, a[pairs[k].first].tick - a[p.first].tick, b[pairs[k].second].tick - b[p.second].tick});
        }
    return out;
}

double CopyOdds::mostEvidence(int heldChanges, int uploadChanges, const LevelRates& rates) {
    // The starts and the ends weigh at most one together. Each alignment is
    // a set of the held run's changes after its start, each reached by one
    // of SKIP * STEP_KINDS kinds of step (a bridge's shares sum to one): all of them together weigh at most the product,
    // over those changes, of one and every step at its most; and no
    // alignment takes more steps than the shorter run has changes less one.
    std::unique_ptr<StepScores> own;
    const double step = stepScores(rates, own).mostStep;
    return std::max(0, std::min(heldChanges, uploadChanges) - 1) * std::log1p(SKIP * STEP_KINDS * step);
}

double CopyOdds::needed(size_t compared, size_t rank) {
    // The shares sum to less than one over the ranks 1 to `compared`.
    const double n = static_cast<double>(std::max<size_t>(compared, 1));
    const double k = rank == 0 ? n : static_cast<double>(std::min<size_t>(rank, compared == 0 ? 1 : compared));
    const double share = 0.5 / n + 0.5 / (k * (k + 1));
    return std::log(UPLOADS_EVER / (BOUND * share));
}

CopyOdds::Judgement CopyOdds::judge(const KeyChanges& held, const KeyChanges& upload, const LevelRates& rates) {
    return judge(held, Upload(upload, false), rates);
}

CopyOdds::Judgement CopyOdds::judge(const KeyChanges& held, const Upload& upload, const LevelRates& rates) {
    // Every model's sum, each with the prior of one in their count.
    std::unique_ptr<StepScores> own;
    const StepScores& scores = stepScores(rates, own);
    const size_t perModel = scores.weight.size() / MODEL_COUNT;
    double sum = NONE;
    auto add = [&sum](double e) {
        if (e == NONE) return;
        sum = sum == NONE ? e : std::max(sum, e) + std::log1p(std::exp(-std::abs(sum - e)));
    };
    // The models summed over alignments share KEY_ORDER_SHARE's rest, the
    // key-order alignment's models that share.
    const double eachSummed = std::log((1 - KEY_ORDER_SHARE) / MODEL_COUNT);
    const double eachKeyOrder = std::log(KEY_ORDER_SHARE / KEY_ORDER_MODEL_COUNT);
    for (int m = 0; m < MODEL_COUNT; ++m) {
        const double e = alignmentsSum(scores, &scores.weight[static_cast<size_t>(m) * perModel],
                                       1 - MODELS[m].carryOn, held.list(), upload);
        if (e != NONE) add(e + eachSummed);
    }
    double keyOrder[KEY_ORDER_MODEL_COUNT];
    keyOrderLogs(scores, held.list(), upload, keyOrder);
    for (double e : keyOrder)
        if (e != NONE) add(e + eachKeyOrder);
    Judgement out;
    out.evidence = notANumber(sum) ? mostEvidence(held.size(), static_cast<int>(upload.changes.size()), rates)
                   : sum == NONE   ? 0
                                   : std::max(0.0, sum);
    return out;
}

double CopyOdds::evidenceBound(const KeyChanges& held, const KeyChanges& upload, const LevelRates& levelRates,
                               double below) {
    return evidenceBound(held, Upload(upload), levelRates, below);
}

namespace {
double quickBoundOf(const KeyChanges& held, const CopyOdds::Upload& up, const LevelRates& levelRates, double below,
                    const CopyOdds::Held* prepared, double* keyOrderWeighed);
}

double CopyOdds::evidenceBound(const KeyChanges& held, const Upload& upload, const LevelRates& levelRates,
                               double below, const Held* prepared) {
    // The key-order reading as the one-pass bound weighed it, given up
    // below the same `below`: not weighed twice.
    double keyOrder = NONE;
    bool keyOrderWeighed = false;
    if (below != NONE) {
        const double quick = quickBoundOf(held, upload, levelRates, below, prepared, &keyOrder);
        if (quick < below) return quick;
        keyOrderWeighed = !held.list().empty() && !upload.changes.empty();
    }
    std::unique_ptr<StepScores> own;
    const StepScores& scores = stepScores(levelRates, own);
    const std::vector<KeyChanges::Change>& a = held.list();
    const int n = static_cast<int>(a.size());
    // What the steps ending after each change of the held run can weigh
    // together: each change ends at most one step of an alignment, reached
    // back from one of SKIP changes of the held run by one of STEP_KINDS
    // kinds of step.
    std::vector<double> future(static_cast<size_t>(n), 0);
    double later = 0;
    for (int i = n - 1; i >= 0; --i) {
        future[static_cast<size_t>(i)] = later;
        later += stepsIntoAtMost(scores, a, i);
    }
    // Every model's steps and end weigh no more than the most of them, so
    // its sum is no more than this one, and the models' mean no more again.
    const double sum = alignmentsSum(scores, scores.mostWeight.data(), std::exp(scores.mostEnd), a, upload, &future,
                                     below);
    if (notANumber(sum)) return mostEvidence(n, static_cast<int>(upload.changes.size()), levelRates);
    // The key-order alignment's models are the mixture's too: no more than the most of them.
    return std::max({0.0, sum, keyOrderWeighed ? keyOrder : mostKeyOrderLog(scores, a, upload, below)});
}

double CopyOdds::keyOrderLog(const KeyChanges& held, const Upload& upload, const LevelRates& levelRates,
                             double below, const Held* prepared) {
    std::unique_ptr<StepScores> own;
    const StepScores& scores = stepScores(levelRates, own);
    const bool kept = prepared && prepared->rates == &levelRates && prepared->changes == held.size();
    return mostKeyOrderLog(scores, held.list(), upload, below, kept ? &prepared->keyOrderFarSteps : nullptr);
}

double CopyOdds::quickBound(const KeyChanges& held, const KeyChanges& upload, const LevelRates& levelRates,
                            double below) {
    return quickBound(held, Upload(upload), levelRates, below);
}

double CopyOdds::quickBound(const KeyChanges& held, const Upload& up, const LevelRates& levelRates, double below,
                            const Held* prepared) {
    return quickBoundOf(held, up, levelRates, below, prepared, nullptr);
}

namespace {

// quickBound, telling what it weighed the key-order reading at (when it
// did) in `keyOrderWeighed`.
double quickBoundOf(const KeyChanges& held, const CopyOdds::Upload& up, const LevelRates& levelRates, double below,
                    const CopyOdds::Held* prepared, double* keyOrderWeighed) {
    using Upload = CopyOdds::Upload;
    constexpr int NEAREST = CopyOdds::NEAREST;
    std::unique_ptr<StepScores> own;
    const StepScores& scores = stepScores(levelRates, own);
    const std::vector<KeyChanges::Change>& a = held.list();
    const int n = static_cast<int>(a.size());
    if (n == 0 || up.changes.empty()) return 0;
    // With `below`: what the rest of the held run can bring each row to
    // (Futures) and each key-order reading to (UploadFutures), to give
    // up once what is left cannot reach it; a hair over for what working
    // it out row by row rounds off. Into a buffer of the thread's own, so
    // that a pass allocates nothing once its thread has bounded a run as
    // long; or as prepared before, for this run.
    thread_local Futures ownFutures;
    const bool keptFutures = prepared && prepared->rates == &levelRates && prepared->changes == n;
    // The key-order alignment's models are the mixture's too: the bound is
    // no less than the most of them.
    const double keyOrder =
        mostKeyOrderLog(scores, a, up, below, keptFutures ? &prepared->keyOrderFarSteps : nullptr);
    if (keyOrderWeighed) *keyOrderWeighed = keyOrder;
    if (below != NONE && !keptFutures) ownFutures.workOut(scores, a);
    const Futures& futures = keptFutures ? prepared->futures : ownFutures;
    const double laterSlack = 1e-9 * (1 + n);
    // evidenceBound's sum (alignmentsSum, every step at the most of the
    // models) by rows alone: what a row's cells hold together. From a cell
    // of the row di back, the steps into this row weigh what its steps to
    // each of this row's cells do at their outcome, a bridge's share falling
    // at least by BRIDGE_FALL a cell of the very keys it passes; each row's
    // sum is no more than the rows' it comes from times the most any of
    // their cells' steps weigh. The starts of a row's cells weigh 2^-(i+1) times their shares.
    // Each cell's steps and starts weigh its keyShare. So each row's sum, its
    // ends and the whole are no lower.
    const int lastChange = static_cast<int>(up.changes.size()) - 1;
    const double endWeight = std::exp(scores.mostEnd), lastEnd = std::max(1.0, endWeight);
    // A row's cells copied out: each the upload's change and its tick less
    // the held change's. A step's outcome between two cells is how far their
    // offsets differ (the upload's interval less the held run's), so the
    // pairs of cells are weighed from these alone.
    struct Cells {
        int count = 0;
        int at[NEAREST];
        int32_t off[NEAREST];
        double keyShare[NEAREST];
        bool exact[NEAREST];  // of the held change's very keys: a bridge's
        double sum = 0;
        double scale = NONE;  // NONE: a row of nothing
    };
    Cells row[SKIP + 1];
    scaled::Total ended;
    // The starts after the row before, 2^-i, at scale startAt: halved from
    // row to row, worked out again only when the rows' scale moves.
    double start = 1, startAt = 0;
    const size_t stride = scores.rateCount * OUTCOMES;
    Places places(up);
    for (int i = 0; i < n; ++i) {
        start *= 0.5;
        // The rates of the intervals back over one, two and three changes,
        // for the steps into this row and what it takes from `later`.
        size_t rate[SKIP + 1];
        for (int di = 1; di <= SKIP; ++di)
            rate[di] = di <= i ? scores.rateOf(a[i].tick - a[i - di].tick) : scores.rateCount;
        Cells& here = row[i % (SKIP + 1)];
        const unsigned keys = a[i].keys & (Upload::KEYS - 1);
        const std::vector<int32_t>& ticks = up.ticks[keys];
        int lo, hi;
        places.next(i, a[i], i + 1 < n ? &a[i + 1] : nullptr, lo, hi);
        here.count = hi - lo;
        if (lo == hi) {
            here.sum = 0;
            here.scale = NONE;
            continue;
        }
        for (int p = lo; p < hi; ++p) {
            here.at[p - lo] = up.at[keys][static_cast<size_t>(p)];
            here.off[p - lo] = ticks[static_cast<size_t>(p)] - a[i].tick;
            here.keyShare[p - lo] = keyShare(a[i].keys, up.changes[static_cast<size_t>(here.at[p - lo])].keys);
            here.exact[p - lo] = here.keyShare[p - lo] == 1;
        }
        double backScale[SKIP];
        for (int di = 1; di <= SKIP; ++di) backScale[di - 1] = di <= i ? row[(i - di) % (SKIP + 1)].scale : NONE;
        const double ref = scaled::rowScale(backScale, SKIP, startLogOfHeld(i));
        if (ref != startAt) {
            start = scaled::into(startLogOfHeld(i), ref);
            startAt = ref;
        }
        double sum = 0;
        for (int p = lo; p < hi; ++p) sum += start * (oneOver(p + 1) - oneOver(p + 2)) * here.keyShare[p - lo];
        for (int di = 1; di <= SKIP && di <= i; ++di) {
            const Cells& back = row[(i - di) % (SKIP + 1)];
            const double from = scaled::into(back.scale, ref);
            if (from == 0) continue;
            const double* plain = &scores.mostWeight[scores.at(0, di, 1, rate[di], 0)];  // at (dj - 1) * stride + o
            const double* bridge = &scores.mostWeight[scores.at(0, di, BRIDGE, rate[di], 0)];
            double most = 0;
            // The cells of this row past back's qth: both lists rise, so
            // the first of them only moves on.
            int first = 0;
            for (int q = 0; q < back.count; ++q) {
                const int from = back.at[q];
                const int32_t fromOff = back.off[q];
                while (first < here.count && here.at[first] <= from) ++first;
                double out = 0, share = 1 - BRIDGE_FALL;
                for (int p = first; p < here.count; ++p) {
                    const int dj = here.at[p] - from;
                    const int32_t off = here.off[p] - fromOff;
                    const size_t o = off < -1 || off > 1 ? 2 : static_cast<size_t>(off < 0 ? -off : off);
                    double w = dj <= SKIP ? plain[static_cast<size_t>(dj - 1) * stride + o] : 0;
                    if (dj >= 2 && here.exact[p]) {
                        w += bridge[o] * share;
                        share *= BRIDGE_FALL;
                    }
                    out += w * here.keyShare[p];
                }
                most = std::max(most, out);
            }
            sum += back.sum * from * most;
        }
        // A row may sum to nothing though it has cells: none follows a cell
        // of the rows before, and the starts have underflowed beside what
        // the rows weigh (a long copy). It is then an empty row.
        const double by = scaled::settleBy(sum);
        here.sum = sum / by;
        here.scale = sum == 0 ? NONE : by == 1 ? ref : ref + std::log(by);
        // At the last change of either run an alignment ends for sure.
        const bool last = i == n - 1 || here.at[here.count - 1] == lastChange;
        ended.add(here.sum * (last ? lastEnd : endWeight), here.scale);
        if (below == NONE || i % 4 != 3 || i + 1 == n) continue;
        // Any alignment still to end goes on from one of the last SKIP rows,
        // each by no more than its row's f, or starts after this one (those
        // starts weigh 2^-(i+1) together, each going on by no more than the
        // most f after this row). While any one of them alone reaches
        // `below`, nothing is given up, and no log is worked out (most rows,
        // until the end nears): its sum being m 2^e with m in [1/2, 1), its
        // log is at least (e - 1) ln 2.
        bool reaches = false;
        for (int r = 0; r < SKIP && !reaches; ++r) {
            const Cells& back = row[(i - r) % (SKIP + 1)];
            int exponent = 0;
            std::frexp(back.sum, &exponent);
            reaches = back.sum > 0 && back.scale + (exponent - 1) * std::log(2.0) + futures.logAtLeast(i - r) +
                                              laterSlack >= below;
        }
        if (reaches) continue;
        scaled::Total goingOn;
        goingOn.add(start, startAt + futures.mostLog(i + 1));
        for (int r = 0; r < SKIP; ++r) {
            const Cells& back = row[(i - r) % (SKIP + 1)];
            if (back.scale != NONE) goingOn.add(back.sum, back.scale + futures.log(i - r));
        }
        const double endedLog = ended.log(), goingOnLog = goingOn.log() + laterSlack;
        const double most = endedLog == NONE ? goingOnLog
                                             : goingOnLog == NONE ? endedLog
                                             : std::max(endedLog, goingOnLog) + std::log1p(std::exp(-std::abs(endedLog - goingOnLog)));
        if (most + 1e-9 < below) return std::max({0.0, most + 1e-9, keyOrder});
    }
    // A hair above, so that rounding never puts it below the sum it bounds.
    if (notANumber(ended.log())) return CopyOdds::mostEvidence(n, static_cast<int>(up.changes.size()), levelRates);
    return std::max(ended.sum > 0 ? std::max(0.0, ended.log() + 1e-9) : 0, keyOrder);
}

}  // namespace
