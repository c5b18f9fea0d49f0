#pragma once
// How a full state stored in a replay compares with the ship the verifier
// simulates on that tick. Recording stores the ship's own state as 32-bit
// floats and writes that rounded state back into the ship, so an honest
// replay stores exactly what the verifier's ship holds, bit for bit, in every
// build (measured across compilers: see bench/README.md). Any other value,
// however close, steers the ship where its presses did not take it.
#include "playerstate.h"
#include "replaytick.h"

struct StateDrift {
    float position = 0;  // distance, units
    float velocity = 0;  // length of the difference, units/s
    float rotation = 0;  // smaller angle between the headings, radians
    float spin = 0;      // difference of the turn rates, rad/s

    // The larger of each field.
    void widen(const StateDrift& other);
};

// The drift of `stored` from `simulated` (both with their physics fields), for
// the log and for measuring. A value that is not finite gives an infinite drift.
StateDrift stateDrift(const PlayerState& simulated, const PlayerState& stored);

// True when each of the six stored values has exactly the bits the ship's
// own value has in the stored precision: no tolerance, so even the smallest
// change a file can hold (one unit in the last place) is refused.
bool storedAsTheShipIs(const PlayerState& simulated, const ReplayTick& stored);
