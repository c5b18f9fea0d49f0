/*
 * Queues each decided change under two times, one expected and one real, and lets it take effect
 * as ticks are asked for.
 */
#include "keyschedule.h"

#include <algorithm>

namespace levelrun {

void KeySchedule::decide(int now, uint8_t keys) {
    if (keys == decided_) return;
    decided_ = keys;
    std::uniform_int_distribution<int> shift(-kMaxShift, kMaxShift);
    const int nominal = now + kReactionTicks;
    // Decisions on ticks 0 and 1 with shifts +2 and -2 come to 11 and 8; the second is then raised
    // to 12.
    int actual = nominal + shift(random_);
    // Decided one after the other, changes take effect one after the other.
    if (!pending_.empty()) actual = std::max(actual, pending_.back().actual + 1);
    pending_.push_back({nominal, actual, keys});
}

uint8_t KeySchedule::keysAt(int tick) {
    while (!pending_.empty() && pending_.front().actual <= tick) {
        held_ = pending_.front().keys;
        // A change that came early is expected from here on, even before its nominal tick.
        heldExpected_ = held_;
        pending_.pop_front();
    }
    return held_;
}

uint8_t KeySchedule::expectedAt(int tick) const {
    uint8_t keys = heldExpected_;
    for (const Change& c : pending_)
        if (c.nominal <= tick) keys = c.keys;
    return keys;
}

}  // namespace levelrun
