#include "fingerprintbackfill.h"

#include "verifiedrun.h"

FingerprintBackfill::FingerprintBackfill(ScoreStore& s, Verifier v, Log l)
    : store(s), verify(std::move(v)), log(std::move(l)) {}

FingerprintBackfill::Outcome FingerprintBackfill::run(const std::atomic<bool>& stop) {
    Outcome o;
    if (store.retryPassedOverRuns() != StoreStatus::Ok) {
        o.storeFailed = true;
        return o;
    }
    // Held uploads whose level an earlier pass filled in come first.
    if (!judgeHeldUploads(stop, o)) return o;
    for (;;) {
        std::vector<UnprintedRun> runs;
        if (store.runsWithoutFingerprints(BATCH, runs) != StoreStatus::Ok) {
            o.storeFailed = true;
            return o;
        }
        if (runs.empty()) return o;
        for (const UnprintedRun& r : runs) {
            VerifyResult v;
            if (!play(r.bytes, stop, o, v)) return o;
            if (v.outcome == VerifyOutcome::Failed) {
                // Passed over for this pass (the store no longer returns it),
                // so that it holds no thread and its level's uploads no longer
                // wait for it.
                log("fingerprints of replay " + r.replayHash.getString() +
                    " passed over until the next pass: verification failed: " + v.reason);
                if (store.passOverRun(r.replayHash) != StoreStatus::Ok) {
                    o.storeFailed = true;
                    return o;
                }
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
            if (store.setRunFingerprints(r.replayHash, v.pathDigest, v.fingerprints) != StoreStatus::Ok) {
                o.storeFailed = true;
                return o;
            }
            ++o.filled;
        }
        if (!judgeHeldUploads(stop, o)) return o;
    }
}

bool FingerprintBackfill::play(const std::vector<uint8_t>& bytes, const std::atomic<bool>& stop, Outcome& o,
                               VerifyResult& v) {
    o.stopped = stop || (v = verify(bytes)).outcome == VerifyOutcome::Stopped;
    return !o.stopped;
}

bool FingerprintBackfill::judgeHeldUploads(const std::atomic<bool>& stop, Outcome& o) {
    for (;;) {
        std::vector<UnprintedRun> held;
        if (store.heldUploadsReady(BATCH, held) != StoreStatus::Ok) {
            o.storeFailed = true;
            return false;
        }
        if (held.empty()) return true;
        for (const UnprintedRun& h : held) {
            VerifyResult v;
            if (!play(h.bytes, stop, o, v)) return false;
            const std::string what = "held replay " + h.replayHash.getString() + " of " + h.nameKey;
            StoreStatus s;
            if (v.outcome != VerifyOutcome::Verified || v.replayHash != h.replayHash) {
                // Verified when it was taken: forgotten, so that its player's
                // next sync offers it again and it is judged as any upload.
                log(what + " forgotten, to be offered again: " + verifyOutcomeName(v.outcome) + ": " +
                    v.reason);
                s = store.dropHeldUpload(h.replayHash);
                if (s == StoreStatus::Ok) ++o.dropped;
            } else {
                bool best = false, copied = false;
                RunHolder holder;
                s = store.releaseHeldUpload(verifiedRunOf(v, h.nameKey, h.bytes), COPY_REASON, best, copied,
                                            holder);
                if (s == StoreStatus::Ok) {
                    log(what +
                        (copied ? " refused: " + std::string(COPY_REASON) + " (" + holder.nameKey +
                                      ", replay " + holder.replayHash.getString() + ")"
                                : " listed: " + std::to_string(v.timeMs) + " ms on level " +
                                      v.levelHash.getString() + (best ? ", a new best" : ", not a best")));
                    ++o.judged;
                }
            }
            // NotFound: another server's fill judged it first.
            if (s != StoreStatus::Ok && s != StoreStatus::NotFound) {
                o.storeFailed = true;
                return false;
            }
        }
    }
}
