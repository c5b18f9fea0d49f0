#pragma once
// Changes or kills particles after each move (for instance, kills those that
// enter level rock).
#include "particle.h"

namespace Qor {

class ParticleAffecter {
public:
    virtual ~ParticleAffecter() {}
    virtual void affect(Particle* p) = 0;
};

}  // namespace Qor
