#pragma once
// Whether a body is still coming at the pace of a player's line, over the
// last second or two: bytes are counted in whole seconds from the body's
// start, this second and the one before. A body sent fast and then held, or
// trickled a few bytes at a time, falls below within two seconds; one
// arriving steadily at the pace never does.
#include <chrono>
#include <cstddef>

class ArrivalRate {
public:
    using Clock = std::chrono::steady_clock;

    explicit ArrivalRate(Clock::time_point start);

    void arrived(size_t bytes, Clock::time_point now);
    // True in the body's first second, and after it when the bytes of this
    // second and the one before came at `bytesPerSecond` or more.
    bool keepsPace(size_t bytesPerSecond, Clock::time_point now) const;
    // The first instant from `now` on at which keepsPace() is false if no
    // more bytes arrive (`now` itself when it is false already; max() for a
    // pace of 0). More bytes only ever move it later.
    Clock::time_point paceEndsAt(size_t bytesPerSecond, Clock::time_point now) const;

private:
    // The whole seconds since the start, at `t`.
    long long secondOf(Clock::time_point t) const;

    Clock::time_point start;
    long long second = 0;  // the second `current` counts
    size_t current = 0;
    size_t previous = 0;   // the second before `second`
};
