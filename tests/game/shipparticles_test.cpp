// The ship's particle effects without a window: the exhaust curves and plumes,
// the nose burst when the beam is fired, the anchor sparks and the sparks the
// physics asks for, and the level killing particles that enter rock.
#include <cmath>

#include "playerrenderable_fixture.h"
#include "qrandom.h"

using shipdraw::alive;
using shipdraw::DrawableShipTest;
using shipdraw::fillPool;
using shipdraw::kFrame;
using V2 = Qor::Vector2<float>;

namespace {

// Checks the ship's particles by running the effects and then reading the particle pools directly.
// A slot is in use while its life is above zero, and life counts down from its birth value, so the
// curves are read from high life towards zero. The DrawableShipTest cases set the ship's input,
// beam state or spark requests, run effectsFrame and inspect what was spawned. The plain tests use
// the curves, the thruster system or the spawn functions without a ship. Random spread is checked
// against ranges, or made repeatable by reseeding.
float angleBetween(float a, float b) {
    // Wraps the difference into one turn, then takes the shorter way round: 3.0 and -3.0 differ by
    // 6.0, which becomes about 0.28.
    float d = std::fmod(std::fabs(a - b), 6.2831853f);
    return d > 3.14159265f ? 6.2831853f - d : d;
}

}  // namespace

TEST(ShipParticleCurves, ExhaustFlashesWhiteTurnsWarmAndSettlesBeige) {
    ShipThrusterSystem t;
    const float beige[3] = {158 / 255.0f, 146 / 255.0f, 130 / 255.0f};
    const float warm[3] = {1.0f, 209 / 255.0f, 155 / 255.0f};
    const Spline* curves[3] = {&t.redCurve, &t.greenCurve, &t.blueCurve};
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        // Exhaust lives 0.4 s, so 0.4 is birth and 0.36 is 0.04 s later.
        EXPECT_NEAR(curves[c]->eval(0.4f), beige[c], 1e-5) << "born beige";
        EXPECT_NEAR(curves[c]->eval(0.36f), 1.0f, 1e-5) << "white a few hundredths later";
        EXPECT_NEAR(curves[c]->eval(0.2f), warm[c], 1e-5);
        EXPECT_NEAR(curves[c]->eval(0.16f), beige[c], 1e-5);
    }
    // Below zero at the end of life, so the exhaust has faded out completely before its slot is
    // freed.
    EXPECT_NEAR(t.alphaCurve.eval(0), -0.1f, 1e-6);
    EXPECT_NEAR(t.alphaCurve.eval(0.24f), 1, 1e-6);
    EXPECT_NEAR(t.alphaCurve.eval(0.4f), 1, 1e-6);
    for (float life : {0.0f, 0.2f, 0.4f}) EXPECT_NEAR(t.sizeCurve.eval(life), 0.03f, 1e-6);
    EXPECT_EQ(t.drawMode, Qor::ParticleSystem::AXIS_ALIGNED);
    EXPECT_EQ(t.acceleration, Qor::Vector3(0, 0, 0));
}

TEST(ShipParticleCurves, SparksPopUpGrowAndShrinkAway) {
    Spline s;
    setSparkSizeCurve(s);
    // Sparks live 0.6 s: nothing at birth, nearly full size 0.01 s later, and back to nothing at
    // death.
    EXPECT_NEAR(s.eval(0.6f), 0, 1e-6);
    EXPECT_NEAR(s.eval(0.59f), 0.025f, 1e-6);
    EXPECT_NEAR(s.eval(0.4f), 0.03f, 1e-6);
    EXPECT_NEAR(s.eval(0.0f), 0, 1e-6);
}

TEST(ShipThrusterSystemTest, PlumesLeaveTheRearCornersWithTheShipsVelocity) {
    ShipThrusterSystem t;
    const V2 pos(1, 2), vel(3, -1);
    const float heading = 0.3f;
    t.setShipData(pos, vel, heading, nullptr);
    // The rear corners lie 2.6 rad, about 149 degrees, either side of the nose and 0.15 from the
    // centre. Each plume points outwards along its own corner's angle.
    const float angles[2] = {heading - 2.6f, heading + 2.6f};
    Qor::ConeParticleEmitter* plumes[2] = {t.exhaustEmitter1.get(), t.exhaustEmitter2.get()};
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(plumes[i]->position.x, 1 + 0.15f * std::cos(angles[i]), 1e-6);
        EXPECT_NEAR(plumes[i]->position.y, 2 + 0.15f * std::sin(angles[i]), 1e-6);
        EXPECT_NEAR(plumes[i]->direction.x, std::cos(angles[i]), 1e-6);
        EXPECT_EQ(plumes[i]->baseVelocity, Qor::Vector3(3, -1, 0));
        EXPECT_NEAR(plumes[i]->coneAngle, 0.8f, 1e-6);
        EXPECT_EQ(plumes[i]->rate, 35.0f);
    }

    // Every particle: the ship's velocity plus 0.5 to 1.0 (the cone tilts in
    // three dimensions) within 0.8 rad of a corner.
    for (int i = 0; i < 30; ++i) t.update(kFrame);
    int seen = 0;
    for (const Qor::Particle& p : t.particles) {
        if (p.life <= 0) continue;
        ++seen;
        // Takes off the ship's velocity of (3, -1), hence the plus for y, to leave the particle's
        // own motion.
        const float rx = p.velocity.x - 3, ry = p.velocity.y + 1;
        const float speed = std::sqrt(rx * rx + ry * ry + p.velocity.z * p.velocity.z);
        EXPECT_GE(speed, 0.5f - 1e-4f);
        EXPECT_LE(speed, 1.0f + 1e-4f);
        const float a = std::atan2(ry, rx);
        // A particle does not tell which plume it came from, so the nearer corner counts.
        EXPECT_LE(std::min(angleBetween(a, angles[0]), angleBetween(a, angles[1])), 0.8f + 1e-3f);
    }
    // Two plumes at 35 a second with a life of 0.4 s keep roughly 28 alive, so this bound is
    // loose.
    EXPECT_GT(seen, 10);
}

TEST_F(DrawableShipTest, ExhaustBurnsOnlyWhileThrustingAndDiesInRock) {
    effectsFrame();
    for (int i = 0; i < 20; ++i) effectsFrame();
    EXPECT_EQ(alive(ship->thruster), 0);

    ship->thrusting = true;
    for (int i = 0; i < 20; ++i) effectsFrame();
    EXPECT_GT(alive(ship->thruster), 10);

    // Rock just below the ship, which points up: the rear corners sit in it, so
    // each particle dies on its first move.
    ship->thruster.removeParticles();
    QuibLevel level = shiptest::levelFromText(shiptest::block(-1, -1, 1, -0.1f));
    ship->level = &level;
    // With the ship pointing up, a rear corner is near (0.077, -0.129), under the block's top at
    // -0.1. This makes sure the level really has rock there.
    ASSERT_TRUE(level.pointInside(V2(0.08f, -0.13f)));
    for (int i = 0; i < 20; ++i) effectsFrame();
    EXPECT_LE(alive(ship->thruster), 2) << "only those emitted since the last move";
}

TEST_F(DrawableShipTest, FiringTheBeamThrowsOneBurstFromTheNose) {
    ship->ship.setRot(0);
    ship->ship.setVel(V2(1, 2));
    ship->gravity = V2(0.5f, -1.2f);
    ship->input.fire = true;
    ship->grappleState = Player::GRAPPLE_EXTENDING;
    // This flag is static and outlives a test, so it is cleared here to make the held button count
    // as a fresh press.
    PlayerRenderable::prev_input_grapple = false;
    effectsFrame();
    const int burst = alive(ship->burstParticles);
    EXPECT_GE(burst, 1);
    EXPECT_LE(burst, 3);
    EXPECT_EQ(ship->burstParticles.referenceVelocity, Qor::Vector3(1, 2, 0));
    EXPECT_EQ(ship->burstParticles.acceleration, Qor::Vector3(0.5f, -1.2f, 0));
    for (const Qor::Particle& p : ship->burstParticles.particles) {
        if (p.life <= 0) continue;
        // Held still by its delay for the frame it was made in.
        EXPECT_NEAR(p.position.x, 0.17f, 1e-6);
        EXPECT_NEAR(p.position.y, 0, 1e-6);
        EXPECT_EQ(p.life, 0.4f);
        EXPECT_EQ(p.delay, 0.0f);
        // Without the ship's velocity of (1, 2), and with the halved y part scaled back up, each
        // particle has unit speed and lies within 1 rad of the heading.
        const float across = p.velocity.x - 1, along = (p.velocity.y - 2) / 0.5f;
        EXPECT_NEAR(across * across + along * along, 1, 1e-4);
        EXPECT_LE(angleBetween(std::atan2(along, across), 0), 1 + 1e-4f);
    }

    // Held on: no second burst.
    for (int i = 0; i < 5; ++i) effectsFrame();
    // Counts particles less than a frame old. The total below covers the earlier frames too, since
    // five frames are far shorter than the 0.4 s life and the first burst is still alive.
    int later = 0;
    for (const Qor::Particle& p : ship->burstParticles.particles)
        later += p.life > 0 && p.life > 0.4f - kFrame;
    EXPECT_EQ(later, 0);
    EXPECT_EQ(alive(ship->burstParticles), burst);
}

TEST_F(DrawableShipTest, NoBurstOnTheFirstFrameOrWhenAPressLetsTheBeamGo) {
    // prev_input_grapple starts held.
    ship->input.fire = true;
    ship->grappleState = Player::GRAPPLE_EXTENDING;
    effectsFrame();
    EXPECT_EQ(alive(ship->burstParticles), 0);

    // A fresh press while attached lets go of the beam: no burst.
    ship->input.fire = false;
    // This frame lets the release be seen. Without it the next press would look like the old one
    // still held, and the check would pass without testing the attached case.
    effectsFrame();
    attach({V2(0, 3)});
    ship->input.fire = true;
    effectsFrame();
    EXPECT_EQ(alive(ship->burstParticles), 0);
}

TEST(ShipBurst, AFullPoolTakesOnlyWhatIsFree) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        Qor::qsrand(seed);
        // The first draw after seeding gives the burst size, 1 to 3. Seeding again below makes
        // spawnBeamBurst draw the same number, which holds only while the size is its first draw.
        const int wanted = Qor::qrand() % 3 + 1;
        for (int freeSlots : {0, 1, 2}) {
            Qor::ParticleSystem s;
            fillPool(s);
            for (int i = 0; i < freeSlots; ++i) s.particles[i].life = -1;
            Qor::qsrand(seed);
            // With 3 wanted and 2 slots free, 2 are spawned, the return value is 2 and the pool
            // ends up full.
            EXPECT_EQ(spawnBeamBurst(s, V2(0, 0), V2(0, 0), 0), std::min(wanted, freeSlots))
                << "seed " << seed;
            EXPECT_EQ(alive(s), Qor::ParticleSystem::POOL_SIZE - freeSlots + std::min(wanted, freeSlots));
        }
    }
}

TEST_F(DrawableShipTest, ImpactAndScrapeRequestsBecomeSparksOnce) {
    ship->sparkCount = 3;
    ship->sparkPos = Qor::Vector3(1, 1, 0);
    ship->sparkDir = Qor::Vector3(2, -1, 0);
    ship->scrapeIntensity = 1;
    ship->scrapePos = Qor::Vector3(-1, 0, 0);
    ship->scrapeDir = Qor::Vector3(0, 1, 0);
    ship->gravity = V2(0, 0);
    // A zero time step makes the particles without moving or ageing them, so birth positions and
    // lives can be compared exactly.
    effectsFrame(0);
    EXPECT_EQ(ship->sparkCount, 0.0f);
    EXPECT_EQ(ship->scrapeIntensity, 0.0f);
    int impacts = 0, scrapes = 0;
    for (const Qor::Particle& p : ship->sparkParticles.particles) {
        if (p.life <= 0) continue;
        EXPECT_EQ(p.color, Qor::Vector3(1.0f, 0.9f, 0.75f));
        // Impact sparks are born with 0.4 s and scrape sparks with 0.6 s, which is how the two are
        // told apart in the shared pool.
        if (p.life == 0.4f) {
            ++impacts;
            EXPECT_EQ(p.position, Qor::Vector3(1, 1, 0));
            // Each impact spark takes 0.3 to 1 times the requested direction, plus up to 0.1
            // either way on each axis. For (2, -1) that is 0.5 to 2.1 in x and -1.1 to -0.2 in y.
            EXPECT_GE(p.velocity.x, 0.3f * 2 - 0.1f - 1e-5f);
            EXPECT_LE(p.velocity.x, 2 + 0.1f + 1e-5f);
            EXPECT_LE(p.velocity.y, -0.3f + 0.1f + 1e-5f);
            EXPECT_GE(p.velocity.y, -1 - 0.1f - 1e-5f);
        } else {
            ++scrapes;
            EXPECT_EQ(p.life, 0.6f);
            EXPECT_NEAR(p.position.x, -1, 0.02f + 1e-6f);
            EXPECT_NEAR(p.position.y, 0, 0.02f + 1e-6f);
            EXPECT_NEAR(p.position.z, 0, 0.02f + 1e-6f);
            EXPECT_NEAR(p.velocity.x, 0, 0.1f + 1e-6f);
        }
    }
    EXPECT_EQ(impacts, 3);
    EXPECT_EQ(scrapes, 1);

    // The requests were taken: the next frame makes no more.
    effectsFrame(0);
    // Nothing aged in the zero step, so the 3 impacts and 1 scrape are all still there.
    EXPECT_EQ(alive(ship->sparkParticles), 4);
}

TEST(ShipSparks, AFullPoolDropsTheRest) {
    Qor::ParticleSystem s;
    fillPool(s);
    // A life of exactly 0 counts as free. The impact call fills this one slot and drops its other
    // two sparks, so the scrape call finds no room.
    s.particles[7].life = 0;
    EXPECT_EQ(spawnImpactSparks(s, 3, Qor::Vector3(0, 0, 0), Qor::Vector3(1, 0, 0)), 1);
    EXPECT_EQ(spawnScrapeSparks(s, 1, Qor::Vector3(0, 0, 0), Qor::Vector3(1, 0, 0)), 0);
}

TEST_F(DrawableShipTest, AnchorSparksSprayWhileAttachedAndStopOnDetach) {
    // The first point is the anchor and the second the bend nearer the ship.
    attach({V2(3, 4), V2(1, 4)});
    for (int i = 0; i < 12; ++i) effectsFrame();
    const int sprayed = alive(ship->sparkParticles);
    EXPECT_GE(sprayed, 10) << "60 a second";
    // Twelve frames at 60 a second allow 12 sparks at most. The lower bound gives the emitter two
    // frames of slack.
    EXPECT_LE(sprayed, 12);
    for (const Qor::Particle& p : ship->sparkParticles.particles) {
        if (p.life <= 0) continue;
        EXPECT_NEAR(p.position.x, 3, 0.25f) << "from the anchor, not the bend";
        EXPECT_NEAR(p.position.y, 4, 0.25f);
    }

    ship->grappleState = Player::GRAPPLE_IDLE;
    ship->attachPoints.clear();
    effectsFrame();
    EXPECT_FALSE(ship->sparkParticles.emitting);
    EXPECT_EQ(alive(ship->sparkParticles), sprayed) << "nothing emitted on the first frame after detaching";
}
