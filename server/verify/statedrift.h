#pragma once
// How far a full state stored in a replay lies from the ship the verifier
// simulates on that tick, and how far it may lie.
#include "playerstate.h"

struct StateDrift {
    float position = 0;  // distance, units
    float velocity = 0;  // length of the difference, units/s
    float rotation = 0;  // smaller angle between the headings, radians
    float spin = 0;      // difference of the turn rates, rad/s

    // The larger of each field.
    void widen(const StateDrift& other);
    bool within(const StateDrift& tolerance) const;
};

// The drift of `stored` from `simulated` (both with their physics fields).
// A value that is not finite gives an infinite drift.
StateDrift stateDrift(const PlayerState& simulated, const PlayerState& stored);

// What a stored state may differ from the verifier's ship. Chosen from the
// drift measured between recorded winning runs and their verification (see
// bench/verify_bench.cpp): far above what an honest replay shows, far below
// anything that changes where a ship can get.
StateDrift stateTolerance();
