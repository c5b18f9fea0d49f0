#pragma once
// The particle affecter that removes particles inside level rock, so sparks
// and exhaust vanish into walls instead of showing through them.
#include "particleaffecter.h"

class QuibLevel;

namespace Qor {

class LevelAffecter : public ParticleAffecter {
public:
    // Kills (life -1) a particle whose x, y lies inside the level's rock.
    void affect(Particle* particle) override;

    QuibLevel* level = nullptr;  // not owned; must outlive its use
};

}  // namespace Qor
