#include "verifypool.h"

#include <time.h>

#include <chrono>
#include <limits>

const char* const VerifyPool::FILL_CLIENT = "(background fill)";

namespace {

// A verifier that takes a replay whole, as one turn.
class WholeVerification : public VerificationTurns {
public:
    WholeVerification(const VerifyPool::Verifier& v, std::vector<uint8_t> b) : verifier(v), bytes(std::move(b)) {}
    bool play(int64_t) override {
        verdict = verifier(bytes);
        return true;
    }
    const VerifyResult& result() const override { return verdict; }

private:
    const VerifyPool::Verifier& verifier;
    const std::vector<uint8_t> bytes;
    VerifyResult verdict;
};

}  // namespace

// A verification's turns take milliseconds, a whole one up to seconds: one
// client keeps at most one thread, so the others get theirs in turn, and the
// last free thread waits for a client that owes less than a second of them.
// A player's own sync comes to seconds, as much as an attacker's runs, so
// what a client owes is what it used beyond its share, every client starting
// level: an address never seen before (free to an attacker) takes no
// precedence over a player who used the threads a moment ago. The queue is
// bounded by its clients (see the header), not here.

VerifyPool::VerifyPool(int n, Verifier v) : VerifyPool(n, std::move(v), FairPool::Clock::now, threadTime) {}

VerifyPool::VerifyPool(int n, Verifier v, std::function<FairPool::Clock::time_point()> now)
    : VerifyPool(n, std::move(v), std::move(now), nullptr) {}

VerifyPool::VerifyPool(int n, Begin b, int64_t ticks) : VerifyPool(n, std::move(b), ticks, FairPool::Clock::now, threadTime) {}

VerifyPool::VerifyPool(int n, Begin b, int64_t ticks, std::function<FairPool::Clock::time_point()> now)
    : VerifyPool(n, std::move(b), ticks, std::move(now), nullptr) {}

VerifyPool::VerifyPool(int n, Verifier v, std::function<FairPool::Clock::time_point()> now,
                       std::function<FairPool::Clock::duration()> spent)
    : verifier(std::move(v)),
      ticksATurn(std::numeric_limits<int64_t>::max()),
      threads(n < 1 ? 1 : n),
      lane(threads, FairPool::UNBOUNDED, FairPool::UNBOUNDED, 1, std::move(now), 1, FairPool::Precedence::FairShare,
           std::move(spent)) {}

VerifyPool::VerifyPool(int n, Begin b, int64_t ticks, std::function<FairPool::Clock::time_point()> now,
                       std::function<FairPool::Clock::duration()> spent)
    : beginner(std::move(b)),
      ticksATurn(ticks < 1 ? 1 : ticks),
      threads(n < 1 ? 1 : n),
      lane(threads, FairPool::UNBOUNDED, FairPool::UNBOUNDED, 1, std::move(now), 1, FairPool::Precedence::FairShare,
           std::move(spent)) {}

FairPool::Clock::duration VerifyPool::threadTime() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::duration_cast<FairPool::Clock::duration>(std::chrono::seconds(t.tv_sec) +
                                                                 std::chrono::nanoseconds(t.tv_nsec));
}

FairPool::Queued VerifyPool::submit(const std::string& client, FairPool::Job job, uint64_t* number) {
    return lane.submit(client, FairPool::Clock::time_point::max(), std::move(job), number);
}

void VerifyPool::stop() {
    stopping = true;
    lane.stop();
}

VerifyTurns::Make VerifyPool::maker(const std::vector<uint8_t>& bytes) const {
    if (beginner) return [this, bytes] { return beginner(bytes); };
    return [this, bytes] { return std::unique_ptr<VerificationTurns>(new WholeVerification(verifier, bytes)); };
}

std::unique_ptr<VerifyTurns> VerifyPool::begin(const std::string& client, const std::vector<uint8_t>& bytes) {
    bool inTurns = false;
    if (beginner) {
        std::lock_guard<std::mutex> guard(turnsLock);
        if (inTurnsAll < PAUSED_IN_ALL && inTurnsBy.emplace(client, 1).second) {
            ++inTurnsAll;
            inTurns = true;
        }
    }
    if (!inTurns) return std::unique_ptr<VerifyTurns>(new VerifyTurns(maker(bytes), std::numeric_limits<int64_t>::max()));
    return std::unique_ptr<VerifyTurns>(new VerifyTurns(maker(bytes), ticksATurn, [this, client] {
        std::lock_guard<std::mutex> guard(turnsLock);
        inTurnsBy.erase(client);
        --inTurnsAll;
    }));
}

size_t VerifyPool::inTurns() {
    std::lock_guard<std::mutex> guard(turnsLock);
    return inTurnsAll;
}

VerifyResult VerifyPool::verify(const std::vector<uint8_t>& bytes) const {
    VerifyTurns whole(maker(bytes), std::numeric_limits<int64_t>::max());
    whole.playATurn();
    return whole.result();
}
