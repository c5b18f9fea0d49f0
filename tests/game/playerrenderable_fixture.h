#pragma once
// A drawable ship without a window: its drawing state is driven through the
// state-advancing halves of the drawing, with the ship's sounds recorded.
#include <gtest/gtest.h>

#include <memory>

#include "playerrenderable.h"
#include "ship_fixture.h"

namespace shipdraw {

constexpr float kFrame = 1.0f / 60;

// Counts the particles of a system that are alive.
inline int alive(const Qor::ParticleSystem& system) {
    int n = 0;
    for (const Qor::Particle& p : system.particles) n += p.life > 0;
    return n;
}

// Fills every free slot of the pool with a long-lived particle far from anything.
inline void fillPool(Qor::ParticleSystem& system) {
    while (Qor::Particle* p = system.createParticle()) {
        p->life = 100;
        p->position = Qor::Vector3(1000, 1000, 0);
    }
}

class DrawableShipTest : public ::testing::Test {
protected:
    shiptest::SoundRecorder sounds;
    std::unique_ptr<PlayerRenderable> ship;

    void SetUp() override {
        setObjectSoundSink(&sounds);
        PlayerRenderable::prev_input_grapple = true;
        ship.reset(new PlayerRenderable());
        ship->resetRendering();
        ship->ship.setPos(Qor::Vector2<float>(0, 0));
    }
    void TearDown() override {
        ship.reset();
        setObjectSoundSink(nullptr);
    }

    // Hangs the ship on a rope through the given points (anchor first).
    void attach(std::initializer_list<Qor::Vector2<float>> points) {
        ship->grappleState = Player::GRAPPLE_ATTACHED;
        ship->attachPoints.clear();
        for (const Qor::Vector2<float>& p : points) {
            AttachPoint a;
            a.position = p;
            ship->attachPoints.push_back(a);
        }
    }

    // One frame of effects as the drawing runs it.
    void effectsFrame(float dt = kFrame) { ship->updateEffects(dt, ship->pose(0)); }
};

}  // namespace shipdraw
