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
//
// An upload's verification is taken in turns of TURN_TICKS (begin()): a
// copier's long run holds a thread for a turn of its ticks, and a player's
// short upload comes between its turns, where it waited for the whole run
// on every thread before. A verification waiting for its next turn holds no
// thread, only its ship, its replay's stored ticks (32 bytes each) and the key
// changes gathered (8 bytes each): some 10 KB for a run of 6,409 ticks, at
// most about 4.4 MB beside its level's copy at the longest run a server
// takes (30 minutes, a key change on every tick). Each client has at most
// one in turns at a time, and all together at most PAUSED_IN_ALL (at most
// about 280 MB then, at the very worst); past either, a verification is
// taken whole in its first turn, as every one was before, so what waits
// between turns never grows with the load.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "fairpool.h"
#include "replayverifier.h"
#include "verificationturns.h"
#include "verifyturns.h"

class VerifyPool {
public:
    // A replay verified whole, in one call.
    using Verifier = std::function<VerifyResult(const std::vector<uint8_t>&)>;
    // A replay's verification to be taken in turns.
    using Begin = std::function<std::unique_ptr<VerificationTurns>(const std::vector<uint8_t>&)>;
    // The ticks a turn of a verification plays: a few milliseconds of a
    // thread (3.8 us a tick on average over the shipped runs).
    static constexpr int64_t TURN_TICKS = 1024;
    // Verifications in turns at once, of all clients.
    static constexpr size_t PAUSED_IN_ALL = 64;

    // Each verification whole, in one turn. What each client uses of the
    // threads is their processor time in its turns: a turn that waits for
    // the store's lock, held by another client's write, or for a processor,
    // is not charged for the wait (a player's upload of 2 ms of processor
    // time waited up to half a second for the writes of a few dozen
    // copiers, and was then kept waiting seconds as if he had used it).
    VerifyPool(int threads, Verifier verifier);
    // With a clock of the test's own, which measures both the time shared
    // and what each client uses.
    VerifyPool(int threads, Verifier verifier, std::function<FairPool::Clock::time_point()> now);
    // Verifications in turns of `ticksATurn`.
    VerifyPool(int threads, Begin begin, int64_t ticksATurn);
    VerifyPool(int threads, Begin begin, int64_t ticksATurn, std::function<FairPool::Clock::time_point()> now);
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

    // `client`'s verification of a replay, to be played in its turns on the
    // pool's threads (VerifyTurns::playATurn): in turns while `client` has
    // no other in turns and fewer than PAUSED_IN_ALL are, else whole.
    std::unique_ptr<VerifyTurns> begin(const std::string& client, const std::vector<uint8_t>& replayFileBytes);
    // Verifies whole on the calling thread (a turn's, on one of the pool's).
    // A verifier that throws refuses that replay (VerifyOutcome::Failed).
    VerifyResult verify(const std::vector<uint8_t>& replayFileBytes) const;
    // Verifications in turns now.
    size_t inTurns();
    FairPool::Load load() { return lane.load(); }
    // Replays verified at once.
    int threadCount() const { return threads; }

    // The background fill's client key: no address looks like it.
    static const char* const FILL_CLIENT;

    // The processor time the calling thread has used.
    static FairPool::Clock::duration threadTime();

private:
    VerifyPool(int threads, Verifier verifier, std::function<FairPool::Clock::time_point()> now,
               std::function<FairPool::Clock::duration()> spent);
    VerifyPool(int threads, Begin begin, int64_t ticksATurn, std::function<FairPool::Clock::time_point()> now,
               std::function<FairPool::Clock::duration()> spent);
    VerifyTurns::Make maker(const std::vector<uint8_t>& replayFileBytes) const;

    const Verifier verifier;
    const Begin beginner;
    const int64_t ticksATurn;
    const int threads;
    std::mutex turnsLock;
    std::unordered_map<std::string, size_t> inTurnsBy;
    size_t inTurnsAll = 0;
    std::atomic<bool> stopping{false};
    FairPool lane;
};
