/*
 * Sits between a server and a ScoreStore and can fail chosen calls. Each override passes its own
 * name to fails(), which runs the test's hook, counts the call and looks the name up in the
 * failing set. The override then returns StoreStatus::Failed, or hands its arguments unchanged to
 * real.accounts(), real.runs() or real.throttles() and returns that answer. The counts are the
 * only state kept here, under one mutex; accounts, runs and throttles stay in the real store.
 */
#pragma once
// A store that fails the calls a test names, as a database that cannot write
// would (Failed, nothing changed), and passes every other call to a real store:
// its accounts, its runs and its throttles, the calls of all three counted
// together.
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <string>

#include "scorestore.h"

namespace vwtest {

// Implementing all three interfaces in one object is what lets one failing set and one count cover
// them all. A new method in any of these interfaces needs an override here that calls fails()
// exactly once, with the name tests will use.
class FailingStore : public AccountStore, public RunStore, public ThrottleStore {
public:
    // In real(real) the outer name is the member and the inner one the parameter. Only a reference
    // is kept, so the ScoreStore must outlive this object.
    explicit FailingStore(ScoreStore& real) : real(real) {}
    // Calls by their method name ("addToken"); the set may change between calls.
    std::set<std::string> failing;
    // Called (on the caller's thread, before the call goes on) with each
    // call's name: a test may hold a request there, in the middle of its work.
    std::function<void(const std::string&)> beforeCall;
    // The calls made, failed or passed on, by their method name; the store
    // may be called from many threads.
    std::map<std::string, int> calls() {
        // The map is copied while the guard is still held, so the caller can walk its copy while
        // other threads go on making calls.
        std::lock_guard<std::mutex> guard(lock);
        return made;
    }
    // Takes no lock itself: calls() does, and std::mutex can't be locked twice by one thread. With
    // addToken at 2 and findAccount at 1 it returns 3.
    int callCount() {
        int n = 0;
        for (const auto& c : calls()) n += c.second;
        return n;
    }

    // The conditional evaluates one branch only, so when the name is set to fail the real store
    // isn't reached at all. Every override below relies on this.
    StoreStatus createAccount(const StoredAccount& a, const std::string& token, int64_t now) override {
        return fails("createAccount") ? StoreStatus::Failed : real.accounts().createAccount(a, token, now);
    }
    // On a forced failure `out` keeps whatever the caller put in it, so only the status tells
    // whether it was filled. The same goes for the output arguments of the other overrides.
    StoreStatus findAccount(const std::string& key, StoredAccount& out) override {
        return fails("findAccount") ? StoreStatus::Failed : real.accounts().findAccount(key, out);
    }
    StoreStatus setPasswordHash(const std::string& key, const std::string& hash) override {
        return fails("setPasswordHash") ? StoreStatus::Failed : real.accounts().setPasswordHash(key, hash);
    }
    // Failing addToken leaves createAccount working, though that takes a token too: a name stands
    // for one override, not for a kind of work.
    StoreStatus addToken(const std::string& key, const std::string& token, int64_t now, int keep) override {
        return fails("addToken") ? StoreStatus::Failed : real.accounts().addToken(key, token, now, keep);
    }
    StoreStatus accountOfToken(const std::string& token, StoredAccount& out) override {
        return fails("accountOfToken") ? StoreStatus::Failed : real.accounts().accountOfToken(token, out);
    }
    // Array parameters are really pointers, so the compiler doesn't check their length: the caller
    // must supply STORE_TIERS elements for both.
    StoreStatus raiseUnlocked(const std::string& key, const int32_t atLeast[STORE_TIERS],
                              int32_t out[STORE_TIERS]) override {
        return fails("raiseUnlocked") ? StoreStatus::Failed
                                      : real.accounts().raiseUnlocked(key, atLeast, out);
    }
    StoreStatus replaysHeld(const std::vector<MD5Hash>& replays, std::vector<bool>& held) override {
        return fails("replaysHeld") ? StoreStatus::Failed : real.runs().replaysHeld(replays, held);
    }
    StoreStatus addVerifiedReplay(const VerifiedReplay& r, int64_t now, bool& best) override {
        return fails("addVerifiedReplay") ? StoreStatus::Failed : real.runs().addVerifiedReplay(r, now, best);
    }
    // The judge is only handed on, never run here; a forced failure returns without consulting it
    // and leaves best, copied and holder as they were.
    StoreStatus addVerifiedUnlessCopied(const VerifiedReplay& r, int64_t now, const std::string& copyReason,
                                        const CopyJudge& judge, bool& best, bool& copied,
                                        RunHolder& holder) override {
        return fails("addVerifiedUnlessCopied")
                   ? StoreStatus::Failed
                   : real.runs().addVerifiedUnlessCopied(r, now, copyReason, judge, best, copied, holder);
    }
    // `shown` arrives by value, so it is this call's own and can be moved on instead of copied
    // again. On a forced failure the move isn't evaluated and the list is simply destroyed.
    StoreStatus addJudgedUnlessCopied(const VerifiedReplay& r, int64_t now, const std::string& copyReason,
                                      const CopyJudge& judge, const LevelCounts& readAt, std::vector<HeldRun> shown,
                                      bool& best, bool& copied, RunHolder& holder) override {
        return fails("addJudgedUnlessCopied")
                   ? StoreStatus::Failed
                   : real.runs().addJudgedUnlessCopied(r, now, copyReason, judge, readAt, std::move(shown),
                                                       best, copied, holder);
    }
    // `only` and `counts` are pointers passed on as they come, null included, so what null means
    // is left to the real store.
    StoreStatus copyCandidates(const VerifiedReplay& r, std::vector<HeldRun>& held, const std::vector<MD5Hash>* only,
                               LevelCounts* counts) override {
        return fails("copyCandidates") ? StoreStatus::Failed
                                       : real.runs().copyCandidates(r, held, only, counts);
    }
    StoreStatus runsWithoutFingerprints(int limit, std::vector<UnprintedRun>& out) override {
        return fails("runsWithoutFingerprints") ? StoreStatus::Failed
                                                : real.runs().runsWithoutFingerprints(limit, out);
    }
    StoreStatus setRunFingerprints(const MD5Hash& r, const MD5Hash& path, const std::vector<uint64_t>& fingerprints,
                                   const std::vector<uint8_t>& keyChanges) override {
        return fails("setRunFingerprints")
                   ? StoreStatus::Failed
                   : real.runs().setRunFingerprints(r, path, fingerprints, keyChanges);
    }
    StoreStatus fillInUnlessCopied(const VerifiedReplay& r, int64_t place, int64_t now, const std::string& copyReason,
                                   const CopyJudge& judge, bool& copied, RunHolder& holder) override {
        return fails("fillInUnlessCopied")
                   ? StoreStatus::Failed
                   : real.runs().fillInUnlessCopied(r, place, now, copyReason, judge, copied, holder);
    }
    StoreStatus refusedCopies(int64_t since, const MD5Hash* after, int limit,
                              std::vector<RefusedCopy>& out) override {
        return fails("refusedCopies") ? StoreStatus::Failed
                                      : real.runs().refusedCopies(since, after, limit, out);
    }
    StoreStatus readyToFillIn(const UnprintedRun& r, int64_t& place) override {
        return fails("readyToFillIn") ? StoreStatus::Failed : real.runs().readyToFillIn(r, place);
    }
    StoreStatus passOverRun(const MD5Hash& r) override {
        return fails("passOverRun") ? StoreStatus::Failed : real.runs().passOverRun(r);
    }
    StoreStatus retryPassedOverRuns() override {
        return fails("retryPassedOverRuns") ? StoreStatus::Failed : real.runs().retryPassedOverRuns();
    }
    StoreStatus holdWhileLevelUnfilled(const VerifiedReplay& r, int64_t now, bool& held) override {
        return fails("holdWhileLevelUnfilled") ? StoreStatus::Failed
                                               : real.runs().holdWhileLevelUnfilled(r, now, held);
    }
    StoreStatus heldUploadsReady(int limit, const std::vector<MD5Hash>& except,
                                 std::vector<UnprintedRun>& out) override {
        return fails("heldUploadsReady") ? StoreStatus::Failed
                                         : real.runs().heldUploadsReady(limit, except, out);
    }
    StoreStatus releaseHeldUpload(const VerifiedReplay& r, int64_t now, const std::string& copyReason,
                                  const CopyJudge& judge, bool& best, bool& copied,
                                  RunHolder& holder) override {
        return fails("releaseHeldUpload")
                   ? StoreStatus::Failed
                   : real.runs().releaseHeldUpload(r, now, copyReason, judge, best, copied, holder);
    }
    StoreStatus uploadsStillHeld(const std::vector<MD5Hash>& u, std::vector<bool>& held) override {
        return fails("uploadsStillHeld") ? StoreStatus::Failed : real.runs().uploadsStillHeld(u, held);
    }
    StoreStatus dropHeldUpload(const MD5Hash& r) override {
        return fails("dropHeldUpload") ? StoreStatus::Failed : real.runs().dropHeldUpload(r);
    }
    StoreStatus refuseHeldUpload(const UnprintedRun& u, const std::string& reason, int64_t now) override {
        return fails("refuseHeldUpload") ? StoreStatus::Failed : real.runs().refuseHeldUpload(u, reason, now);
    }
    StoreStatus addRefusedReplay(const MD5Hash& r, const std::string& key, const std::string& reason, int64_t now,
                                 const std::string& keptBy) override {
        return fails("addRefusedReplay") ? StoreStatus::Failed
                                         : real.runs().addRefusedReplay(r, key, reason, now, keptBy);
    }
    StoreStatus boundKeptRows(int64_t rows) override {
        return fails("boundKeptRows") ? StoreStatus::Failed : real.runs().boundKeptRows(rows);
    }
    StoreStatus bestScores(const MD5Hash& level, int limit, std::vector<StoredScore>& out) override {
        return fails("bestScores") ? StoreStatus::Failed : real.runs().bestScores(level, limit, out);
    }
    // Counts once however many levels are asked for: three levels add 1 under this name and
    // nothing under bestScores.
    StoreStatus bestScoresOfLevels(const std::vector<MD5Hash>& levels, int limit,
                                   std::vector<std::vector<StoredScore>>& out) override {
        return fails("bestScoresOfLevels") ? StoreStatus::Failed
                                           : real.runs().bestScoresOfLevels(levels, limit, out);
    }
    StoreStatus replaySizes(const std::vector<MD5Hash>& r, std::map<MD5Hash, size_t>& out) override {
        return fails("replaySizes") ? StoreStatus::Failed : real.runs().replaySizes(r, out);
    }
    StoreStatus replaysBytes(const std::vector<MD5Hash>& r, std::map<MD5Hash, std::vector<uint8_t>>& out) override {
        return fails("replaysBytes") ? StoreStatus::Failed : real.runs().replaysBytes(r, out);
    }
    StoreStatus levelsWon(const std::string& key, std::vector<MD5Hash>& out) override {
        return fails("levelsWon") ? StoreStatus::Failed : real.runs().levelsWon(key, out);
    }
    StoreStatus bumpThrottle(const std::string& key, int64_t now, int64_t window,
                             ThrottleState& after) override {
        return fails("bumpThrottle") ? StoreStatus::Failed
                                     : real.throttles().bumpThrottle(key, now, window, after);
    }
    StoreStatus readThrottle(const std::string& key, ThrottleState& out) override {
        return fails("readThrottle") ? StoreStatus::Failed : real.throttles().readThrottle(key, out);
    }
    StoreStatus clearThrottle(const std::string& key) override {
        return fails("clearThrottle") ? StoreStatus::Failed : real.throttles().clearThrottle(key);
    }
    // After a forced failure `charged` still holds the caller's earlier value, so it must be read
    // only once the status has been checked.
    StoreStatus chargeThrottle(const std::string& key, int64_t amount, int64_t limit, int64_t now, int64_t window,
                               bool& charged) override {
        return fails("chargeThrottle")
                   ? StoreStatus::Failed
                   : real.throttles().chargeThrottle(key, amount, limit, now, window, charged);
    }

private:
    // Not a plain query: every use adds to the counts. With only addToken in the set, a first
    // addToken is counted as 1 and gives true, while a findAccount is counted and gives false. A
    // misspelt name in the set matches nothing, and the call goes through.
    bool fails(const char* call) {
        // Runs before the lock is taken, so a hook that blocks holds up only its own thread, and
        // it may use calls() without deadlock. A call held there isn't counted yet. The test is
        // needed because invoking an empty std::function throws.
        if (beforeCall) beforeCall(call);
        // Released on return, before the override reaches the real store, so calls from several
        // threads can overlap there.
        std::lock_guard<std::mutex> guard(lock);
        // The first use of a name inserts it at 0 and raises it to 1. Counting comes before the
        // lookup, so failed calls are included.
        ++made[call];
        // Looked up afresh after the hook, so a name the hook itself adds already fails this very
        // call.
        return failing.count(call) != 0;
    }
    ScoreStore& real;
    std::mutex lock;
    // Never reset, so a test interested in one stretch compares two readings: 4 before and 6 after
    // means two calls. A method not yet called has no entry.
    std::map<std::string, int> made;
};

}  // namespace vwtest
