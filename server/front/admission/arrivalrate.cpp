#include "arrivalrate.h"

#include <algorithm>

ArrivalRate::ArrivalRate(Clock::time_point s) : start(s) {}

long long ArrivalRate::secondOf(Clock::time_point t) const {
    if (t <= start) return 0;
    return std::chrono::duration_cast<std::chrono::seconds>(t - start).count();
}

void ArrivalRate::arrived(size_t bytes, Clock::time_point now) {
    const long long s = secondOf(now);
    if (s > second) {
        previous = s == second + 1 ? current : 0;
        current = 0;
        second = s;
    }
    current += bytes;
}

bool ArrivalRate::keepsPace(size_t bytesPerSecond, Clock::time_point now) const {
    const long long s = secondOf(now);
    // In its first second a body is given the benefit of the doubt: its
    // first bytes may still be on their way.
    if (s == 0) return true;
    // What the last two seconds brought, as seen from `now`.
    size_t recent = 0;
    if (s == second) recent = current + previous;
    else if (s == second + 1) recent = current;
    // They span from the start of the second before this one up to now.
    const Clock::time_point from = start + std::chrono::seconds(s - 1);
    const long long spanMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - from).count();
    // recent / span >= rate, without dividing; `recent` is at most a body's size.
    return static_cast<unsigned long long>(recent) * 1000u >=
           static_cast<unsigned long long>(bytesPerSecond) * static_cast<unsigned long long>(spanMs);
}

ArrivalRate::Clock::time_point ArrivalRate::paceEndsAt(size_t bytesPerSecond, Clock::time_point now) const {
    if (bytesPerSecond == 0) return Clock::time_point::max();
    // Second by second from now, as keepsPace() sees each: the bytes it
    // counts, and the longest span (from the start of the second before)
    // they keep the pace over. Two seconds past the last arrival nothing is
    // counted, so this ends by then.
    for (long long s = std::max(1LL, secondOf(now));; ++s) {
        const size_t recent = s == second ? current + previous : s == second + 1 ? current : 0;
        const unsigned long long longest = static_cast<unsigned long long>(recent) * 1000u / bytesPerSecond;
        const Clock::time_point from = start + std::chrono::seconds(s - 1);
        // The span is a second at the start of second `s`, and just under two at its end.
        if (longest < 1000) return std::max(now, start + std::chrono::seconds(s));
        if (longest < 1999) return std::max(now, from + std::chrono::milliseconds(longest + 1));
    }
}
