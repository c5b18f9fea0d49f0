/*
 * Decides when an arriving body is cut off: at the earliest of its deadlines for the whole, the
 * rate, silence and a stop. arrived() can push the rate and silence ones later, and cutAt() names
 * the one that passed.
 */
#include "bodypacing.h"

#include <algorithm>

BodyPacing::BodyPacing(const BodyPacingRules& r, Clock::time_point s) : rules(r), start(s), lastArrival(s) {}

void BodyPacing::arrived(size_t bytes, Clock::time_point now) {
    // An empty read does not put off the silence deadline.
    if (bytes == 0) return;
    received += bytes;
    lastArrival = now;
}

void BodyPacing::stopBy(Clock::time_point by) { stopDeadline = std::min(stopDeadline, by); }

BodyPacing::Clock::time_point BodyPacing::rateDeadline() const {
    if (rules.minBytesPerSecond == 0) return Clock::time_point::max();
    // By then every second since the grace must have brought its share.
    const size_t rate = rules.minBytesPerSecond;
    // At 1000 bytes per second, 2500 bytes earn 2000 + 500 ms; splitting off the remainder keeps
    // the product small.
    const auto earned = std::chrono::milliseconds(
        static_cast<long long>(received / rate * 1000 + received % rate * 1000 / rate));
    return start + std::chrono::seconds(rules.graceSeconds) + earned;
}

BodyPacing::Clock::time_point BodyPacing::deadline() const {
    const Clock::time_point whole = start + std::chrono::seconds(rules.wholeSeconds);
    const Clock::time_point silence = lastArrival + std::chrono::seconds(rules.silenceSeconds);
    return std::min({whole, rateDeadline(), silence, stopDeadline});
}

BodyPacing::Cut BodyPacing::cutAt(Clock::time_point now) const {
    if (now < deadline()) return Cut::None;
    // When several deadlines have passed, this order picks the reason told; the rate is what
    // remains once the other three are ruled out.
    if (now >= stopDeadline) return Cut::Stopping;
    if (now >= lastArrival + std::chrono::seconds(rules.silenceSeconds)) return Cut::Silent;
    if (now >= start + std::chrono::seconds(rules.wholeSeconds)) return Cut::Whole;
    return Cut::TooSlow;
}

Refusal BodyPacing::refusalOf(Cut cut) {
    switch (cut) {
        case Cut::None:
        case Cut::Whole: return Refusal::BodyNotInTime;
        case Cut::TooSlow: return Refusal::BodyTooSlow;
        case Cut::Silent: return Refusal::BodySilent;
        case Cut::Stopping: return Refusal::ServerStopping;
    }
    return Refusal::BodyNotInTime;
}
