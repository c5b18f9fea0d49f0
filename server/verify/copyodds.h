#pragma once
// Whether a run was made from a held run, told by the odds of the whole run.
//
// The two runs' key changes are aligned: the same keys in order (or a key
// more or fewer on a change's tick, at a prior of its own), a few changes
// of either left out between two aligned ones (a press moved, a tap added or
// dropped), or any number of the upload's (what a copier adds between the
// changes he keeps: taps, presses that move nothing), bridged by a step whose
// prior falls with the count of the upload's changes of the next kept keys
// it passes. Each step from one aligned pair to the next spans an interval of
// the held run and one of the upload; they agree exactly, within a tick, or
// not. Independent players' intervals agree at rates measured on honest play
// (by the held interval's length and the level: LevelRates). A step scores
// the log of its likelihood ratio, what a copy makes of it against those
// rates, and the log of its prior (how often a copy's alignment takes that
// step). The evidence is the log of the sum, over every alignment, of its
// prior times its ratio (a copy's edits can be read several ways; each is
// evidence).
//
// Beside them, a few models read by the keys' order alone (copyodds.cpp,
// KeyOrderAlignment): each change of the held run put where a diff of the
// two runs' key sequences would put it, what a copier adds between the
// changes he keeps (taps, shots into the air, echoes of the next keys)
// passed over at no cost; where the keys alone cannot tell an echo from the
// owner's press, a few readings, each at a share of the prior. They weigh a
// tenth of the mixture together, so what they cost a copy is paid once, not
// per edit.
//
// Why an independent run is refused no more often than the bound says: each
// ratio averages at most one under independent play, whatever came before,
// so long as the honest rates are no higher than the table's and independent
// players' disjoint intervals agree independently (both measured:
// bench/copyodds_bench.cpp, figures in bench/README.md). The priors of all
// alignments sum to at most one: those of the starts do (over the held run's
// change and the upload's change of its keys or a key apart), and from any
// aligned pair every step's prior and the end's do (a bridge's over every
// count of changes of the very keys it passes; each step goes on to one
// change of the upload, so weighing one a key apart at a quarter only lowers
// it; a prior may depend on the held run, by whose intervals the rates are
// measured, and on the order of the upload's keys, never on its ticks). The
// key-order models' alignments are fixed by the held run and the order of
// the upload's keys alone, their readings' branches at each held change
// summing to one, so their priors too sum to at most one; and the
// mixture's shares sum to one. So
// the sum averages at most one and, by Markov's inequality, the chance that
// an independent run reaches evidence s against one held run is at most
// e^-s, whatever the copy model's numbers are. Leaving alignments out of the sum (NEAREST, where each row
// stands: chosen by the runs' changes alone; the key-order readings beyond
// the few weighing most) only lowers it, so that holds too.
//
// A copy is refused when that chance, multiplied by every upload the server
// may ever take and divided by its source's share of the held runs compared
// (needed), is below BOUND. A run too short to reach that even when copied
// exactly is nobody's, whatever its changes.
#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

#include "keychanges.h"
#include "levelrates.h"

class CopyOdds {
public:
    // The server may take this many uploads in its life, each compared with
    // every held run of its level: a bound on the count of chances a false
    // refusal has.
    static constexpr double UPLOADS_EVER = 1e9;
    // The chance, over all those uploads, that any honest one is refused.
    static constexpr double BOUND = 1e-9;
    // Changes of the held run left out in a row between two aligned ones, at
    // most; and of the upload, by a plain step (a bridge leaves out more).
    static constexpr int MOST_SKIPPED = 2;
    // An alignment puts each change of the held run on one of the upload's
    // changes of its keys, the NEAREST in time to where the alignment stands
    // (the upload's tick of the last change it placed plus the held run's
    // interval since), after where the steps into it come from: a wait added
    // or cut anywhere moves where it looks along with the copy. Leaving the
    // other alignments out only lowers the evidence, so the bound holds, and
    // it bounds the work of a pair whatever the upload holds. What it gives
    // up: a copy with that many changes of a kept change's keys added nearer
    // where it stands.
    static constexpr int NEAREST = 4;

    using Rate = LevelRates::Rate;

    // One step of an alignment, for measuring: the changes it spans of each
    // run, the held run's interval and the upload's.
    struct Step {
        int heldChanges, uploadChanges;
        int heldTicks, uploadTicks;
    };
    struct Judgement {
        double evidence = 0;  // nats: an independent run reaches it with chance <= e^-evidence
    };
    // The intervals of independent runs that correspond, whatever their
    // ticks: the changes aligned by their keys alone (the longest common
    // sequence), and every interval between two aligned changes at most
    // MOST_SKIPPED + 1 apart in the alignment. What honest rates are measured on: an
    // alignment chosen by agreement would count what it chose.
    static std::vector<Step> correspondingSteps(const KeyChanges& held, const KeyChanges& upload);
    // The upload's changes by their keys, worked out once for every held run
    // it is compared with (copyodds.cpp).
    struct Upload;
    static std::shared_ptr<const Upload> prepare(const KeyChanges& upload);
    // What the one-pass bound works out of a held run alone under its
    // level's rates (what the rest of the run can bring each row to): the
    // same for every upload, so a caller that bounds the run against many
    // keeps it (copyodds.cpp). Given to quickBound or evidenceBound, it
    // must have been prepared from the very changes given with it (the
    // caller keys it by them); under other rates, or of another count of
    // changes, it is passed over and worked out again.
    struct Held;
    static std::shared_ptr<const Held> prepare(const KeyChanges& held, const LevelRates& rates);
    // The memory a prepared held run holds, in bytes.
    static size_t bytesOf(const Held& held);
    // Against the rates of the runs' level.
    static Judgement judge(const KeyChanges& held, const KeyChanges& upload, const LevelRates& rates);
    static Judgement judge(const KeyChanges& held, const Upload& upload, const LevelRates& rates);
    // What a copy makes of its source (copyodds.cpp).
    struct Model;
    // Of each copy model: its priors of every step out of an aligned pair
    // whose held interval is `heldTicks` long, summed, and its outcomes'
    // chances (exact, by a tick, not), summed. The bound holds only while
    // neither passes one, for every model: what a test checks.
    struct ModelSums {
        double steps, outcomes;
    };
    static std::vector<ModelSums> modelSums(int heldTicks);

public:
    // The evidence a copy needs when `compared` held runs are compared and
    // its source is the `rank`th fastest of them (1: the fastest). The bound
    // is shared by the runs compared, half of it evenly and half by rank, the
    // kth fastest 1/(k (k + 1)) of that half: a copier takes a fast run, so a
    // copy of the fastest needs at most ln 4 more than against that run
    // alone, however many are held, and a copy of any run at most ln 2 more
    // than an even share. Without a rank: what a source of any rank needs at
    // most.
    static double needed(size_t compared, size_t rank = 0);
    // No alignment of runs of these many changes has more evidence: a
    // candidate below what is needed is passed over unaligned.
    static double mostEvidence(int heldChanges, int uploadChanges, const LevelRates& rates);
    // The runs have no more evidence than this: one sum over the
    // alignments, each step weighed by the model that weighs it most (the
    // work of one of judge's six), given up as soon as what is left of the
    // held run cannot bring it to `below` (a looser bound, below that, is
    // then returned). A held run below what is needed is passed over
    // without being judged.
    static double evidenceBound(const KeyChanges& held, const KeyChanges& upload, const LevelRates& rates,
                                double below = -std::numeric_limits<double>::infinity());
    static double evidenceBound(const KeyChanges& held, const Upload& upload, const LevelRates& rates,
                                double below = -std::numeric_limits<double>::infinity(),
                                const Held* prepared = nullptr);
    // No less than evidenceBound's sum, in one pass over the held run's
    // changes and nothing allocated: each change's cells summed together,
    // the steps out of them weighed as out of the cell whose steps weigh
    // most (copyodds.cpp). What evidenceBound tries first when given
    // `below`; given up as soon as it cannot reach `below` (a looser bound,
    // below that, is then returned): what the rest of the held run can
    // bring each row to is worked out first, backwards over the held run
    // alone, each model by its own steps, a row passed over adding nothing.
    static double quickBound(const KeyChanges& held, const KeyChanges& upload, const LevelRates& rates,
                             double below = -std::numeric_limits<double>::infinity());
    static double quickBound(const KeyChanges& held, const Upload& upload, const LevelRates& rates,
                             double below = -std::numeric_limits<double>::infinity(), const Held* prepared = nullptr);
    // The key-order models' part alone: the most of their logs (their share
    // of the mixture not counted), given up as the bounds give it up as soon
    // as no model can reach `below` (a looser value, below that, is then
    // returned): what a test of that give-up checks.
    static double keyOrderLog(const KeyChanges& held, const Upload& upload, const LevelRates& rates,
                              double below = -std::numeric_limits<double>::infinity(),
                              const Held* prepared = nullptr);
    // Whether the evidence refuses an upload compared with `compared` held
    // runs, its source the `rank`th fastest of them (0: whatever its rank).
    static bool isCopy(const Judgement& j, size_t compared, size_t rank = 0) {
        return j.evidence >= needed(compared, rank);
    }
};
