#pragma once
// One replay's verification on the verification threads (VerifyPool::begin),
// a turn at a time: each turn plays at most the pool's ticks a turn, and the
// rest waits, holding no thread, for its client's next turn. A verification
// the pool takes whole (past its bounds of verifications in turns) plays to
// its verdict in its first turn. What throws (the standard library, when
// memory is short) ends the verification Failed: a verdict on nothing the
// replay holds. Letting it go gives back its place among those in turns.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "verificationturns.h"

class VerifyTurns {
public:
    using Make = std::function<std::unique_ptr<VerificationTurns>()>;
    // `make` makes the verification on its first turn; `ticksATurn` is what
    // each turn may play; `release`, when given, is called once it is gone.
    VerifyTurns(Make make, int64_t ticksATurn, std::function<void()> release = nullptr);
    ~VerifyTurns();
    VerifyTurns(const VerifyTurns&) = delete;
    VerifyTurns& operator=(const VerifyTurns&) = delete;

    // One turn on the calling thread: true once the verdict is in.
    bool playATurn();
    // The verdict, once playATurn() said so.
    const VerifyResult& result() const { return verdict; }
    // It is taken in turns (not whole in one).
    bool inTurns() const { return turns; }

private:
    // What it holds let go, and its place given back.
    void end();

    Make make;
    const int64_t ticksATurn;
    std::function<void()> release;
    const bool turns;
    std::unique_ptr<VerificationTurns> verification;
    VerifyResult verdict;
    bool done = false;
};
