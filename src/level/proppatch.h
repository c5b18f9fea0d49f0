#pragma once
// A scenery tile of slowly turning 3-D props laid out at random; drifting props
// wrap around inside the tile.
#include <vector>

#include "repeatablepatch.h"

class PropPatch : public RepeatablePatch {
public:
    struct Prop {
        Qor::Vector3 pos;     // relative to the tile centre
        Qor::Vector3 vel;     // drift per second
        Qor::Vector3 rot;     // Euler angles, radians
        Qor::Vector3 angvel;  // change of the angles per second
        int model = 0;        // index into the prop models
    };

    // `count` props, laid out by resetProps.
    PropPatch(const Qor::Vector3& size, float z, int count);

    void update(float dt) override;
    void drawPatch(const Qor::Vector3& centre, const Qor::Frustum& frustum) override;
    // Lays the props out afresh from the game's random generator; kind is the
    // difficulty tier (tier 4 adds a fifth ordinary model).
    void resetProps(int kind);

    int specialModel = 0;
    std::vector<Prop> props;
};
