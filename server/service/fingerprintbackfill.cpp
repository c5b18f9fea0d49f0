#include "fingerprintbackfill.h"

#include <algorithm>

#include "copyjudge.h"
#include "playerrefusals.h"
#include "verifiedrun.h"

FingerprintBackfill::FingerprintBackfill(RunStore& s, ThrottleStore& t, Verifier v, Clock c, Log l)
    : store(s), throttles(t), verify(std::move(v)), now(std::move(c)), log(std::move(l)) {}

FingerprintBackfill::Outcome FingerprintBackfill::run(const std::atomic<bool>& stop) {
    // A pass of its own, from the oldest run without prints.
    done = Outcome();
    phase = Phase::Begin;
    batch.clear();
    next = 0;
    while (!stop) {
        const Step s = step();
        if (s == Step::Paused || s == Step::Ended) return done;
    }
    done.stopped = true;
    return done;
}

FingerprintBackfill::Step FingerprintBackfill::end() {
    phase = Phase::Ended;
    batch.clear();
    return Step::Ended;
}

void FingerprintBackfill::readAgain() {
    batch.clear();
    next = 0;
    if (phase != Phase::Begin) phase = Phase::Fill;
}

FingerprintBackfill::Step FingerprintBackfill::waitsForEarlierRun(const std::string& what) {
    // The batch is read again: the run that comes first is among it (the
    // store lists the runs in the order their levels took them), or was
    // passed over for this pass and this one with it.
    log(what + " judged later: a run its level took before it is not yet read again");
    ++done.waited;
    readAgain();
    return Step::Went;
}

FingerprintBackfill::Step FingerprintBackfill::storeFailed() {
    ++done.storeFailures;
    ++failuresInARow;
    log("the fill pauses: a store call failed (it goes on after the pause)");
    readAgain();
    return Step::Paused;
}

bool FingerprintBackfill::fetch(Phase to) {
    batch.clear();
    next = 0;
    phase = to;
    if (to == Phase::Fill) return store.runsWithoutFingerprints(BATCH, batch) == StoreStatus::Ok;
    if (store.heldUploadsReady(BATCH, setAside, batch) != StoreStatus::Ok) return false;
    if (batch.size() < static_cast<size_t>(BATCH)) forgetUnlisted();
    return true;
}

void FingerprintBackfill::forgetUnlisted() {
    // Left out of the whole list: judged by another instance, or its level
    // has a run to play again (another instance's start put back one this
    // one passed over), or was set aside. Only one held no longer is
    // forgotten: being left out is no check, so its failed checks stay in a
    // row. Otherwise the count of one judged elsewhere would stay for the
    // process's life.
    std::vector<MD5Hash> unlisted;
    for (const auto& u : unchecked) {
        const bool listed = std::any_of(batch.begin(), batch.end(),
                                        [&](const UnprintedRun& h) { return h.replayHash == u.first; });
        const bool setAsideLevel = std::find(setAside.begin(), setAside.end(), u.second.level) != setAside.end();
        if (!listed && !setAsideLevel) unlisted.push_back(u.first);
    }
    std::vector<bool> held;
    // A store that fails keeps the counts until the next whole list.
    if (unlisted.empty() || store.uploadsStillHeld(unlisted, held) != StoreStatus::Ok) return;
    for (size_t i = 0; i < unlisted.size(); ++i)
        if (!held[i]) unchecked.erase(unlisted[i]);
}

FingerprintBackfill::Step FingerprintBackfill::step() {
    if (phase == Phase::Ended) return Step::Ended;
    if (phase == Phase::Begin) {
        // Each pass tries the runs the last one passed over once more.
        if (store.retryPassedOverRuns() != StoreStatus::Ok) return storeFailed();
        // Held uploads whose level an earlier pass filled in come first.
        if (!fetch(Phase::Judge)) return storeFailed();
    }
    for (;;) {
        if (next < batch.size()) {
            const UnprintedRun r = batch[next];
            const Step s = phase == Phase::Judge ? judge(r) : fill(r);
            if (s == Step::Went) ++next;
            // Only a step that went is progress: a held upload set aside
            // because the store failed it counts on (a store whose writes all
            // fail sets every one aside, for good).
            if (s == Step::Went) failuresInARow = 0;
            return s;
        }
        if (phase == Phase::Judge) {
            // More held uploads may be ready (also ones taken meanwhile);
            // with none, the next batch of runs.
            if (!fetch(Phase::Judge)) return storeFailed();
            if (batch.empty() && !fetch(Phase::Fill)) return storeFailed();
            if (batch.empty()) return setAside.empty() ? end() : pauseForSetAside();
        } else if (!fetch(Phase::Judge)) {
            return storeFailed();
        }
    }
}

FingerprintBackfill::Step FingerprintBackfill::fill(const UnprintedRun& r) {
    // Asked before it is played: a run that must wait for an earlier one of
    // its level would be played and judged only to wait.
    int64_t place = 0;
    const StoreStatus ready = store.readyToFillIn(r, place);
    // NotFound: no longer a verified run (another server's fill refused it).
    if (ready == StoreStatus::NotFound) return Step::Went;
    if (ready == StoreStatus::Waits) return waitsForEarlierRun("stored replay " + r.replayHash.getString());
    if (ready != StoreStatus::Ok) return storeFailed();
    const VerifyResult v = verify(r.bytes);
    if (v.outcome == VerifyOutcome::Stopped) {
        done.stopped = true;
        return end();
    }
    if (v.outcome == VerifyOutcome::Failed) {
        // Passed over for this pass (the store no longer returns it), so
        // that it holds no thread and its level's uploads no longer wait for
        // it.
        log("fingerprints of replay " + r.replayHash.getString() +
            " passed over until the next pass: verification failed: " + v.reason);
        if (store.passOverRun(r.replayHash) != StoreStatus::Ok) return storeFailed();
        ++done.failed;
        return Step::Went;
    }
    // A run the verifier no longer plays to a win keeps what it gets: no
    // prints when it was never played (its level is gone), and then it makes
    // no other run a copy, nor is it taken for one.
    if (v.outcome != VerifyOutcome::Verified) {
        log("replay " + r.replayHash.getString() + " no longer verifies (" + verifyOutcomeName(v.outcome) + ": " +
            v.reason + "); its fingerprints are those of its presses as played");
        ++done.unplayable;
        if (store.setRunFingerprints(r.replayHash, v.pathDigest, v.fingerprints, v.keyChanges) != StoreStatus::Ok)
            return storeFailed();
        ++done.filled;
        return Step::Went;
    }
    // Judged again as it was when taken, against the runs of its level taken
    // before it (the fill has reached them first): a copy an older release
    // listed is refused now.
    bool copied = false;
    RunHolder holder;
    VerifiedReplay run = verifiedRunOf(v, r.nameKey, r.bytes);
    // The run as the store holds it, whatever the file names.
    run.replayHash = r.replayHash;
    run.levelHash = r.levelHash;
    const StoreStatus s =
        store.fillInUnlessCopied(run, place, now(), COPY_REASON, CopyJudgeOfUpload(run.keyChanges, *v.copyRates),
                                 copied, holder);
    // NotFound: no longer a verified run (another server's fill refused it).
    if (s == StoreStatus::NotFound) return Step::Went;
    if (s == StoreStatus::Waits) return waitsForEarlierRun("stored replay " + r.replayHash.getString());
    if (s != StoreStatus::Ok) return storeFailed();
    if (!copied) {
        ++done.filled;
        return Step::Went;
    }
    return refused("stored replay " + r.replayHash.getString() + " of " + r.nameKey, r.nameKey, holder);
}

FingerprintBackfill::Step FingerprintBackfill::refused(const std::string& what, const std::string& nameKey,
                                                       const RunHolder& holder) {
    log(what + " refused: " + COPY_REASON + " (" + holder.nameKey + ", replay " + holder.replayHash.getString() +
        ")");
    ++done.refused;
    // Counted as any refused upload is; the verdict stands whether or not
    // the count could be kept.
    if (PlayerRefusals(throttles).count(nameKey, now()) != StoreStatus::Ok) return storeFailed();
    return Step::Went;
}

FingerprintBackfill::Step FingerprintBackfill::judge(const UnprintedRun& h) {
    const VerifyResult v = verify(h.bytes);
    if (v.outcome == VerifyOutcome::Stopped) {
        done.stopped = true;
        return end();
    }
    const std::string what = "held replay " + h.replayHash.getString() + " of " + h.nameKey;
    // No verdict on the upload: it stays held, and so do the uploads of its
    // level taken after it, which may have been made from it.
    if (v.outcome == VerifyOutcome::Failed) return uncheckable(h, what, "verification failed: " + v.reason);
    StoreStatus s;
    if (v.outcome != VerifyOutcome::Verified || v.replayHash != h.replayHash) {
        // Verified when it was taken: forgotten, so that its player's next
        // sync offers it again and it is judged as any upload.
        log(what + " forgotten, to be offered again: " + verifyOutcomeName(v.outcome) + ": " + v.reason);
        s = store.dropHeldUpload(h.replayHash);
        if (s == StoreStatus::Ok) ++done.dropped;
    } else {
        bool best = false, copied = false;
        RunHolder holder;
        const VerifiedReplay run = verifiedRunOf(v, h.nameKey, h.bytes);
        s = store.releaseHeldUpload(run, now(), COPY_REASON, CopyJudgeOfUpload(run.keyChanges, *v.copyRates),
                                    best, copied, holder);
        if (s == StoreStatus::Waits) return waitsForEarlierRun(what);
        if (s == StoreStatus::Ok) {
            ++done.judged;
            if (copied) return refused(what, h.nameKey, holder);
            log(what + " listed: " + std::to_string(v.timeMs) + " ms on level " + v.levelHash.getString() +
                (best ? ", a new best" : ", not a best"));
        }
    }
    // NotFound: another server's fill judged it first.
    if (s != StoreStatus::Ok && s != StoreStatus::NotFound) {
        // A store failure, not a failed check: the upload verified, so it
        // waits for its write however long the store fails, and is never
        // refused as not verifiable for it. The fill pauses, as on any store
        // failure, and then tries it again first.
        return storeFailed();
    }
    unchecked.erase(h.replayHash);
    return Step::Went;
}

FingerprintBackfill::Step FingerprintBackfill::uncheckable(const UnprintedRun& h, const std::string& what,
                                                           const std::string& why) {
    Unchecked& u = unchecked[h.replayHash];
    if (u.attempts++ == 0) u.since = now();
    u.level = h.levelHash;
    const std::string tries = std::to_string(u.attempts) + (u.attempts == 1 ? " time" : " times") + " since " +
                              std::to_string(now() - u.since) + " s ago";
    if (u.attempts >= UNCHECKED_ATTEMPTS && now() - u.since >= UNCHECKED_SECONDS) {
        const StoreStatus s = store.refuseHeldUpload(h, UNVERIFIABLE_REASON, now());
        if (s == StoreStatus::Ok || s == StoreStatus::NotFound) {
            if (s == StoreStatus::Ok) {
                log(what + " refused: " + UNVERIFIABLE_REASON + " (" + tries + ", the last: " + why +
                    "); its player's client offers it again in an hour, and the uploads held behind it on level " +
                    h.levelHash.getString() + " are judged without it");
                ++done.unverifiable;
            }
            unchecked.erase(h.replayHash);
            return Step::Went;
        }
    }
    log(what + " checked again later (" + why + ", " + tries + "): the uploads held behind it on level " +
        h.levelHash.getString() + " wait for it, the other levels go on");
    ++done.retried;
    setAside.push_back(h.levelHash);
    // The rest of its level's uploads in the batch wait with it.
    readAgain();
    return Step::SetAside;
}

FingerprintBackfill::Step FingerprintBackfill::pauseForSetAside() {
    log("the fill pauses: " + std::to_string(setAside.size()) +
        " held uploads could not be checked (their levels wait); checked again after the pause");
    setAside.clear();
    readAgain();
    return Step::Paused;
}
