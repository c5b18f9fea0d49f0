// The exhaust plumes and the spawning of the ship's burst and spark particles.
// No graphics calls: the ship's drawing feeds and draws these systems.
#include "shipparticles.h"

#include <cmath>
#include <initializer_list>

#include "device.h"
#include "qrandom.h"
#include "renderer.h"

namespace {

constexpr float kCornerAngle = 2.6f;  // rear corners, about 149 degrees off the heading
constexpr float kCornerDistance = 0.15f;
constexpr float kNoseDistance = 0.17f;

struct Key {
    float x, y;
};

// Spline keys must rise in x. The exhaust colours are tabled from birth (life
// 0.4) downwards; added in that order the curve would bracket the wrong keys
// and overshoot, so every curve here is built from its keys in rising life.
Spline curveOf(std::initializer_list<Key> keys) {
    Spline s;
    for (const Key& k : keys) s.add(k.x, k.y);
    return s;
}

float unitRandom() { return static_cast<float>(Qor::qrand()) / static_cast<float>(Qor::QRAND_MAX); }
float randomIn(float lo, float hi) { return lo + (hi - lo) * unitRandom(); }

// One spark of a scrape or an impact; the draws run u, j for x, then u, j for y.
void fillSpark(Qor::Particle* p, const Qor::Vector3& pos, const Qor::Vector3& dir, float life) {
    p->position = pos;
    p->life = life;
    p->delay = 0;
    p->color = Qor::Vector3(1.0f, 0.9f, 0.75f);
    const float ux = randomIn(0.3f, 1.0f);
    const float jx = randomIn(-0.1f, 0.1f);
    const float uy = randomIn(0.3f, 1.0f);
    const float jy = randomIn(-0.1f, 0.1f);
    p->velocity = Qor::Vector3(ux * dir.x + jx, uy * dir.y + jy, dir.z);
}

Qor::SmartPtr<Qor::ConeParticleEmitter> makeExhaustEmitter() {
    Qor::SmartPtr<Qor::ConeParticleEmitter> e(Qor::smartNew<Qor::ConeParticleEmitter>());
    e->coneAngle = 0.8f;
    return e;
}

}  // namespace

ShipThrusterSystem::ShipThrusterSystem() {
    Qor::Device* device = Qor::globalDevice();
    // Headless runs have no renderer; the plumes then simply have no texture.
    if (device && device->renderer)
        texture = device->renderer->getTexture("media/textures/thrusterParticle.tga");

    exhaustEmitter1 = makeExhaustEmitter();
    exhaustEmitter2 = makeExhaustEmitter();
    levelAffecter = Qor::SmartPtr<Qor::LevelAffecter>(Qor::smartNew<Qor::LevelAffecter>());
    emitters.push_back(exhaustEmitter1);
    emitters.push_back(exhaustEmitter2);
    affecters.push_back(levelAffecter);

    const float beige[3] = {158 / 255.0f, 146 / 255.0f, 130 / 255.0f};
    const float warm[3] = {1.0f, 209 / 255.0f, 155 / 255.0f};
    Spline* channels[3] = {&redCurve, &greenCurve, &blueCurve};
    for (int i = 0; i < 3; ++i) {
        *channels[i] = curveOf(
            {{-0.04f, beige[i]}, {0.16f, beige[i]}, {0.2f, warm[i]}, {0.36f, 1.0f}, {0.4f, beige[i]}});
    }
    alphaCurve = curveOf({{0, -0.1f}, {0.24f, 1.0f}, {0.4f, 1.0f}});
    sizeCurve = curveOf({{0, 0.03f}, {0.5f, 0.03f}, {1.0f, 0.03f}});
}

void ShipThrusterSystem::setShipData(const Qor::Vector2<float>& pos, const Qor::Vector2<float>& vel,
                                     float heading, QuibLevel* level) {
    const float angles[2] = {heading - kCornerAngle, heading + kCornerAngle};
    Qor::ConeParticleEmitter* plumes[2] = {exhaustEmitter1.get(), exhaustEmitter2.get()};
    for (int i = 0; i < 2; ++i) {
        const float c = std::cos(angles[i]);
        const float s = std::sin(angles[i]);
        plumes[i]->position = Qor::Vector3(pos.x + kCornerDistance * c, pos.y + kCornerDistance * s, 0);
        plumes[i]->direction = Qor::Vector3(c, s, 0);
        plumes[i]->baseVelocity = Qor::Vector3(vel.x, vel.y, 0);
    }
    levelAffecter->level = level;
}

void setSparkSizeCurve(Spline& curve) {
    curve = curveOf(
        {{0, 0}, {0.2f, 0.03f}, {0.4f, 0.03f}, {0.41f, 0.03f}, {0.589f, 0.025f}, {0.59f, 0.025f}, {0.6f, 0}});
}

int spawnBeamBurst(Qor::ParticleSystem& system, const Qor::Vector2<float>& p, const Qor::Vector2<float>& v,
                   float h) {
    const int n = Qor::qrand() % 3 + 1;
    const Qor::Vector3 nose(p.x + kNoseDistance * std::cos(h), p.y + kNoseDistance * std::sin(h), 0);
    int made = 0;
    for (int i = 0; i < n; ++i) {
        const float a = h + (2 * unitRandom() - 1);
        Qor::Particle* q = system.createParticle();
        if (!q) break;
        q->delay = 1;  // holds still for its first update, so it starts at the nose
        // Thrown sideways at full speed, upwards and downwards at half.
        q->velocity = Qor::Vector3(std::cos(a) + v.x, 0.5f * std::sin(a) + v.y, 0);
        q->position = nose;
        q->life = 0.4f;
        q->color = Qor::Vector3(1, 1, 1);
        ++made;
    }
    return made;
}

int spawnScrapeSparks(Qor::ParticleSystem& system, float count, const Qor::Vector3& pos,
                      const Qor::Vector3& dir) {
    int made = 0;
    for (int i = 0; i < static_cast<int>(count); ++i) {
        Qor::Particle* q = system.createParticle();
        if (!q) break;
        const float ox = randomIn(-0.02f, 0.02f);
        const float oy = randomIn(-0.02f, 0.02f);
        const float oz = randomIn(-0.02f, 0.02f);
        fillSpark(q, Qor::Vector3(pos.x + ox, pos.y + oy, pos.z + oz), dir, 0.6f);
        ++made;
    }
    return made;
}

int spawnImpactSparks(Qor::ParticleSystem& system, float count, const Qor::Vector3& pos,
                      const Qor::Vector3& dir) {
    int made = 0;
    for (int i = 0; i < static_cast<int>(count); ++i) {
        Qor::Particle* q = system.createParticle();
        if (!q) break;
        fillSpark(q, pos, dir, 0.4f);
        ++made;
    }
    return made;
}
