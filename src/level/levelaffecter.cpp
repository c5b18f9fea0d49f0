/*
 * Ends the life of particles found inside level rock; without a level it leaves them alone.
 */
#include "levelaffecter.h"

#include "quiblevel.h"

namespace Qor {

void LevelAffecter::affect(Particle* particle) {
    if (level && level->pointInside(Vector2<float>(particle->position.x, particle->position.y)))
        particle->life = -1.0f;
}

}  // namespace Qor
