#pragma once
// A run read as its key changes: each the keys the ship acts on from then on
// and the tick it came on, up to the win. The keys are those the game's own
// tick acted on (Player::actedKeys: a beam fired or let go, a turn, a swing, a
// thrust, a reel), not those held: a key held where it moves nothing (Fire
// kept down after a shot, Down with no beam holding, Left with Right) is no
// part of it, so runs whose every state is the same read the same. What the
// copy rule compares (CopyOdds) and what the store keeps of every verified
// run, in a compact form: per change its keys (one byte) and the ticks since
// the change before (since tick 0 for the first) as a little-endian base-128
// number.
//
// Fire acts on one tick only (a beam fired or let go): it is never held, so a
// change with Fire lasts its tick, and the tick after makes no change of its
// own. Otherwise every shot would add an interval of one tick that any two
// players agree on, weighed as evidence of a copy.
#include <cstdint>
#include <vector>

class KeyChanges {
public:
    struct Change {
        uint8_t keys;
        int32_t tick;
    };

    // The keys acted on on a tick (PlayerState::KEY_BIT_*), ticks in order
    // from the attempt's first. Before the first, none is. Bits the ship
    // does not read are left out: they move nothing. Fire on a tick is a
    // change of that tick alone.
    void addTick(int tick, uint8_t keyBits);
    static KeyChanges ofKeys(const std::vector<uint8_t>& keysPerTick);

    const std::vector<Change>& list() const { return changes; }
    int size() const { return static_cast<int>(changes.size()); }

    std::vector<uint8_t> encode() const;
    // False (and `out` empty) on bytes encode() never makes: a number cut
    // short or too large, ticks past what a replay can hold.
    static bool decode(const std::vector<uint8_t>& bytes, KeyChanges& out);

private:
    uint8_t held = 0;
    std::vector<Change> changes;
};
