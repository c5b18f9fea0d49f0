// The ship's drawing state without a window: the bank of the model, the pose it
// is drawn at, the bubble's look, the beam's stretches, and what reset, win and
// the end of an attempt do to the effects.
#include <cmath>

#include "playerrenderable_fixture.h"

using shipdraw::DrawableShipTest;
using shipdraw::kFrame;
using V2 = Qor::Vector2<float>;

namespace {

void frames(PlayerRenderable& s, int n, float dt = kFrame) {
    for (int i = 0; i < n; ++i) s.updateBankAngle(dt);
}

}  // namespace

TEST_F(DrawableShipTest, BuildsWithoutARendererAndStepsLikeAPlayer) {
    EXPECT_FALSE(ship->shieldTexture);
    EXPECT_FALSE(ship->thruster.texture);
    ASSERT_EQ(ship->beamBolts.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ship->beamBolts[i].points.size(), 65u);
        EXPECT_EQ(ship->beamBolts[i].start, 20 * i);
    }
    QuibLevel level =
        shiptest::levelFromText(shiptest::block(-5, -30, 5, -29) + shiptest::object("Start", 0, 0));
    ship->level = &level;
    ship->update(level, shiptest::kTick);
    EXPECT_LT(ship->ship.getPos(0).y, 0) << "the drawable ship still falls under its physics";
}

TEST_F(DrawableShipTest, BankFollowsTheSwingButtonsOnlyWhileAttached) {
    attach({V2(0, 3)});
    ship->input.left = true;
    frames(*ship, 10);
    EXPECT_NEAR(ship->bankAngle, -0.5f, 1e-5);
    frames(*ship, 11);  // a third of a second in all, and a frame more
    EXPECT_EQ(ship->bankAngle, -1.0f) << "clamped at full bank";

    // Released: back to level within a third of a second, exactly and without
    // rolling over to the other side.
    ship->input.left = false;
    float previous = ship->bankAngle;
    for (int i = 0; i < 21; ++i) {
        ship->updateBankAngle(kFrame);
        EXPECT_LE(ship->bankAngle, 0.0f);
        EXPECT_GE(ship->bankAngle, previous);
        previous = ship->bankAngle;
    }
    EXPECT_EQ(ship->bankAngle, 0.0f);

    ship->input.right = true;
    frames(*ship, 5);
    EXPECT_NEAR(ship->bankAngle, 0.25f, 1e-5);
    ship->input.left = true;  // both held: levels out
    frames(*ship, 6);
    EXPECT_EQ(ship->bankAngle, 0.0f);
}

TEST_F(DrawableShipTest, BankIgnoresTheButtonsWhenNotAttachedAndStandsStillAtZeroStep) {
    for (int state : {Player::GRAPPLE_IDLE, Player::GRAPPLE_EXTENDING, Player::GRAPPLE_RETRACTING}) {
        ship->grappleState = state;
        ship->bankAngle = 0;
        ship->input.left = true;
        frames(*ship, 10);
        EXPECT_EQ(ship->bankAngle, 0.0f) << "grapple state " << state;
    }
    ship->bankAngle = 0.6f;
    frames(*ship, 10, 0);
    EXPECT_EQ(ship->bankAngle, 0.6f) << "a paused game keeps the bank";
}

TEST_F(DrawableShipTest, PoseLeadsByTheLeftoverAndFacesTheBendWhileAttached) {
    ship->ship.setPos(V2(1, 2));
    ship->ship.setVel(V2(3, -6));
    ship->ship.setRot(0.5f);
    ship->turnRate = 2;
    ShipPose at = ship->pose(0.01f);
    EXPECT_NEAR(at.p.x, 1.03f, 1e-5);
    EXPECT_NEAR(at.p.y, 1.94f, 1e-5);
    EXPECT_NEAR(at.v.x, 3, 1e-6);
    EXPECT_NEAR(at.h, 0.52f, 1e-5) << "heading advanced by the turn rate";

    // The last attach point is the bend: the ship faces it, not the anchor.
    attach({V2(-5, 7), V2(1, 5)});
    at = ship->pose(0);
    EXPECT_NEAR(at.h, std::atan2(3.0f, 0.0f), 1e-5);
}

TEST_F(DrawableShipTest, BubbleIsFaintGreenFlashesRedAndHidesAfterAnImpact) {
    ShieldLook look = ship->updateShield(kFrame);
    EXPECT_NEAR(look.color.x, 0, 1e-6);
    EXPECT_NEAR(look.color.y, 0.8f, 1e-6);
    EXPECT_NEAR(look.alpha, 0.2f, 1e-6);

    // Spike contact: red, fading back to green in a quarter second.
    ship->spikeHit = 1;
    look = ship->updateShield(0.1f);
    EXPECT_NEAR(look.color.x, 0.8f, 1e-6);
    EXPECT_NEAR(look.color.y, 0, 1e-6);
    EXPECT_NEAR(ship->spikeHit, 0.6f, 1e-6);
    ship->updateShield(0.2f);
    EXPECT_EQ(ship->spikeHit, 0.0f);

    // Impact damage: the bubble vanishes and is back within a quarter second.
    ship->hitRecovery = 0;
    look = ship->updateShield(0);
    EXPECT_EQ(look.alpha, 0.0f);
    look = ship->updateShield(0.125f);
    EXPECT_NEAR(look.alpha, 0.1f, 1e-6);
    ship->updateShield(1);
    EXPECT_EQ(ship->hitRecovery, 1.0f);
}

TEST_F(DrawableShipTest, ShieldTurnsTheBubbleWhiteWithinHalfASecond) {
    ship->powerupMan.addPowerup(PowerupMan::SHIELD);
    ShieldLook look = ship->updateShield(0.25f);
    EXPECT_NEAR(ship->shieldFade, 0.5f, 1e-6);
    EXPECT_NEAR(look.color.x, 0.5f, 1e-6);
    EXPECT_NEAR(look.color.y, 0.5f + 0.5f * 0.8f, 1e-6);
    EXPECT_NEAR(look.alpha, 0.2f * 0.5f + 0.55f * 0.5f, 1e-6);

    // The fade may pass 1 by one step, then stops.
    for (int i = 0; i < 3; ++i) look = ship->updateShield(0.3f);
    EXPECT_NEAR(ship->shieldFade, 1.1f, 1e-5);
    EXPECT_GE(look.alpha, 0.55f);

    look = ship->updateShield(0);
    EXPECT_NEAR(ship->shieldFade, 1.1f, 1e-5) << "a paused game keeps the fade";

    ship->powerupMan.powerups.clear();
    look = ship->updateShield(kFrame);
    EXPECT_EQ(ship->shieldFade, 0.0f) << "the Shield gone, the fade starts over";
    EXPECT_NEAR(look.alpha, 0.2f, 1e-6);
}

TEST_F(DrawableShipTest, BeamStretchesRunFromTheNoseToTheAnchor) {
    std::vector<BeamSegment> out;
    ship->ship.setRot(0);  // heading along +x; the nose is at (0.2, 0)

    ship->grappleState = Player::GRAPPLE_IDLE;
    ship->beamSegments(ship->pose(0), 0, out);
    EXPECT_TRUE(out.empty());

    // Moving beams are drawn ahead of their last tick at 6 units per second.
    struct Case {
        int state;
        float leftover;
        float endX;
    } cases[] = {
        {Player::GRAPPLE_EXTENDING, 0.01f, 0.2f + 1 + 0.06f},
        {Player::GRAPPLE_RETRACTING, 0.01f, 0.2f + 1 - 0.06f},
    };
    for (const Case& c : cases) {
        ship->grappleState = c.state;
        ship->grappleLength = 1;
        ship->beamSegments(ship->pose(0), c.leftover, out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_NEAR(out[0].from.x, 0.17f, 1e-6);
        EXPECT_NEAR(out[0].to.x, c.endX, 1e-5);
        EXPECT_NEAR(out[0].to.y, 0, 1e-6);
        EXPECT_EQ(out[0].mask, 1000);
    }

    // Three points: nose to bend (mask 2), bend to middle (1), middle to anchor (0).
    const V2 anchor(-2, 4), middle(0, 4), bend(2, 2);
    attach({anchor, middle, bend});
    ship->beamSegments(ship->pose(0), 0, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].to, bend);
    EXPECT_EQ(out[0].mask, 2);
    EXPECT_EQ(out[1].from, bend);
    EXPECT_EQ(out[1].to, middle);
    EXPECT_EQ(out[1].mask, 1);
    EXPECT_EQ(out[2].from, middle);
    EXPECT_EQ(out[2].to, anchor);
    EXPECT_EQ(out[2].mask, 0);
    // The ship faces the bend, so the beam leaves the nose towards it.
    const float len = std::sqrt(2.0f);
    EXPECT_NEAR(out[0].from.x, 0.17f / len, 1e-5);
    EXPECT_NEAR(out[0].from.y, 0.17f / len, 1e-5);
}

TEST_F(DrawableShipTest, ResetRenderingStartsTheGaugeFullAndTheEffectsEmpty) {
    ship->health = 1.7f;
    ship->displayedHealth = 0.2f;
    ship->coinScale = 1;
    ship->bankAngle = 0.4f;
    for (Qor::ParticleSystem* s :
         {static_cast<Qor::ParticleSystem*>(&ship->thruster), &ship->burstParticles, &ship->sparkParticles})
        shipdraw::fillPool(*s);
    ship->resetRendering();
    EXPECT_EQ(ship->displayedHealth, 1.7f);
    EXPECT_EQ(ship->coinScale, 0.0f);
    EXPECT_EQ(ship->bankAngle, 0.0f);
    EXPECT_EQ(shipdraw::alive(ship->thruster), 0);
    EXPECT_EQ(shipdraw::alive(ship->burstParticles), 0);
    EXPECT_EQ(shipdraw::alive(ship->sparkParticles), 0);
}

TEST_F(DrawableShipTest, EndOfPlayStopsTheEmittersAndAWinLeavesThePlumeBehind) {
    // A thrusting ship at speed has a live plume.
    ship->thrusting = true;
    ship->ship.setVel(V2(2, 1));
    for (int i = 0; i < 6; ++i) effectsFrame();
    ASSERT_GT(shipdraw::alive(ship->thruster), 0);
    std::vector<Qor::Vector3> before;
    for (const Qor::Particle& p : ship->thruster.particles)
        if (p.life > 0) before.push_back(p.velocity);

    ship->lastVelocity = V2(2, 1);
    ship->win();
    EXPECT_EQ(ship->playState, Player::WON);
    EXPECT_EQ(sounds.plays(994), 1);
    EXPECT_FALSE(ship->thruster.emitting);
    EXPECT_FALSE(ship->sparkParticles.emitting);
    size_t k = 0;
    for (const Qor::Particle& p : ship->thruster.particles) {
        if (p.life <= 0) continue;
        ASSERT_LT(k, before.size());
        EXPECT_NEAR(p.velocity.x, before[k].x - 2, 1e-5);
        EXPECT_NEAR(p.velocity.y, before[k].y - 1, 1e-5);
        ++k;
    }

    // Drawn after the win the ship no longer thrusts, and its plume only fades.
    const int plume = shipdraw::alive(ship->thruster);
    effectsFrame();
    EXPECT_FALSE(ship->thrusting);
    EXPECT_LE(shipdraw::alive(ship->thruster), plume);
}

TEST_F(DrawableShipTest, DeathStopsTheEmittersThroughEndPlay) {
    attach({V2(0, 3)});
    effectsFrame();
    EXPECT_TRUE(ship->sparkParticles.emitting);
    ship->die();
    EXPECT_FALSE(ship->sparkParticles.emitting);
    EXPECT_FALSE(ship->thruster.emitting);
    EXPECT_EQ(ship->grappleState, Player::GRAPPLE_IDLE);
}
