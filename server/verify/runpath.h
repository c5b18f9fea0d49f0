#pragma once
// The path a verified run takes, as one digest: the level, the ship's state on
// every tick that stores a full state up to the win, the tick it wins on and
// its state then. It depends on nothing a file's owner can change for free
// (name, identity, scrambling seed, the presses after the win, presses that move
// nothing): two files with the same path are one run, whoever uploads them.
// Honest players never share one: that takes the very same presses, to the tick.
#include <vector>

#include "md5hash.h"
#include "playerstate.h"

class RunPath {
public:
    explicit RunPath(const MD5Hash& level);
    // The ship's state (its four physics values) on a tick that stores a full state.
    void addState(int tick, const PlayerState& ship);
    // The tick the run is won on and the ship's state after it.
    void addWin(int tick, const PlayerState& ship);
    MD5Hash digest() const;

private:
    void addInt(int32_t v);
    void addFloat(float v);
    void addStateOn(int tick, const PlayerState& ship);
    std::vector<char> bytes;
};
