// The ship's body, construction, reset, end of attempt and per-tick state.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "ship_fixture.h"

using namespace shiptest;
using V2 = Qor::Vector2<float>;

namespace {
constexpr float kPi = 3.14159265f;
}

// Angles past half a turn lose or gain one full turn: 3.5 reads back as about -2.783 and -3.5 as
// about 2.783, while values already within the range come back as set.
TEST_F(ShipTest, RotationIsReadBackWrappedIntoHalfOpenRange) {
    const struct {
        float set, expect;
    } cases[] = {{0.0f, 0.0f}, {1.0f, 1.0f}, {-2.0f, -2.0f}, {3.5f, 3.5f - 2 * kPi}, {-3.5f, -3.5f + 2 * kPi}, {kPi / 2, kPi / 2}};
    for (const auto& c : cases) {
        ship.ship.setRot(c.set);
        EXPECT_NEAR(ship.ship.getRot(), c.expect, 2e-6) << "set " << c.set;
    }
}

// The body is given a tilt about all three axes, a height of 3 and a spin about x and y.
// Flattening must drop these and keep the turn about z.
TEST_F(ShipTest, RestrictToZAxisFlattensPositionOrientationAndSpin) {
    dBodySetPosition(ship.ship.body, 1, 2, 3);
    dMatrix3 R;
    dRFromEulerAngles(R, 0.3, 0.2, 0.7);
    dBodySetRotation(ship.ship.body, R);
    dBodySetAngularVel(ship.ship.body, 1, 2, 3);
    dBodySetLinearVel(ship.ship.body, 4, 5, 6);
    ship.ship.restrictToZAxis();
    EXPECT_EQ(dBodyGetPosition(ship.ship.body)[2], 0);
    const dReal* q = dBodyGetQuaternion(ship.ship.body);
    EXPECT_EQ(q[1], 0);
    EXPECT_EQ(q[2], 0);
    // A pure turn about z uses only the first and last quaternion parts. Zeroing the middle two
    // shortens the quaternion, so it has to be scaled back to unit length or the rotation is no
    // longer a proper one.
    EXPECT_NEAR(q[0] * q[0] + q[3] * q[3], 1.0, 1e-12);
    const dReal* w = dBodyGetAngularVel(ship.ship.body);
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(w[1], 0);
    // Spin about z is the only turn possible in the plane, so it survives.
    EXPECT_EQ(w[2], 3);
    // The linear velocity keeps its z: no force ever has one.
    EXPECT_EQ(dBodyGetLinearVel(ship.ship.body)[2], 6);
}

// Each field checked for a start value is first set to something else where the test can do so, so
// a field that reset skips shows up. The position is the exception: the caller places the ship,
// and reset must leave it alone.
TEST_F(ShipTest, ResetGivesTheStartStateAndKeepsThePosition) {
    ship.ship.setPos(V2(3, 4));
    ship.health = 0.3f;
    ship.playState = Player::DEAD;
    ship.grappleState = Player::GRAPPLE_ATTACHED;
    ship.attachPoints.push_back(AttachPoint{V2(1, 1), false, 0});
    ship.powerupMan.addPowerup(PowerupMan::SHIELD);
    ship.gravity = V2(1.2f, 0);
    ship.tickCount = 10;
    ship.pauseTicks = 5;
    ship.zoom = 3;
    ship.ship.setVel(V2(1, 1));
    ship.reset();

    EXPECT_EQ(pos(), V2(3, 4));
    EXPECT_NEAR(ship.ship.getRot(), kPi / 2, 1e-6);
    EXPECT_EQ(vel(), V2(0, 0));
    EXPECT_EQ(ship.ship.getRotVel(), 0);
    EXPECT_EQ(ship.health, 1);
    EXPECT_EQ(ship.playState, Player::PLAYING);
    EXPECT_EQ(ship.grappleState, Player::GRAPPLE_IDLE);
    EXPECT_TRUE(ship.attachPoints.empty());
    EXPECT_TRUE(ship.powerupMan.powerups.empty());
    EXPECT_EQ(ship.maxGrappleLength, 2.5f);
    EXPECT_EQ(ship.gravity, V2(0, -1.2f));
    EXPECT_EQ(ship.tickCount, 0);
    EXPECT_EQ(ship.pauseTicks, 0);
    EXPECT_EQ(ship.zoom, 0);
    EXPECT_EQ(ship.level, nullptr);
    // A joint without bodies pulls on nothing. Reset has to detach both, or a rope from the last
    // attempt would still hold the new ship.
    EXPECT_EQ(dJointGetBody(ship.hinge, 0), nullptr);
    EXPECT_EQ(dJointGetBody(ship.slider, 0), nullptr);
}

TEST_F(ShipTest, ConstructionSetsUpTheOdeObjects) {
    dMass m;
    dBodyGetMass(ship.ship.body, &m);
    EXPECT_NEAR(m.mass, 1.0, 1e-12);
    dBodyGetMass(ship.pivot.body, &m);
    EXPECT_NEAR(m.mass, 0.1, 1e-12);
    EXPECT_NEAR(dGeomSphereGetRadius(ship.shipGeom), 0.2, 1e-7);
    EXPECT_EQ(dGeomGetBody(ship.shipGeom), ship.ship.body);
    EXPECT_NEAR(dWorldGetCFM(ship.world), 1e-5, 1e-12);
    dVector3 g;
    dWorldGetGravity(ship.world, g);
    // The physics world itself has no gravity. The fall comes from the ship's own gravity field,
    // which is what lets the arrows turn it during play.
    EXPECT_EQ(g[0] + g[1] + g[2], 0);
    EXPECT_TRUE(ship.soundEnabled);
}

// Takes a state from one ship, loads it into a new one and reads it again. Nothing may be lost or
// rounded on the way.
TEST_F(ShipTest, StateRoundTripsThroughAFreshShip) {
    ship.ship.setPos(V2(1.5f, -2.25f));
    ship.ship.setVel(V2(0.5f, 3));
    ship.ship.setRot(-1.25f);
    ship.ship.setRotVel(2.5f);
    ship.input.left = ship.input.fire = true;
    const PlayerState s = ship.getPlayerState();
    // Left is 0x04 and fire is 0x10, so both together give 0x14.
    EXPECT_EQ(s.keyBits, 0x14);
    EXPECT_EQ(s.hasPhysics, 1);

    Player other;
    other.setPlayerState(s);
    const PlayerState t = other.getPlayerState();
    EXPECT_TRUE(sameState(s, t));
    EXPECT_TRUE(other.input.left);
    EXPECT_TRUE(other.input.fire);
    EXPECT_FALSE(other.input.up || other.input.down || other.input.right);
}

// Each button has one bit, tried alone and combined. The bits are also read back, so packing and
// unpacking have to agree with each other.
TEST_F(ShipTest, KeyBitsMapToButtons) {
    const struct {
        uint8_t bits;
        bool up, down, left, right, fire;
    } cases[] = {
        {0x00, false, false, false, false, false}, {0x01, true, false, false, false, false},
        {0x02, false, true, false, false, false},  {0x04, false, false, true, false, false},
        {0x08, false, false, false, true, false},  {0x10, false, false, false, false, true},
        {0x14, false, false, true, false, true},   {0x1f, true, true, true, true, true},
    };
    for (const auto& c : cases) {
        keys(c.bits);
        EXPECT_EQ(ship.input.up, c.up) << int(c.bits);
        EXPECT_EQ(ship.input.down, c.down) << int(c.bits);
        EXPECT_EQ(ship.input.left, c.left) << int(c.bits);
        EXPECT_EQ(ship.input.right, c.right) << int(c.bits);
        EXPECT_EQ(ship.input.fire, c.fire) << int(c.bits);
        EXPECT_EQ(ship.getPlayerState().keyBits, c.bits);
    }
}

TEST_F(ShipTest, StateWithoutPhysicsChangesOnlyTheButtons) {
    ship.ship.setPos(V2(1, 2));
    ship.ship.setVel(V2(3, 4));
    PlayerState s;
    s.keyBits = PlayerState::KEY_BIT_UP;
    // With this flag at zero the position and velocity in the state are to be ignored, so the 9s
    // below must not show up in the ship.
    s.hasPhysics = 0;
    s.position = V2(9, 9);
    s.velocity = V2(9, 9);
    ship.setPlayerState(s);
    EXPECT_TRUE(ship.input.up);
    EXPECT_EQ(pos(), V2(1, 2));
    EXPECT_EQ(vel(), V2(3, 4));
}

// Replays are outside input: a full state holding NaN or infinity in any field,
// or a position or speed far beyond any a ship reaches (which made the physics
// abort), must not reach the physics; the buttons still apply.
TEST_F(ShipTest, FullStateThatIsNotFiniteOrOutOfBoundsIsIgnored) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float maxPos = PlayerState::MAX_POSITION, maxSpeed = PlayerState::MAX_SPEED;
    // Limits in the order of the fields array further down. The 0 belongs to the rotation, which
    // has no limit, and is never used.
    const float bounds[] = {maxPos, maxPos, maxSpeed, maxSpeed, 0, PlayerState::MAX_TURN_RATE};
    for (int field = 0; field < 6; ++field) {
        std::vector<float> bad = {nan, inf, -inf};
        if (field != 4) {  // any finite rotation is an angle
            // The next float above the limit is the smallest value that must be refused, so a
            // check that is off by even one step is caught. Its negative tests the lower side.
            const float past = std::nextafter(bounds[field], inf);
            bad.insert(bad.end(), {1e30f, -3e38f, past, -past});
        }
        for (float value : bad) {
            // A new ship for each value, so that a bad state let through once cannot spoil the
            // following cases.
            Player p;
            p.ship.setPos(V2(1, 2));
            p.ship.setVel(V2(3, 4));
            p.ship.setRot(0.5f);
            p.ship.setRotVel(0.25f);
            const PlayerState before = p.getPlayerState();
            PlayerState s;
            // Every other field is valid and differs from the ship's own, so a state that is taken
            // over in part, with just the bad field left out, fails as well.
            s.keyBits = PlayerState::KEY_BIT_FIRE;
            s.hasPhysics = 1;
            s.position = V2(5, 6);
            s.velocity = V2(7, 8);
            s.rotation = 1;
            s.rotationVelocity = 2;
            float* fields[] = {&s.position.x, &s.position.y, &s.velocity.x,
                               &s.velocity.y, &s.rotation,   &s.rotationVelocity};
            *fields[field] = value;
            p.setPlayerState(s);
            PlayerState after = p.getPlayerState();
            EXPECT_TRUE(p.input.fire);
            // The buttons are meant to change even when the physics is refused. Copying the old
            // bits over leaves only the physics for the comparison.
            after.keyBits = before.keyBits;
            EXPECT_TRUE(sameState(before, after)) << "field " << field << " value " << value;
        }
    }
}

// Dying twice sounds once. Between dying and winning, the later call decides: die then win ends as
// won, win then die ends as dead.
TEST_F(ShipTest, DieAndWinOrderAndSounds) {
    ship.die();
    ship.die();
    EXPECT_EQ(ship.playState, Player::DEAD);
    EXPECT_EQ(sounds.plays(996), 1);

    Player a;
    a.die();
    a.win();
    EXPECT_EQ(a.playState, Player::WON);

    Player b;
    b.win();
    b.die();
    EXPECT_EQ(b.playState, Player::DEAD);
}

// Stopping is not silenced along with playing: a loop started while sound was on would otherwise
// go on after the ship went quiet. Each of the four ids must get its stop event.
TEST_F(ShipTest, SilentShipPlaysNothingButStillStopsItsLoops) {
    ship.soundEnabled = false;
    ship.win();
    EXPECT_EQ(sounds.plays(994), 0);
    for (int id : {999, 997, 12, 993}) {
        bool stopped = false;
        for (const SoundEvent& e : sounds.events) stopped |= e.kind == 's' && e.id == id;
        EXPECT_TRUE(stopped) << id;
    }
}

// The beam's sound is made from shared parameters, so pausing and the speed factor have to be
// passed on to them by the ship.
TEST_F(ShipTest, PauseAndSpeedReachTheBeamSound) {
    ship.pause();
    EXPECT_TRUE(tetherixParams.paused);
    ship.unPause();
    EXPECT_FALSE(tetherixParams.paused);
    ship.setSpeedScalar(2.5f);
    EXPECT_EQ(tetherixParams.sound_change_scalar, 2.5f);
}
