#pragma once
// How long a request body may take. Three deadlines, the earliest counts:
// the whole body within `wholeSeconds` of its start; from `graceSeconds` on,
// at least `minBytesPerSecond` on average; and never `silenceSeconds`
// without a byte, whatever the average so far (a body sent fast up to its
// last bytes and then held would otherwise keep its bytes in memory until
// its whole time). A stop of the server brings the deadline forward.
#include <chrono>
#include <cstddef>

#include "refusals.h"

struct BodyPacingRules {
    int wholeSeconds = 120;
    int graceSeconds = 10;
    size_t minBytesPerSecond = 8192;  // 0: no least rate
    int silenceSeconds = 10;
};

class BodyPacing {
public:
    using Clock = std::chrono::steady_clock;
    enum class Cut { None, Whole, TooSlow, Silent, Stopping };

    BodyPacing(const BodyPacingRules& rules, Clock::time_point start);

    void arrived(size_t bytes, Clock::time_point now);
    // The server stops: the body has until `by` at the latest.
    void stopBy(Clock::time_point by);

    Clock::time_point deadline() const;
    // Which deadline has passed at `now` (the earliest one that has).
    Cut cutAt(Clock::time_point now) const;
    // The refusal a cut is answered with (a cut other than None).
    static Refusal refusalOf(Cut cut);

private:
    Clock::time_point rateDeadline() const;

    BodyPacingRules rules;
    Clock::time_point start;
    Clock::time_point lastArrival;
    Clock::time_point stopDeadline = Clock::time_point::max();
    size_t received = 0;
};
