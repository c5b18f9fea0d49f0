#include "particleemitter.h"

#include "particlesystem.h"
#include "qrandom.h"

namespace Qor {

void ParticleEmitter::update(ParticleSystem* system, float dt) {
    accumulator += rate * dt;
    while (accumulator > currentJitter + 1.0f) {
        float u = (float)qrand() / (float)QRAND_MAX;
        currentJitter = -rateJitter + 2.0f * rateJitter * u;
        accumulator -= 1.0f;
        Particle* p = system->createParticle();
        if (!p) {
            // A full pool drops the backlog rather than bursting later.
            accumulator = 0.0f;
            return;
        }
        fillParticle(p);
    }
}

}  // namespace Qor
