#pragma once
// The replay verification's threads: one lane of a fixed number of threads
// that run the verifier themselves, taking turns between the clients that
// queue work on it (FairPool's rules): each address uploading, and the
// background fill as a client of its own (FILL_CLIENT). So the fill never
// takes a thread a player's turn would have had, nor do players keep it
// waiting for good; each client runs one job at a time, and the last free
// thread is kept for the clients that have used less than a second beyond
// their share of the threads (FairPool::Precedence::FairShare: a player's
// upload then waits for no long runs taken while others waited, and an
// address never seen before takes no precedence over him).
// Neither threads nor queued work grow with the load: the front bounds the
// uploads queued (by their bodies), and the fill queues one turn at a time.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "fairpool.h"
#include "replayverifier.h"

class VerifyPool {
public:
    using Verifier = std::function<VerifyResult(const std::vector<uint8_t>&)>;
    // `now` measures the threads' time each client uses (tests stand in a
    // clock of their own).
    VerifyPool(int threads, Verifier verifier, std::function<FairPool::Clock::time_point()> now = FairPool::Clock::now);
    // Ends the threads once every turn queued has been called.
    ~VerifyPool() = default;
    VerifyPool(const VerifyPool&) = delete;
    VerifyPool& operator=(const VerifyPool&) = delete;

    // Queues a turn of `client`'s work, behind the other clients' turns
    // (`number`, when given: its number, for withdraw()).
    FairPool::Queued submit(const std::string& client, FairPool::Job job, uint64_t* number = nullptr);
    // A turn still waiting taken back (FairPool::withdraw).
    bool withdraw(const std::string& client, uint64_t number) { return lane.withdraw(client, number); }
    // From any thread, as often as wished: every turn waiting is called
    // Stopped; turns running go on to their end.
    void stop();
    // Once stop() was called: a client of its own (the fill) queues no more.
    bool stopped() const { return stopping; }

    // Verifies on the calling thread (a turn's, on one of the pool's). A
    // verifier that throws refuses that replay (VerifyOutcome::Failed).
    VerifyResult verify(const std::vector<uint8_t>& replayFileBytes) const;
    FairPool::Load load() { return lane.load(); }
    // Replays verified at once.
    int threadCount() const { return threads; }

    // The background fill's client key: no address looks like it.
    static const char* const FILL_CLIENT;

private:
    const Verifier verifier;
    const int threads;
    std::atomic<bool> stopping{false};
    FairPool lane;
};
