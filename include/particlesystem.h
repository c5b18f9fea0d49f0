#pragma once
// A small billboard particle engine: a fixed pool of 100 particles, emitters
// that spawn them, affecters that may change or kill them after each move, and
// curves over a particle's remaining life for its colour, opacity and size.
#include <vector>

#include "particle.h"
#include "particleaffecter.h"
#include "particleemitter.h"
#include "smartptr.h"
#include "spline.h"
#include "texture.h"
#include "vector3.h"

namespace Qor {

class ParticleSystem {
public:
    static constexpr int POOL_SIZE = 100;

    // Draw modes.
    enum { AXIS_ALIGNED = 0, VELOCITY_ALIGNED = 1, RELATIVE_VELOCITY_ALIGNED = 2 };

    ParticleSystem();
    virtual ~ParticleSystem() {}

    virtual void draw();
    // Moves, ages and affects the live particles, then runs the emitters.
    virtual void update(float dt);

    // The first free particle (life <= 0), or null when all are alive.
    Particle* createParticle();
    // Adds v to the velocity of every particle that was not killed.
    void addVelocityToAll(const Vector3& v);
    // Frees every particle.
    void removeParticles();

    // The four corners of a live particle's quad with half size s in the given
    // draw mode; false for a mode that draws nothing. Turned quads of a particle
    // without (relative) velocity use angle 0.
    static bool quadCorners(const Particle& p, int mode, const Vector3& referenceVelocity, float s,
                            Vector3 corners[4]);

    int drawMode = AXIS_ALIGNED;
    Vector3 referenceVelocity{0.0f, 0.0f, 0.0f};
    std::vector<Particle> particles;
    std::vector<SmartPtr<ParticleEmitter>> emitters;
    std::vector<SmartPtr<ParticleAffecter>> affecters;
    bool emitting = true;
    Vector3 acceleration{0.0f, 0.0f, 0.0f};
    SmartPtr<Texture> texture;
    Spline redCurve, greenCurve, blueCurve;
    Spline alphaCurve;
    Spline sizeCurve;
};

}  // namespace Qor
