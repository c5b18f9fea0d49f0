#pragma once
// One attempt at a level stepped the way the live game steps it: a fresh ship
// at the start, one fixed tick after another, each recorded into a replay with
// its full-state write-back, on a copy of the level (the ship takes what it
// collects), with sound going to a silent sink. The recorded runs and the
// reaction-limited player both play through it, and the player's look-ahead
// steps a copy of it, so all three see the same physics.
#include <cstdint>

#include "replay.h"
#include "seenship.h"
#include "shiprun.h"

namespace levelrun {

class LiveRun {
public:
    explicit LiveRun(const QuibLevel& source) : run_(source) {}
    LiveRun(const LiveRun&) = delete;
    LiveRun& operator=(const LiveRun&) = delete;

    // Takes on the state of another attempt at the same level: the ship with
    // its beam, power-ups and health, the objects left, and where the replay
    // stands in its full-state write-backs. The beam's joints are made again
    // from the rope as it lies, so a copy that is stepped follows the other
    // attempt to within the joints' own drift.
    void copyFrom(const LiveRun& other);

    // Puts the ship where it was seen: its place, heading and motion, and its
    // beam's bends and length when the beam is out; the rest stays as it was.
    // A look-ahead then plans on what a player sees rather than on the truth.
    void takeSeenShip(const SeenShip& seen);

    // One tick with these key bits (PlayerState::KEY_BIT_*), recorded; nothing
    // once the attempt has ended.
    void step(uint8_t keys);

    bool playing() const { return run_.playing(); }
    const Player& ship() const { return run_.ship(); }
    const QuibLevel& level() const { return run_.level(); }
    int ticks() const { return run_.ticks(); }        // ticks stepped
    int attachments() const { return attachments_; }  // times the beam took hold

private:
    ShipRun run_;
    Replay replay_;
    int attachments_ = 0;
};

}  // namespace levelrun
