// LIBS: vw_game vw_level vw_records vw_audio vw_core
// Headless frames per second of the ship's drawing state: bank, bubble, beam
// shape and the three particle systems (each particle tested against the level
// every frame) for a thrusting ship hanging on its beam in a cave of about 500
// vertices, with a scrape and an impact requested every frame. No window: this
// is the cost the drawing adds before any graphics call.
#include <ode/ode.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_cave.h"
#include "leveltext.h"
#include "playerrenderable.h"
#include "quiblevel.h"

namespace {

int alive(const Qor::ParticleSystem& s) {
    int n = 0;
    for (const Qor::Particle& p : s.particles) n += p.life > 0;
    return n;
}

}  // namespace

int main() {
    dInitODE2(0);
    bench::Silent silent;
    setObjectSoundSink(&silent);

    QuibLevel level;
    if (!bench::loadCave(level, 496, 6, 0.3, 12, 4)) return 1;

    PlayerRenderable ship;
    ship.soundEnabled = false;
    ship.resetRendering();
    ship.level = &level;
    ship.ship.setPos(Qor::Vector2<float>(0, 1));
    ship.ship.setVel(Qor::Vector2<float>(1.5f, -0.5f));
    ship.grappleState = Player::GRAPPLE_ATTACHED;
    for (Qor::Vector2<float> p : {Qor::Vector2<float>(0, 5.8f), Qor::Vector2<float>(1, 4)}) {
        AttachPoint a;
        a.position = p;
        ship.attachPoints.push_back(a);
    }
    ship.input.left = true;

    const float dt = 1.0f / 60;
    const int frames = 200000;
    long particles = 0;
    std::vector<BeamSegment> segments;
    const auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
        ship.thrusting = true;
        ship.scrapeIntensity = 1;
        ship.scrapePos = Qor::Vector3(0, 0.8f, 0);
        ship.scrapeDir = Qor::Vector3(1, 0.5f, 0);
        ship.sparkCount = (f % 30 == 0) ? 3 : 0;
        ship.sparkDir = Qor::Vector3(-1, 1, 0);
        ship.updateBankAngle(dt);
        ship.updateShield(dt);
        const ShipPose at = ship.pose(0.008f);
        ship.beamSegments(at, 0.008f, segments);
        ship.updateEffects(dt, at);
        particles += alive(ship.thruster) + alive(ship.burstParticles) + alive(ship.sparkParticles);
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    std::printf("frames:                 %d\n", frames);
    std::printf("seconds:                %.3f\n", secs);
    std::printf("frames per second:      %.0f\n", frames / secs);
    std::printf("live particles / frame: %.1f\n", static_cast<double>(particles) / frames);
    std::printf("microseconds / frame:   %.2f\n", secs * 1e6 / frames);
    setObjectSoundSink(nullptr);
    dCloseODE();
    return 0;
}
