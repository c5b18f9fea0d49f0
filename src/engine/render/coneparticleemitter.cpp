/*
 * Starts each particle at the emitter's position, with a random speed along a direction turned
 * randomly away from the cone's axis, plus the base velocity.
 */
#include "coneparticleemitter.h"

#include "geomhelpers.h"
#include "qrandom.h"

namespace Qor {

static float unitRandom() { return (float)qrand() / (float)QRAND_MAX; }

void ConeParticleEmitter::fillParticle(Particle* p) {
    // Speeds of 2 and 6 with a draw of 0.5 give 4.
    float speed = minSpeed + (maxSpeed - minSpeed) * unitRandom();
    float azimuth = unitRandom() * 6.2831855f;
    float deviation = unitRandom() * coneAngle;
    Vector3 d = rotateByAngle(direction, azimuth, deviation);
    p->life = 0.4f;
    p->position = position;
    p->velocity = d * speed + baseVelocity;
    p->delay = 0.0f;
    p->color = Vector3(1.0f, 1.0f, 1.0f);
}

}  // namespace Qor
