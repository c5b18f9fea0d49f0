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
#include "scorestore.h"

class FingerprintBackfill {
public:
    using Verifier = std::function<VerifyResult(const std::vector<uint8_t>&)>;
    using Log = std::function<void(const std::string&)>;

    struct Outcome {
        int filled = 0;  // runs given their path and fingerprints
        int unplayable =
            0;            // of those, runs the verifier no longer plays to a win (kept as they were listed)
        int failed = 0;   // runs whose verification failed: passed over, tried again by the next pass
        int judged = 0;   // held uploads judged (listed or refused as copies)
        int dropped = 0;  // held uploads that no longer verify: forgotten, to be offered again
        bool storeFailed = false;
        bool stopped = false;  // `stop` was set before the end
    };

    FingerprintBackfill(ScoreStore& store, Verifier verify, Log log);
    // Fills in runs, oldest first, and judges the held uploads of each level
    // filled in, until none is left, the store fails or `stop` is set. Runs
    // passed over by an earlier pass are tried once more.
    Outcome run(const std::atomic<bool>& stop);

    // Runs asked of the store at once.
    static constexpr int BATCH = 64;

private:
    // Plays `bytes` unless `stop` is set; false (o.stopped) when the fill is
    // to end: stopped before, or abandoned for the stop.
    bool play(const std::vector<uint8_t>& bytes, const std::atomic<bool>& stop, Outcome& o, VerifyResult& v);
    // Judges the held uploads whose level is filled in; false when the fill
    // is to end (the store failed or `stop` was set).
    bool judgeHeldUploads(const std::atomic<bool>& stop, Outcome& o);

    ScoreStore& store;
    Verifier verify;
    Log log;
};
