#pragma once
// Fills in the path and press fingerprints of the runs the store kept before
// it kept them (their bytes are held, so they are played again by the
// verifier), so that a copy made of a run served before the upgrade is refused
// like any other. Safe beside the service: each run is filled in by one store
// call, and a run filled in twice (two servers on one database) gets the same
// values.
#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "replayverifier.h"
#include "scorestore.h"

class FingerprintBackfill {
public:
    using Verifier = std::function<VerifyResult(const std::vector<uint8_t>&)>;
    using Log = std::function<void(const std::string&)>;

    struct Outcome {
        int filled = 0;  // runs given their path and fingerprints
        int unplayable =
            0;           // of those, runs the verifier no longer plays to a win (kept as they were listed)
        int failed = 0;  // runs whose verification failed: left for the next pass
        bool storeFailed = false;
        bool stopped = false;  // `stop` was set before the end
    };

    FingerprintBackfill(ScoreStore& store, Verifier verify, Log log);
    // A pass of its own: fills in runs, oldest first, until none is left,
    // the store fails or `stop` is set.
    Outcome run(const std::atomic<bool>& stop);
    // Fills in the next run (at most one verification), so that the fill can
    // take turns with other work; false once it has ended (none left, the
    // store failed, or the verifier stopped).
    bool step();
    // What the steps so far did.
    const Outcome& outcome() const { return done; }

    // Runs asked of the store at once.
    static constexpr int BATCH = 64;

private:
    // Plays `run` again and stores its prints; false when the fill ends.
    bool fill(const UnprintedRun& run);

    ScoreStore& store;
    Verifier verify;
    Log log;
    Outcome done;
    bool ended = false;
    // The batch being filled in, the next of it, and whether any of it was
    // not passed over (a batch of none such ends the fill).
    std::vector<UnprintedRun> batch;
    size_t next = 0;
    bool fetched = false;
    bool anyTaken = false;
    // Runs whose verification failed come first in every later batch: asked
    // for beside the batch, and passed over.
    std::set<MD5Hash> passedOver;
};
