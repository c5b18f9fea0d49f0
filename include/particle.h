#pragma once
// One billboard particle of a ParticleSystem's pool.
#include "vector3.h"

namespace Qor {

struct Particle {
    Vector3 position;
    Vector3 velocity;  // units per second
    Vector3 color;     // red, green, blue factors on the colour curves
    // Seconds left: > 0 alive, <= 0 free, -1 killed (also a slot never used).
    float life = -1.0f;
    // Updates to wait, frozen, before it starts moving and ageing.
    float delay = 0.0f;
};

}  // namespace Qor
