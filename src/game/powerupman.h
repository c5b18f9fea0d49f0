#pragma once
// The ship's timed power-ups: each lasts ten seconds, a repeated pick-up of a
// running kind adds ten more. Kinds are level-object types 9 to 12.
#include <list>
#include <string>

#include "vector2.h"

// One running power-up.
struct Powerup {
    int type = 0;         // object type, 9 to 12
    float timeLeft = 10;  // counts down; negative while waiting to be removed
    float age = 0;        // since the record was created; kept when extended

    // Blink value for the drawing: 1 until the last 5 s, then a quickening pulse
    // that fades out over the last 2 s; 0 once expired.
    float getAlpha() const;
};

class PowerupMan {
public:
    enum { THRUSTER = 9, EXTENDER_BEAM = 10, SHIELD = 11, MAGNIFYING_GLASS = 12 };
    static constexpr float DURATION = 10.0f;
    static constexpr float REMOVAL_DELAY = 0.2f;

    // Running power-ups in the order they were first picked up.
    std::list<Powerup> powerups;

    PowerupMan() = default;

    // Extends a running record of the type by ten seconds, or starts a new one.
    void addPowerup(int type);
    // Advances every record; drops those whose removal delay has run out
    // (a Magnifying Glass plays "zoomin" then, when playSounds).
    void update(float dt, bool playSounds);
    bool hasPowerup(int type) const;
    // Blink value of the running record of the type; 0 when none runs.
    float getAlpha(int type) const;
    // The column of spinning power-up models on the heads-up display (needs GL).
    void draw3D();
};

// Draws a level object's model at a 2-D overlay position (virtual-screen units,
// y up) with a caption centred on it. Needs GL and the loaded resource list.
void drawOverlayObject(int type, const Qor::Vector2<float>& screenPos, float scale, float time,
                       const std::string& caption);
