#pragma once
// The keys of a reaction-limited player: a change of keys it decides on goes
// down or up a reaction time later, moved by a random few ticks (drawn from
// the run's seed, not from the game's generator). The player itself does not
// know the shift: it expects each change at the nominal time.
#include <cstdint>
#include <deque>
#include <random>

namespace levelrun {

class KeySchedule {
public:
    static constexpr int kReactionTicks = 9;
    static constexpr int kMaxShift = 2;

    struct Change {
        int nominal;  // decided + reaction time
        int actual;   // nominal moved by its shift
        uint8_t keys;
    };

    explicit KeySchedule(unsigned seed) : random_(seed) {}

    // At tick now the player decides to hold keys. A decision equal to the
    // last one changes nothing and draws no shift.
    void decide(int now, uint8_t keys);
    // The keys held on this tick; ticks are asked in order, and a change is
    // forgotten once it took effect.
    uint8_t keysAt(int tick);
    // The keys decided last, whether or not they took effect yet.
    uint8_t decided() const { return decided_; }
    // The keys held on tick as the player expects them (changes at their
    // nominal times): what its look-ahead simulates.
    uint8_t expectedAt(int tick) const;
    const std::deque<Change>& pending() const { return pending_; }

private:
    std::mt19937 random_;
    std::deque<Change> pending_;
    uint8_t decided_ = 0;
    uint8_t held_ = 0;          // in effect on the last tick asked
    uint8_t heldExpected_ = 0;  // what the player expects to be in effect before the pending changes
};

}  // namespace levelrun
