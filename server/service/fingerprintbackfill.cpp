#include "fingerprintbackfill.h"

FingerprintBackfill::FingerprintBackfill(ScoreStore& s, Verifier v, Log l)
    : store(s), verify(std::move(v)), log(std::move(l)) {}

FingerprintBackfill::Outcome FingerprintBackfill::run(const std::atomic<bool>& stop) {
    // A pass of its own, from the oldest run without prints.
    done = Outcome();
    ended = fetched = anyTaken = false;
    batch.clear();
    next = 0;
    passedOver.clear();
    while (!stop)
        if (!step()) return done;
    done.stopped = true;
    return done;
}

bool FingerprintBackfill::step() {
    while (!ended) {
        if (next < batch.size()) {
            const UnprintedRun& r = batch[next++];
            if (passedOver.count(r.replayHash)) continue;
            anyTaken = true;
            return fill(r);
        }
        if (fetched && !anyTaken) break;
        batch.clear();
        next = 0;
        fetched = true;
        anyTaken = false;
        if (store.runsWithoutFingerprints(BATCH + static_cast<int>(passedOver.size()), batch) != StoreStatus::Ok) {
            done.storeFailed = true;
            break;
        }
    }
    ended = true;
    batch.clear();
    return false;
}

bool FingerprintBackfill::fill(const UnprintedRun& r) {
    const VerifyResult v = verify(r.bytes);
    if (v.outcome == VerifyOutcome::Stopped) {
        done.stopped = true;
        ended = true;
        return false;
    }
    if (v.outcome == VerifyOutcome::Failed) {
        log("fingerprints of replay " + r.replayHash.getString() +
            " left for later: verification failed: " + v.reason);
        passedOver.insert(r.replayHash);
        ++done.failed;
        return true;
    }
    // A run the verifier no longer plays to a win keeps what it gets: no
    // prints when it was never played (its level is gone), and then it makes
    // no other run a copy, nor is it taken for one.
    if (v.outcome != VerifyOutcome::Verified) {
        log("replay " + r.replayHash.getString() + " no longer verifies (" + verifyOutcomeName(v.outcome) + ": " +
            v.reason + "); its fingerprints are those of its presses as played");
        ++done.unplayable;
    }
    if (store.setRunFingerprints(r.replayHash, v.pathDigest, v.fingerprints) != StoreStatus::Ok) {
        done.storeFailed = true;
        ended = true;
        return false;
    }
    ++done.filled;
    return true;
}
