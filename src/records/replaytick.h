#pragma once
// One stored tick of a replay (a key tick): the buttons on that tick and, on
// the ticks where it is kept, the ship's full physics state.
#include <cstdint>

#include "playerstate.h"
#include "readfile.h"
#include "vector2.h"
#include "writefile.h"

struct ReplayTick {
    // Flag byte of a stored key tick: buttons in bits 0 to 6, full state in bit 7.
    static constexpr uint8_t FULL_DATA_BIT = 128;

    int32_t tickNum = 0;   // counted from 0 at the first tick of the attempt
    uint8_t keystate = 0;  // the ship's key-state bits
    bool fullData = false;  // the four values below are the ship's full state
    Qor::Vector2<float> pos;
    Qor::Vector2<float> vel;
    float rot = 0;
    float rotVel = 0;

    // The tick as a ship state: its buttons and the four physics values, which
    // the ship applies only when `withPhysics`.
    PlayerState toState(bool withPhysics) const;

    // Tick number, flag byte and, when full, the six floats.
    void save(Qor::WriteFile& file) const;
    // False when the tick runs past the end of the data, or when its full state
    // lies beyond the bounds of PlayerState, which no ship reaches. A full
    // state holding a value that is not finite is kept as buttons only:
    // applying it would put the ship nowhere.
    bool load(Qor::ReadFile& file);
};
