#pragma once
// A replay's verification as the verification threads take it: a bounded
// number of ticks a turn, the rest waiting for the next turn, until the
// verdict is in. The server's own is ReplayVerification; others stand in
// for it where a verdict is made up (tests, benchmarks).
#include <cstdint>

#include "replayverifier.h"

class VerificationTurns {
public:
    virtual ~VerificationTurns() = default;
    // Plays at most `ticks` more ticks (at least one) on the calling thread:
    // true once the verdict is in.
    virtual bool play(int64_t ticks) = 0;
    // The verdict, once play() said so.
    virtual const VerifyResult& result() const = 0;
};
