#pragma once
// Moves a stored full state a little along the ship's motion, as a cheater's
// recorder would to win sooner with the same presses: for the tests and
// measurements that prove the verifier refuses it.
#include "replaytick.h"

struct StateNudge {
    // Absolute moves along the motion: position and velocity along the
    // velocity's direction, heading and turn rate along the turn.
    float position = 0, velocity = 0, rotation = 0, spin = 0;
    // Or, when non-zero, each of the six values this many floats further
    // along the same directions (units in the last place).
    int ulps = 0;

    void apply(ReplayTick& stored) const;
};
