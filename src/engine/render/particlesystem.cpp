#include "particlesystem.h"

#include <cmath>

#include "geomhelpers.h"

namespace Qor {

ParticleSystem::ParticleSystem() : particles(POOL_SIZE) {
    for (Spline* s : {&redCurve, &greenCurve, &blueCurve, &sizeCurve}) {
        s->add(0.0f, 1.0f);
        s->add(0.5f, 1.0f);
        s->add(1.0f, 1.0f);
    }
    alphaCurve.add(0.0f, 0.0f);
    alphaCurve.add(0.25f, 0.5f);
    alphaCurve.add(0.5f, 1.0f);
}

void ParticleSystem::update(float dt) {
    for (Particle& p : particles) {
        if (p.life <= 0.0f) continue;
        if (p.delay <= 0.0f) {
            p.position += p.velocity * dt;
            p.life -= dt;
            p.velocity += acceleration * dt;
            for (SmartPtr<ParticleAffecter>& a : affecters) a->affect(&p);
        } else {
            p.delay -= 1.0f;
        }
    }
    if (emitting) {
        for (SmartPtr<ParticleEmitter>& e : emitters) e->update(this, dt);
    }
}

Particle* ParticleSystem::createParticle() {
    for (Particle& p : particles) {
        if (p.life <= 0.0f) return &p;
    }
    return nullptr;
}

void ParticleSystem::addVelocityToAll(const Vector3& v) {
    for (Particle& p : particles) {
        if (p.life != -1.0f) p.velocity += v;
    }
}

void ParticleSystem::removeParticles() {
    for (Particle& p : particles) p.life = -1.0f;
}

bool ParticleSystem::quadCorners(const Particle& p, int mode, const Vector3& referenceVelocity, float s,
                                 Vector3 corners[4]) {
    const Vector3& c = p.position;
    if (mode == AXIS_ALIGNED) {
        corners[0] = Vector3(c.x - s, c.y - s, c.z);
        corners[1] = Vector3(c.x + s, c.y - s, c.z);
        corners[2] = Vector3(c.x + s, c.y + s, c.z);
        corners[3] = Vector3(c.x - s, c.y + s, c.z);
        return true;
    }
    if (mode != VELOCITY_ALIGNED && mode != RELATIVE_VELOCITY_ALIGNED) return false;
    float vx = p.velocity.x, vy = p.velocity.y;
    if (mode == RELATIVE_VELOCITY_ALIGNED) {
        vx -= referenceVelocity.x;
        vy -= referenceVelocity.y;
    }
    // A particle at rest has no direction; angle 0 keeps it drawn and steady.
    float theta = 0.0f;
    float len = std::sqrt(vx * vx + vy * vy);
    if (len > 0.0f && std::isfinite(len)) {
        float cx = vx / len;
        if (cx > 0.99999f) cx = 0.99999f;
        if (cx < -0.99999f) cx = -0.99999f;
        theta = std::acos(cx);
        if (vy < 0.0f) theta = -theta;
    }
    const float quarter = PI / 4.0f;
    for (int i = 0; i < 4; ++i) {
        float a = theta - quarter + (float)i * 2.0f * quarter;
        corners[i] = Vector3(c.x + s * std::cos(a), c.y + s * std::sin(a), c.z);
    }
    return true;
}

}  // namespace Qor
