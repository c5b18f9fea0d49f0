#pragma once
// The ship's buttons and its per-tick state. The ship fills and applies them;
// replays store them tick by tick and give them back on playback.
#include <cmath>
#include <cstdint>

#include "vector2.h"

// The five buttons of one tick.
struct PlayerInput {
    bool left = false;   // turn counter-clockwise; when attached, swing left
    bool right = false;  // turn clockwise; when attached, swing right
    bool up = false;     // thrust (with the Thruster); when attached, reel in
    bool down = false;   // when attached, reel out
    bool fire = false;   // fire the beam; when attached, let go
};

// What a replay tick records and restores.
struct PlayerState {
    // Button bits. This order belongs to the replay file format, not to
    // PlayerInput's field order.
    enum : uint8_t { KEY_BIT_UP = 1, KEY_BIT_DOWN = 2, KEY_BIT_LEFT = 4, KEY_BIT_RIGHT = 8, KEY_BIT_FIRE = 16 };

    // The most a full state may hold: no coordinate beyond MAX_POSITION, no
    // velocity component beyond MAX_SPEED units/s, no turn beyond MAX_TURN_RATE
    // rad/s. A level's vertices lie within 10,000 units of the origin, and the
    // ship leaves its level's box only to be pulled back or to die; the winning
    // runs of the shipped levels stay below 5 units/s and 10 rad/s, and a fall
    // across the whole coordinate range reaches about 220 units/s. Far larger
    // values come only from a forged replay, and make the physics abort.
    static constexpr float MAX_POSITION = 20000;
    static constexpr float MAX_SPEED = 1000;
    static constexpr float MAX_TURN_RATE = 1000;

    // What the ship's physics lets it reach. Whatever holds the death walls off
    // (the beam, the Thruster, gravity pulling back through a side), a ship
    // further from the origin or faster than this dies (Player::update) before
    // its next step, so every state it records stays well inside the bounds
    // above: one tick moves it by less than a unit.
    static constexpr float REACH_POSITION = 15000;
    static constexpr float REACH_SPEED = 500;
    static constexpr float REACH_TURN_RATE = 500;
    static_assert(REACH_POSITION + REACH_SPEED < MAX_POSITION && 2 * REACH_SPEED <= MAX_SPEED &&
                      2 * REACH_TURN_RATE <= MAX_TURN_RATE,
                  "the last step before a stop stays within the replay bounds");

    // Within what the ship may reach (REACH_*); false for NaN.
    bool physicsReachable() const { return physicsWithin(REACH_POSITION, REACH_SPEED, REACH_TURN_RATE); }

    uint8_t keyBits = 0;     // bits 5 to 7 zero
    uint8_t hasPhysics = 0;  // 1 when the four physics fields below are valid
    Qor::Vector2<float> position;
    Qor::Vector2<float> velocity;  // units per second
    float rotation = 0;            // about z, radians, in (-pi, pi]
    float rotationVelocity = 0;    // about z, rad/s

    // The four physics fields are finite and within the bounds above.
    bool physicsInBounds() const {
        return physicsWithin(MAX_POSITION, MAX_SPEED, MAX_TURN_RATE) && std::isfinite(rotation);
    }

private:
    // Coordinates, velocity components and turn rate within these bounds;
    // false for NaN.
    bool physicsWithin(float positionBound, float speedBound, float turnBound) const {
        auto within = [](float v, float bound) { return std::fabs(v) <= bound; };
        return within(position.x, positionBound) && within(position.y, positionBound) &&
               within(velocity.x, speedBound) && within(velocity.y, speedBound) &&
               within(rotationVelocity, turnBound);
    }
};
