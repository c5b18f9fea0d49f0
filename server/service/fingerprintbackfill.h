#pragma once
// Fills in the path and press fingerprints of the runs the store kept before
// it kept them (their bytes are held, so they are played again by the
// verifier), so that a copy made of a run served before the upgrade is refused
// like any other. Uploads on a level not yet filled in are held off the list
// by the store; once the level is filled in, the fill plays each again and
// judges it, in the order they were taken. Safe beside the service: each run
// is filled in (and each held upload judged) by one store call, and a run
// filled in twice (two servers on one database) gets the same values.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "replayverifier.h"
#include "runstore.h"

class FingerprintBackfill {
public:
    using Verifier = std::function<VerifyResult(const std::vector<uint8_t>&)>;
    using Log = std::function<void(const std::string&)>;

    struct Outcome {
        int filled = 0;  // runs given their path and fingerprints
        int unplayable =
            0;           // of those, runs the verifier no longer plays to a win (kept as they were listed)
        int failed = 0;  // runs whose verification failed: passed over, tried again by the next pass
        int judged = 0;  // held uploads judged (listed or refused as copies)
        int dropped = 0;  // held uploads that no longer verify: forgotten, to be offered again
        bool storeFailed = false;
        bool stopped = false;  // `stop` was set before the end
    };

    FingerprintBackfill(RunStore& store, Verifier verify, Log log);
    // A pass of its own: fills in runs, oldest first, and judges the held
    // uploads of each level filled in, until none is left, the store fails or
    // `stop` is set. Runs passed over by an earlier pass are tried once more.
    Outcome run(const std::atomic<bool>& stop);
    // Fills in the next run or judges the next held upload (at most one
    // verification), so that the fill can take turns with other work; false
    // once it has ended (none left, the store failed, or the verifier
    // stopped).
    bool step();
    // What the steps so far did.
    const Outcome& outcome() const { return done; }

    // Runs (and held uploads) asked of the store at once.
    static constexpr int BATCH = 64;

private:
    // A pass goes: the held uploads whose level is filled in, then a batch
    // of runs, then the held uploads again, and so on until no run is left.
    enum class Phase { Begin, Judge, Fill, Ended };

    // Plays `run` again and stores its prints; false when the fill ends.
    bool fill(const UnprintedRun& run);
    // Plays a held upload again and has the store judge it; false when the
    // fill ends.
    bool judge(const UnprintedRun& upload);
    // Fetches the next batch of `phase`'s (into `batch`); false when the
    // store failed (the fill has ended).
    bool fetch(Phase phase);
    bool end();

    RunStore& store;
    Verifier verify;
    Log log;
    Outcome done;
    Phase phase = Phase::Begin;
    // The batch being worked through (runs to fill in, or held uploads to
    // judge), and the next of it.
    std::vector<UnprintedRun> batch;
    size_t next = 0;
};
