#pragma once
// Fills in the path, press fingerprints and key changes of the runs the store
// kept before it kept them (their bytes are held, so they are played again by
// the verifier), so that a copy made of a run served before the upgrade is
// refused like any other; and judges each again as it is filled in, in the
// order each level took them, against the runs of its level taken before it,
// so that a copy an older release listed is refused too. Uploads on a level
// not yet filled in are held off the list by the store; once the level is
// filled in, the fill plays each again and judges it, in the order they were
// taken. Safe beside the service: each run is filled in (and each held upload
// judged) by one store call, and a run filled in twice (two servers on one
// database) gets the same values.
//
// A passing error (a store call failed) pauses the fill: the step says so,
// and the next step goes on from where the store then stands. A held upload
// is forgotten only on a verdict. One that verified but whose own store call
// failed waits for its write: a store failure as any, never held against it.
// One whose check fails (its verification could not run) holds back only its
// level: the uploads held behind it wait, the other levels go on, and it is checked
// again once the fill has nothing else to do, after a pause. Its check having
// failed UNCHECKED_ATTEMPTS times in a row over UNCHECKED_SECONDS at least
// (a damaged row, or a file the verifier can never finish), it is refused as
// not verifiable, saying so, and its level goes on without it: its player's
// client offers it again once the refusal is forgotten (an hour), and it is
// judged then as any upload.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "replayverifier.h"
#include "runstore.h"
#include "throttlestore.h"

class FingerprintBackfill {
public:
    using Verifier = std::function<VerifyResult(const std::vector<uint8_t>&)>;
    using Log = std::function<void(const std::string&)>;
    using Clock = std::function<int64_t()>;  // seconds since 1970

    struct Outcome {
        int filled = 0;  // runs given their path and fingerprints (and judged again: not copies)
        int unplayable =
            0;           // of those, runs the verifier no longer plays to a win (kept as they were listed)
        int failed = 0;  // runs whose verification failed: passed over, tried again by the next pass
        int judged = 0;  // held uploads judged (listed or refused as copies)
        int refused = 0;  // stored runs judged again and held uploads judged, refused as copies
        int dropped = 0;  // held uploads that no longer verify: forgotten, to be offered again
        int retried = 0;  // held uploads whose check could not run: kept held, checked again after a pause
        int unverifiable = 0;  // held uploads refused as not verifiable: their check never succeeded
        int waited = 0;  // runs and held uploads left for after a run of their level taken before them
        int storeFailures = 0;  // store calls that failed: each paused the fill
        bool stopped = false;  // `stop` was set before the end
        bool gaveUp = false;   // ended on a lasting store failure (BackgroundFill with FillPauses::giveUpAfter)
    };
    // What a step did: went on; went on past a held upload whose check
    // failed (its level set aside: no pause, nor a step forward for the
    // pauses' count); paused on a passing error, or with nothing left but
    // uploads set aside (the next step tries again); or ended (none left, or
    // the verifier stopped).
    enum class Step { Went, SetAside, Paused, Ended };

    // The copies it refuses are counted against their players in
    // `throttles`, dated by `now`.
    FingerprintBackfill(RunStore& store, ThrottleStore& throttles, Verifier verify, Clock now, Log log);
    // A pass of its own without pauses (BackgroundFill pauses and goes on):
    // fills in runs, oldest first, and judges the held uploads of each level
    // filled in, until none is left, a step pauses (the pass ends there: the
    // next goes on) or `stop` is set. Runs passed over by an earlier pass are
    // tried once more.
    Outcome run(const std::atomic<bool>& stop);
    // Fills in the next run or judges the next held upload (at most one
    // verification), so that the fill can take turns with other work.
    Step step();
    // What the steps so far did.
    const Outcome& outcome() const { return done; }
    // The store failures since the last step that went on.
    int storeFailuresInARow() const { return failuresInARow; }

    // Runs (and held uploads) asked of the store at once.
    static constexpr int BATCH = 64;
    // A held upload is refused as not verifiable once its check has failed
    // so many times in a row, the first at least so long before: more than
    // a passing error lasts (the pauses between its checks grow to a minute
    // when nothing else is left), so that only one that can never be checked
    // is refused, and the uploads behind it wait no longer than that.
    static constexpr int UNCHECKED_ATTEMPTS = 10;
    static constexpr int64_t UNCHECKED_SECONDS = 600;
    static constexpr const char* UNVERIFIABLE_REASON = "not verifiable: its check failed every time";

private:
    // A pass goes: the held uploads whose level is filled in, then a batch
    // of runs, then the held uploads again, and so on until no run is left.
    enum class Phase { Begin, Judge, Fill, Ended };

    // Plays `run` again and stores its prints.
    Step fill(const UnprintedRun& run);
    // Plays a held upload again and has the store judge it.
    Step judge(const UnprintedRun& upload);
    // Logs and counts a copy refused (`what`, of `nameKey`'s, made from
    // `holder`'s run).
    Step refused(const std::string& what, const std::string& nameKey, const RunHolder& holder);
        // Fetches the next batch of `phase`'s (into `batch`); false when the
    // store failed.
    bool fetch(Phase phase);
    Step end();
    // The batch is read again by the next step, held uploads first: what the
    // store holds may have changed meanwhile (another server's fill judged
    // an upload, or filled in a run).
    void readAgain();
    // Forgets the failed checks of the held uploads a whole list of those
    // ready (`batch`, shorter than asked) leaves out that are held no longer
    // (another instance judged them).
    void forgetUnlisted();
    // A passing error: the batch is read again after the pause.
    Step storeFailed();
    // A run of the level of `what` taken before it is yet to be read again.
    Step waitsForEarlierRun(const std::string& what);
    // The check of held upload `h` (`what`) failed (`why`): its level set
    // aside, or the upload refused once it never succeeds.
    Step uncheckable(const UnprintedRun& h, const std::string& what, const std::string& why);
    // Nothing left but the levels set aside: a pause, then they are tried.
    Step pauseForSetAside();

    RunStore& store;
    ThrottleStore& throttles;
    Verifier verify;
    Clock now;
    Log log;
    Outcome done;
    Phase phase = Phase::Begin;
    // The batch being worked through (runs to fill in, or held uploads to
    // judge), and the next of it.
    std::vector<UnprintedRun> batch;
    size_t next = 0;
    int failuresInARow = 0;
    // The held uploads whose check failed, by identity: how often in a row,
    // the second of the first, and its level.
    struct Unchecked {
        int attempts = 0;
        int64_t since = 0;
        MD5Hash level;
    };
    std::map<MD5Hash, Unchecked> unchecked;
    // The levels of those, passed by until nothing else is left.
    std::vector<MD5Hash> setAside;
};
