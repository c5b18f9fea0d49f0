// The particle simulation over fixed time steps, without a window: emission
// counts, lifetimes, delays, affecters, the curves and the quad orientation.
#include <gtest/gtest.h>

#include <cmath>

#include "coneparticleemitter.h"
#include "particlesystem.h"
#include "qrandom.h"

using namespace Qor;

namespace {

int alive(const ParticleSystem& s) {
    int n = 0;
    for (const Particle& p : s.particles) n += p.life > 0.0f;
    return n;
}

// A cone emitter straight along +x, at a fixed speed unless changed.
SmartPtr<ConeParticleEmitter> addCone(ParticleSystem& s, float rate) {
    SmartPtr<ConeParticleEmitter> e(smartNew<ConeParticleEmitter>());
    e->rate = rate;
    e->minSpeed = e->maxSpeed = 1.0f;
    s.emitters.push_back(SmartPtr<ParticleEmitter>(e));
    return e;
}

TEST(ParticleSystem, StartsWithAFreePoolAndDefaultCurves) {
    ParticleSystem s;
    ASSERT_EQ(s.particles.size(), 100u);
    EXPECT_EQ(alive(s), 0);
    for (const Particle& p : s.particles) EXPECT_EQ(p.life, -1.0f);
    EXPECT_TRUE(s.emitting);
    EXPECT_EQ(s.drawMode, 0);
    // Fully opaque until the last half second, half transparent at a quarter,
    // invisible at 0.
    EXPECT_FLOAT_EQ(s.alphaCurve.eval(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(s.alphaCurve.eval(0.25f), 0.5f);
    EXPECT_FLOAT_EQ(s.alphaCurve.eval(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(s.sizeCurve.eval(0.3f), 1.0f);
    EXPECT_FLOAT_EQ(s.redCurve.eval(0.9f), 1.0f);
}

TEST(ParticleEmitter, EmitsWhatIsOwedBeyondOne) {
    ParticleSystem s;
    SmartPtr<ConeParticleEmitter> e = addCone(s, 4.0f);
    s.update(0.5f);  // 2 owed: one emitted, the remaining 1 is not more than 1
    EXPECT_EQ(alive(s), 1);
    EXPECT_FLOAT_EQ(e->accumulator, 1.0f);
    s.update(0.25f);  // 2 owed again
    EXPECT_EQ(alive(s), 2);

    // Over many fixed steps the count follows the rate exactly: 70 owed in 2 s,
    // one of them still owed at the end.
    struct LongLived : ParticleEmitter {
        void fillParticle(Particle* p) override {
            p->life = 100.0f;
            p->delay = 0.0f;
        }
    };
    ParticleSystem t;
    SmartPtr<LongLived> slow(smartNew<LongLived>());
    t.emitters.push_back(SmartPtr<ParticleEmitter>(slow));
    for (int i = 0; i < 16; ++i) t.update(0.125f);
    EXPECT_EQ(alive(t), 69);
    EXPECT_EQ(slow->accumulator, 1.0f);
}

TEST(ParticleEmitter, AFullPoolDropsTheBacklog) {
    ParticleSystem s;
    SmartPtr<ConeParticleEmitter> e = addCone(s, 1000.0f);
    s.update(0.2f);  // 200 owed, room for 100
    EXPECT_EQ(alive(s), 100);
    EXPECT_EQ(e->accumulator, 0.0f);
    s.update(0.1f);  // still full: the next attempt zeroes the debt again
    EXPECT_EQ(e->accumulator, 0.0f);
    // Once the pool is free, emission resumes at the rate, without a burst.
    s.removeParticles();
    s.emitting = false;
    s.update(0.0f);
    s.emitting = true;
    s.update(0.01f);  // 10 owed
    EXPECT_EQ(alive(s), 9);
}

TEST(ParticleSystem, ParticlesMoveAgeAndFreeThemselves) {
    ParticleSystem s;
    s.acceleration = Vector3(0, -8, 0);
    Particle* p = s.createParticle();
    ASSERT_NE(p, nullptr);
    p->position = Vector3(0, 0, 0);
    p->velocity = Vector3(1, 0, 0);
    p->life = 0.4f;
    p->delay = 0;
    s.update(0.125f);
    // The position uses the velocity from before the acceleration.
    EXPECT_FLOAT_EQ(p->position.x, 0.125f);
    EXPECT_FLOAT_EQ(p->position.y, 0.0f);
    EXPECT_FLOAT_EQ(p->velocity.y, -1.0f);
    s.update(0.125f);
    EXPECT_FLOAT_EQ(p->position.y, -0.125f);
    s.update(0.125f);
    EXPECT_GT(p->life, 0.0f);
    s.update(0.125f);
    EXPECT_LE(p->life, 0.0f);
    EXPECT_EQ(s.createParticle(), p);  // the slot is free again
}

TEST(ParticleSystem, ADelayedParticleWaitsOneUpdatePerStep) {
    ParticleSystem s;
    Particle* p = s.createParticle();
    p->position = Vector3(0, 0, 0);
    p->velocity = Vector3(1, 0, 0);
    p->life = 1.0f;
    p->delay = 3;
    s.update(0.5f);
    s.update(0.001f);
    s.update(7.0f);
    EXPECT_EQ(p->position.x, 0.0f);
    EXPECT_EQ(p->life, 1.0f);
    s.update(0.25f);
    EXPECT_FLOAT_EQ(p->position.x, 0.25f);
    EXPECT_FLOAT_EQ(p->life, 0.75f);
}

// Kills particles past x = 1 and counts what it sees.
struct WallAffecter : ParticleAffecter {
    int calls = 0;
    void affect(Particle* p) override {
        ++calls;
        if (p->position.x > 1.0f) p->life = -1.0f;
    }
};

TEST(ParticleSystem, AffectersSeeEveryMovedParticleAfterItsMove) {
    ParticleSystem s;
    SmartPtr<WallAffecter> wall(smartNew<WallAffecter>());
    s.affecters.push_back(SmartPtr<ParticleAffecter>(wall));
    Particle* fast = s.createParticle();
    *fast = Particle{Vector3(0, 0, 0), Vector3(6, 0, 0), Vector3(1, 1, 1), 1.0f, 0};
    Particle* slow = s.createParticle();
    *slow = Particle{Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 1), 1.0f, 0};
    Particle* waiting = s.createParticle();
    *waiting = Particle{Vector3(5, 0, 0), Vector3(0, 0, 0), Vector3(1, 1, 1), 1.0f, 2};
    Particle* dying = s.createParticle();
    *dying = Particle{Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(1, 1, 1), 0.1f, 0};

    s.update(0.25f);
    // fast, slow and dying moved (dying's life went below 0 in this step, it is
    // still affected); waiting was not.
    EXPECT_EQ(wall->calls, 3);
    EXPECT_EQ(fast->life, -1.0f);
    EXPECT_GT(slow->life, 0.0f);
    EXPECT_GT(waiting->life, 0.0f);
    s.update(0.25f);
    EXPECT_EQ(wall->calls, 4);  // only slow is still alive and moving

    // Killed particles take no velocity; expired ones still do.
    s.addVelocityToAll(Vector3(0, 1, 0));
    EXPECT_EQ(fast->velocity.y, 0.0f);
    EXPECT_EQ(dying->velocity.y, 1.0f);
    EXPECT_EQ(slow->velocity.y, 1.0f);
}

TEST(ParticleSystem, StoppingEmissionKeepsTheLiveParticlesGoing) {
    ParticleSystem s;
    addCone(s, 20.0f);
    s.update(0.25f);
    int n = alive(s);
    ASSERT_GT(n, 0);
    s.emitting = false;
    Vector3 before = s.particles[0].position;
    s.update(0.1f);
    EXPECT_EQ(alive(s), n);
    EXPECT_NE(s.particles[0].position, before);
    s.update(0.5f);
    EXPECT_EQ(alive(s), 0);
}

TEST(ConeParticleEmitter, FillsFromTheGamesGenerator) {
    ParticleSystem s;
    SmartPtr<ConeParticleEmitter> e = addCone(s, 0.0f);
    e->position = Vector3(1, 2, 3);
    e->direction = Vector3(0, 1, 0);
    e->baseVelocity = Vector3(0, 0, 5);
    e->minSpeed = 2.0f;
    e->maxSpeed = 3.0f;
    // A zero cone sends every particle exactly along the direction; speeds
    // stay within the range (a generator above 32767 would overshoot it).
    for (int i = 0; i < 500; ++i) {
        Particle p;
        e->fillParticle(&p);
        EXPECT_FLOAT_EQ(p.life, 0.4f);
        EXPECT_EQ(p.delay, 0.0f);
        EXPECT_EQ(p.position, Vector3(1, 2, 3));
        EXPECT_EQ(p.color, Vector3(1, 1, 1));
        EXPECT_NEAR(p.velocity.x, 0.0f, 1e-6);
        EXPECT_EQ(p.velocity.z, 5.0f);
        EXPECT_GE(p.velocity.y, 2.0f);
        EXPECT_LE(p.velocity.y, 3.0f);
    }

    // A cone of 0.3 rad keeps every direction within 0.3 rad of the axis, and
    // the same seed repeats the same particles.
    e->coneAngle = 0.3f;
    e->baseVelocity = Vector3(0, 0, 0);
    qsrand(77);
    std::vector<Vector3> first;
    for (int i = 0; i < 200; ++i) {
        Particle p;
        e->fillParticle(&p);
        Vector3 d = p.velocity.normalized();
        EXPECT_LE(std::acos(std::min(1.0f, d.y)), 0.3f + 1e-4f);
        first.push_back(p.velocity);
    }
    qsrand(77);
    for (int i = 0; i < 200; ++i) {
        Particle p;
        e->fillParticle(&p);
        EXPECT_EQ(p.velocity, first[(size_t)i]);
    }
}

TEST(ParticleEmitter, JitterStaysWithinItsAmplitude) {
    ParticleSystem s;
    SmartPtr<ConeParticleEmitter> e = addCone(s, 10.0f);
    e->rateJitter = 0.5f;
    for (int i = 0; i < 400; ++i) {
        s.update(0.1f);
        EXPECT_GE(e->currentJitter, -0.5f);
        EXPECT_LE(e->currentJitter, 0.5f);
    }
}

TEST(ParticleQuads, CornersByDrawMode) {
    Particle p;
    p.position = Vector3(10, 20, 3);
    p.velocity = Vector3(0, 2, 0);
    p.life = 1.0f;
    Vector3 c[4];
    ASSERT_TRUE(ParticleSystem::quadCorners(p, 0, Vector3(), 1.0f, c));
    EXPECT_EQ(c[0], Vector3(9, 19, 3));
    EXPECT_EQ(c[2], Vector3(11, 21, 3));

    // Turned to the velocity (straight up): the first corner sits at 45 degrees.
    const float h = std::sqrt(0.5f);
    ASSERT_TRUE(ParticleSystem::quadCorners(p, 1, Vector3(), 1.0f, c));
    EXPECT_NEAR(c[0].x, 10 + h, 1e-5);
    EXPECT_NEAR(c[0].y, 20 + h, 1e-5);
    EXPECT_EQ(c[0].z, 3.0f);
    // Downwards turns the other way.
    p.velocity = Vector3(0, -2, 0);
    ASSERT_TRUE(ParticleSystem::quadCorners(p, 1, Vector3(), 1.0f, c));
    EXPECT_NEAR(c[0].x, 10 - h, 1e-5);
    EXPECT_NEAR(c[0].y, 20 - h, 1e-5);

    // No (relative) velocity: angle 0, so finite corners at -45, 45, 135 and
    // 225 degrees, in both turned modes.
    const Vector3 flat[4] = {Vector3(10 + h, 20 - h, 3), Vector3(10 + h, 20 + h, 3),
                             Vector3(10 - h, 20 + h, 3), Vector3(10 - h, 20 - h, 3)};
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        p.velocity = mode == 1 ? Vector3(0, 0, 7) : Vector3(3, 4, 0);
        ASSERT_TRUE(ParticleSystem::quadCorners(p, mode, Vector3(3, 4, 9), 1.0f, c));
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(c[i].x, flat[i].x, 1e-5);
            EXPECT_NEAR(c[i].y, flat[i].y, 1e-5);
        }
    }
    EXPECT_FALSE(ParticleSystem::quadCorners(p, 3, Vector3(), 1.0f, c));
}

}  // namespace
