#pragma once
// Emits particles in a cone around the emitter's direction, at a random speed
// between minSpeed and maxSpeed, living 0.4 s.
#include "particleemitter.h"

namespace Qor {

class ConeParticleEmitter : public ParticleEmitter {
public:
    void fillParticle(Particle* p) override;

    // Largest angle between a new particle's direction and `direction` (radians).
    float coneAngle = 0.0f;
};

}  // namespace Qor
