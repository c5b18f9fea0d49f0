#include "fingerprintbackfill.h"

#include <set>

FingerprintBackfill::FingerprintBackfill(ScoreStore& s, Verifier v, Log l)
    : store(s), verify(std::move(v)), log(std::move(l)) {}

FingerprintBackfill::Outcome FingerprintBackfill::run(const std::atomic<bool>& stop) {
    Outcome o;
    // Runs whose verification failed come first in every later batch: asked
    // for beside the batch, and passed over.
    std::set<MD5Hash> passedOver;
    for (;;) {
        std::vector<UnprintedRun> runs;
        if (store.runsWithoutFingerprints(BATCH + static_cast<int>(passedOver.size()), runs) !=
            StoreStatus::Ok) {
            o.storeFailed = true;
            break;
        }
        bool any = false;
        for (const UnprintedRun& r : runs) {
            if (stop) {
                o.stopped = true;
                return o;
            }
            if (passedOver.count(r.replayHash)) continue;
            any = true;
            const VerifyResult v = verify(r.bytes);
            if (v.outcome == VerifyOutcome::Stopped) {
                o.stopped = true;
                return o;
            }
            if (v.outcome == VerifyOutcome::Failed) {
                log("fingerprints of replay " + r.replayHash.getString() +
                    " left for later: verification failed: " + v.reason);
                passedOver.insert(r.replayHash);
                ++o.failed;
                continue;
            }
            // A run the verifier no longer plays to a win keeps what it gets:
            // no prints when it was never played (its level is gone), and
            // then it makes no other run a copy, nor is it taken for one.
            if (v.outcome != VerifyOutcome::Verified) {
                log("replay " + r.replayHash.getString() + " no longer verifies (" +
                    verifyOutcomeName(v.outcome) + ": " + v.reason +
                    "); its fingerprints are those of its presses as played");
                ++o.unplayable;
            }
            if (store.setRunFingerprints(r.replayHash, v.pathDigest, v.fingerprints, v.keyChanges) != StoreStatus::Ok) {
                o.storeFailed = true;
                return o;
            }
            ++o.filled;
        }
        if (!any) break;
    }
    return o;
}
