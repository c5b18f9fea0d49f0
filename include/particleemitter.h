#pragma once
// Spawns particles into a system at a steady rate, with an optional jitter of
// the emission threshold. The base emitter leaves new particles unfilled; a
// subclass gives them their start values.
#include "particle.h"
#include "vector3.h"

namespace Qor {

class ParticleSystem;

class ParticleEmitter {
public:
    virtual ~ParticleEmitter() {}

    // Adds rate * dt to the particles owed and emits while more than one
    // (plus the current jitter) is owed. A full pool drops the backlog.
    void update(ParticleSystem* system, float dt);
    virtual void fillParticle(Particle* p) { (void)p; }

    Vector3 position{0.0f, 0.0f, 0.0f};
    Vector3 direction{1.0f, 0.0f, 0.0f};     // centre of the emission cone
    Vector3 baseVelocity{0.0f, 0.0f, 0.0f};  // the emitter's own motion
    float rate = 35.0f;                      // particles per second
    float accumulator = 0.0f;                // particles owed
    float minSpeed = 0.5f;
    float maxSpeed = 1.0f;
    float rateJitter = 0.0f;
    float currentJitter = 0.0f;
};

}  // namespace Qor
