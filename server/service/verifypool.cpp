#include "verifypool.h"

#include <exception>

const char* const VerifyPool::FILL_CLIENT = "(background fill)";

VerifyPool::VerifyPool(int n, Verifier v, std::function<FairPool::Clock::time_point()> now)
    : verifier(std::move(v)),
      threads(n < 1 ? 1 : n),
      // A verification runs for seconds: one client keeps at most one
      // thread, so the others get theirs in turn, and the last free thread
      // waits for a client that owes less than a second of them. A player's
      // own sync comes to seconds, as much as an attacker's runs, so what a
      // client owes is what it used beyond its share, every client starting
      // level: an address never seen before (free to an attacker) takes no
      // precedence over a player who used the threads a moment ago. The
      // queue is bounded by its clients (see above), not here.
      lane(threads, FairPool::UNBOUNDED, FairPool::UNBOUNDED, 1, std::move(now), 1, FairPool::Precedence::FairShare) {}

FairPool::Queued VerifyPool::submit(const std::string& client, FairPool::Job job, uint64_t* number) {
    return lane.submit(client, FairPool::Clock::time_point::max(), std::move(job), number);
}

void VerifyPool::stop() {
    stopping = true;
    lane.stop();
}

VerifyResult VerifyPool::verify(const std::vector<uint8_t>& bytes) const {
    // Our code throws nothing, but the standard library can (bad_alloc on a
    // hostile replay, or when memory is short): that replay is not verified,
    // and the server goes on.
    VerifyResult failed;
    failed.outcome = VerifyOutcome::Failed;
    try {
        return verifier(bytes);
    } catch (const std::exception& e) {
        failed.reason = e.what();
    } catch (...) {
        failed.reason = "an unknown exception";
    }
    return failed;
}
