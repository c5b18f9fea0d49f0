// The Tetherix: firing, attaching, swinging, reeling, letting go, breaking and
// the rope wrapping around corners.
#include <cmath>

#include "qrandom.h"
#include "ship_fixture.h"

using namespace shiptest;
using V2 = Qor::Vector2<float>;

namespace {

constexpr float kPi = 3.14159265f;

bool finite(const V2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

V2 hingeAnchor(dJointID hinge) {
    dVector3 a;
    dJointGetHingeAnchor(hinge, a);
    return V2(static_cast<float>(a[0]), static_cast<float>(a[1]));
}

}  // namespace

// Ship at the origin, nose up, an attachable (or not) ceiling 1.0 above the nose.
class BeamTest : public ShipTest {
protected:
    QuibLevel level;

    void build(int properties, float ceiling = 1.2f) {
        level = levelFromText(block(-5, ceiling, 5, ceiling + 1, properties) + object("Start", 0, 0));
        start(level);
        ship.gravity = V2(0, 0);
    }
    // Holds fire until the beam attaches; returns the tick it attached on (1-based), 0 if never.
    int fireUntilAttached(int limit = 200) {
        for (int i = 1; i <= limit; ++i) {
            tick(level, FIRE);
            if (ship.grappleState == Player::GRAPPLE_ATTACHED) return i;
        }
        return 0;
    }
};

TEST_F(BeamTest, AttachesOnTheWallInTheTickTheBeamReachesIt) {
    build(1);
    std::vector<float> lengths;
    const int attachedOn = fireUntilAttached();
    EXPECT_EQ(attachedOn, 10);
    ASSERT_EQ(ship.attachPoints.size(), 1u);
    const AttachPoint& anchor = ship.attachPoints[0];
    EXPECT_NEAR(anchor.position.x, 0, 1e-6);
    EXPECT_NEAR(anchor.position.y, 1.2f, 1e-6);  // exactly on the wall
    EXPECT_FALSE(anchor.crossSign);
    EXPECT_EQ(anchor.pathLength, 0);
    EXPECT_NEAR(ship.grappleLength, 1.0f, 1e-5);
    EXPECT_NEAR(ship.ship.getRot(), kPi / 2, 1e-6);  // facing the anchor
    EXPECT_EQ(dJointGetBody(ship.hinge, 0), ship.pivot.body);
    EXPECT_EQ(dJointGetBody(ship.slider, 0), ship.ship.body);
    EXPECT_EQ(dJointGetBody(ship.slider, 1), ship.pivot.body);
    EXPECT_NEAR(hingeAnchor(ship.hinge).y, 1.2f, 1e-6);
    EXPECT_EQ(sounds.plays(997), 1);
    EXPECT_TRUE(tetherixParams.lfo_by_wave);
    EXPECT_NEAR(tetherixParams.volume, 0.7f, 1e-7);
}

TEST_F(BeamTest, BeamGrowsOneTenthPerTick) {
    build(1);
    for (int i = 1; i <= 5; ++i) {
        tick(level, FIRE);
        EXPECT_EQ(ship.grappleState, Player::GRAPPLE_EXTENDING);
        EXPECT_NEAR(ship.grappleLength, 0.1f * i, 1e-5);
    }
}

TEST_F(BeamTest, FiringAtNothingRetractsFromTheMaximum) {
    level = levelFromText("object \"Start\" 0 0\n");
    start(level);
    ship.gravity = V2(0, 0);
    int retractTick = 0, idleTick = 0;
    float longest = 0;
    for (int i = 1; i <= 80 && !idleTick; ++i) {
        tick(level, FIRE);
        longest = std::max(longest, ship.grappleLength);
        if (!retractTick && ship.grappleState == Player::GRAPPLE_RETRACTING) {
            retractTick = i;
            EXPECT_NEAR(tetherixParams.lfo_step, -1.2f * 2.5f / 2.5f, 0.05f);
            EXPECT_FALSE(tetherixParams.lfo_by_wave);
            EXPECT_EQ(tetherixParams.volume, 1);
        }
        if (ship.grappleState == Player::GRAPPLE_IDLE) idleTick = i;
    }
    // Passes 2.5 on the 25th or 26th tick (float steps of 0.1) and shrinks as fast.
    EXPECT_GE(retractTick, 25);
    EXPECT_LE(retractTick, 26);
    EXPECT_LT(longest, 2.5f);  // the retract work runs in the same tick
    EXPECT_NEAR(idleTick - retractTick, 25, 1);
    EXPECT_EQ(ship.grappleLength, 0);
    EXPECT_EQ(sounds.plays(997), 1);  // holding fire does not fire again
    EXPECT_EQ(sounds.events.back().kind, 's');
}

TEST_F(BeamTest, NonAttachableWallSendsTheBeamBackAtOnce) {
    build(0);
    int tickOfHit = 0;
    for (int i = 1; i <= 20 && !tickOfHit; ++i) {
        tick(level, FIRE);
        if (ship.grappleState == Player::GRAPPLE_RETRACTING) tickOfHit = i;
    }
    EXPECT_EQ(tickOfHit, 10);
    // Clipped to the wall (1.0) and already 0.1 shorter in the same tick.
    EXPECT_NEAR(ship.grappleLength, 0.9f, 1e-5);
    EXPECT_TRUE(ship.attachPoints.empty());
}

TEST_F(BeamTest, ReleasingAndPressingFiresAnew) {
    level = levelFromText("object \"Start\" 0 0\n");
    start(level);
    ship.gravity = V2(0, 0);
    tick(level, FIRE, 30);
    ASSERT_EQ(ship.grappleState, Player::GRAPPLE_RETRACTING);
    tick(level, NONE);
    tick(level, FIRE);
    EXPECT_EQ(ship.grappleState, Player::GRAPPLE_EXTENDING);
    EXPECT_NEAR(ship.grappleLength, 0.1f, 1e-6);
    EXPECT_EQ(sounds.plays(997), 2);
}

TEST_F(BeamTest, SecondPressLetsGo) {
    build(1);
    ASSERT_GT(fireUntilAttached(), 0);
    tick(level, FIRE, 5);  // still held: stays attached
    EXPECT_EQ(ship.grappleState, Player::GRAPPLE_ATTACHED);
    tick(level, NONE);
    tick(level, FIRE);
    EXPECT_EQ(ship.grappleState, Player::GRAPPLE_RETRACTING);
    EXPECT_TRUE(ship.attachPoints.empty());
    EXPECT_NEAR(ship.grappleLength, 1.0f - 0.1f, 0.02f);
    EXPECT_FALSE(tetherixParams.lfo_by_wave);
    tick(level, FIRE);
    // Not attached: the rope's joints let go.
    EXPECT_EQ(dJointGetBody(ship.hinge, 0), nullptr);
    EXPECT_EQ(dJointGetBody(ship.slider, 0), nullptr);
}

TEST_F(BeamTest, StillShipPullsAStoredLengthBackTowardsItsRope) {
    build(1, 2.2f);  // a real rope of 2.0
    ASSERT_GT(fireUntilAttached(), 0);
    ship.ship.setVel(V2(0, 0));
    ship.grappleLength = 3;
    tick(level, FIRE);
    EXPECT_NEAR(ship.grappleLength, 2.4f, 1e-4);
}

TEST_F(BeamTest, ReelingInAndOut) {
    level = levelFromText(block(-5, 2.2f, 5, 3) + object("Start", 0, 0));
    start(level);  // with gravity: the ship hangs on its rope
    ASSERT_GT(fireUntilAttached(), 0);
    tick(level, NONE, 120);
    const float hanging = (pos() - ship.attachPoints[0].position).length();
    const float len = ship.grappleLength;

    tick(level, UP, 60);
    EXPECT_NEAR(ship.grappleLength, len - 1.0f, 1e-3);
    tick(level, NONE, 120);
    EXPECT_NEAR((pos() - ship.attachPoints[0].position).length(), hanging - 1.0f, 0.1f);

    tick(level, DOWN, 30);
    EXPECT_NEAR(ship.grappleLength, len - 0.5f, 1e-3);
    tick(level, DOWN, 600);
    EXPECT_EQ(ship.grappleLength, 2.5f);  // no longer than the maximum
    tick(level, UP, 600);
    EXPECT_EQ(ship.grappleLength, 0);  // nor below zero
}

TEST_F(BeamTest, SwingingLeftAndRight) {
    level = levelFromText(block(-5, 2.2f, 5, 3) + object("Start", 0, 0));
    start(level);
    ASSERT_GT(fireUntilAttached(), 0);
    tick(level, NONE, 60);
    const V2 anchor = ship.attachPoints[0].position;
    const float radius = (pos() - anchor).length();

    tick(level, LEFT, 30);
    EXPECT_LT(pos().x, -0.1f);
    EXPECT_LT(vel().x, 0);
    EXPECT_NEAR((pos() - anchor).length(), radius, 0.05f);  // the rope holds
    // The ship keeps facing the anchor.
    const V2 toAnchor = anchor - pos();
    EXPECT_NEAR(ship.ship.getRot(), std::atan2(toAnchor.y, toAnchor.x), 0.05f);

    tick(level, RIGHT, 90);
    EXPECT_GT(pos().x, 0.1f);
    EXPECT_EQ(ship.grappleState, Player::GRAPPLE_ATTACHED);
}

TEST_F(BeamTest, TheExtenderBeamReachesFarAndShrinksBackWhenItEnds) {
    build(1, 8.2f);
    ASSERT_EQ(fireUntilAttached(30), 0);  // out of reach without the Extender

    build(1, 8.2f);
    ship.powerupMan.addPowerup(PowerupMan::EXTENDER_BEAM);
    ASSERT_GT(fireUntilAttached(), 0);
    EXPECT_NEAR(ship.grappleLength, 8.0f, 1e-3);
    EXPECT_EQ(ship.maxGrappleLength, 10);
    ship.powerupMan.powerups.front().timeLeft = 0.001f;
    tick(level, FIRE, 60);
    EXPECT_NEAR(ship.grappleLength, 7.0f, 0.02f);
    tick(level, FIRE, 60 * 6);
    EXPECT_NEAR(ship.grappleLength, 2.5f, 1e-4);
}

// A hard impact on the floor while hanging on the ceiling.
class BeamImpactTest : public BeamTest {
protected:
    void SetUp() override {
        BeamTest::SetUp();
        level = levelFromText(block(-5, -2, 5, -1) + block(-5, 1.5f, 5, 2.5f) + object("Start", 0, -0.81f));
        start(level);
        ship.gravity = V2(0, 0);
        ASSERT_GT(fireUntilAttached(), 0);
        // Settling on the floor while the beam flew lifted the ship a little:
        // put it back within touching distance, falling hard.
        ship.ship.setPos(V2(0, -0.81f));
        ship.ship.setVel(V2(0, -2.9f));
    }
};

TEST_F(BeamImpactTest, HardImpactBreaksTheBeamAndDamages) {
    tick(level, FIRE);
    EXPECT_EQ(ship.grappleState, Player::GRAPPLE_RETRACTING);
    EXPECT_TRUE(ship.attachPoints.empty());
    EXPECT_TRUE(tetherixParams.lfo_by_wave);
    EXPECT_NEAR(ship.health, 1 - 0.43f + 0.02f * kTick, 1e-5);
    EXPECT_EQ(dJointGetBody(ship.hinge, 0), nullptr);  // let go before the world step
    if (ship.sparkCount > 0) {
        const Qor::Vector3 d = ship.sparkDir;
        EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y), 1.3f, 1e-5);
    }
}

TEST_F(BeamImpactTest, ShieldKeepsBeamAndHealth) {
    ship.powerupMan.addPowerup(PowerupMan::SHIELD);
    tick(level, FIRE);
    EXPECT_EQ(ship.grappleState, Player::GRAPPLE_ATTACHED);
    EXPECT_EQ(ship.health, 1);
    EXPECT_EQ(sounds.plays(998), 1);  // it still sounds
    EXPECT_GT(vel().y, 0);            // and bounces
}

TEST_F(BeamImpactTest, SparksAppearAtAboutHalfTheHardImpacts) {
    int withSparks = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        Qor::qsrand(seed);
        Player p;
        p.soundEnabled = false;
        p.ship.setPos(V2(0, -0.81f));
        p.gravity = V2(0, 0);
        p.ship.setVel(V2(0, -2.9f));
        p.update(level, kTick);
        EXPECT_LE(p.sparkCount, 1);
        if (p.sparkCount > 0) {
            ++withSparks;
            EXPECT_NEAR(p.sparkPos.y, -1, 1e-6);
        }
    }
    EXPECT_GT(withSparks, 5);
    EXPECT_LT(withSparks, 35);
}

// Moving straight along an edge's own normal into the edge's corner leaves the
// spark direction (edge normal - motion) without length: it must not be NaN.
TEST_F(ShipTest, SparkDirectionStaysFiniteWhenMovingAlongTheEdgeNormal) {
    // A two-vertex "sliver": its edges run both ways between (0, 0) and (1, 0).
    QuibLevel level = levelFromText("polygon texture=0 properties=1\n 0 0\n 1 0\nend\n");
    int zeroCases = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        Qor::qsrand(seed);
        Player p;
        p.soundEnabled = false;
        p.gravity = V2(0, 0);
        p.ship.setPos(V2(1.1f, -0.05f));
        p.ship.setVel(V2(0, 5));
        p.update(level, kTick);
        const Qor::Vector3 d = p.sparkDir;
        ASSERT_TRUE(std::isfinite(d.x) && std::isfinite(d.y)) << "seed " << seed;
        ASSERT_TRUE(finite(p.ship.getPos(0)) && finite(p.ship.getVel()));
        // The corner's own normal points from (1, 0) to the centre.
        const V2 n = V2(0.1f, -0.05f) / V2(0.1f, -0.05f).length();
        if (p.sparkCount > 0 && std::fabs(d.x * n.y - d.y * n.x) < 1e-5f && d.x * n.x > 0) ++zeroCases;
    }
    EXPECT_GT(zeroCases, 0);
}

TEST(SpringForce, PullsTowardsTheRestLengthWithDamping) {
    const struct {
        V2 pos, vel, anchor;
        float rest;
        V2 expect;
    } cases[] = {
        {V2(0, -2), V2(0, 0), V2(0, 0), 1.5f, V2(0, 20)},    // stretched by 0.5: 40 * 0.5 upwards
        {V2(0, -1), V2(0, 0), V2(0, 0), 1.5f, V2(0, -20)},   // compressed: pushed out
        {V2(3, 0), V2(-1, 0), V2(0, 0), 3.0f, V2(10, 0)},    // at rest, moving in: damping pushes out
        {V2(1, 1), V2(5, 0), V2(1, 1), 0.5f, V2(0, 0)},      // on the anchor: no direction, no force
    };
    for (const auto& c : cases) {
        const V2 f = getSpringForce(c.pos, c.vel, c.anchor, c.rest);
        EXPECT_TRUE(finite(f));
        EXPECT_NEAR(f.x, c.expect.x, 1e-5);
        EXPECT_NEAR(f.y, c.expect.y, 1e-5);
    }
}

// A ship sitting exactly on its bend gives the slider no direction: the heading
// serves at the first attach, the previous axis afterwards.
TEST_F(ShipTest, SliderAxisOnTheBendFallsBackToHeadingThenPreviousAxis) {
    QuibLevel level = levelFromText("object \"Start\" 0 0\n");
    start(V2(2, 3));
    ship.level = &level;
    ship.grappleState = Player::GRAPPLE_ATTACHED;
    ship.attachPoints.push_back(AttachPoint{V2(2, 3), false, 0});
    ship.setupGrappleJoints();
    dVector3 axis;
    dJointGetSliderAxis(ship.slider, axis);
    EXPECT_NEAR(axis[0], 0, 1e-6);
    EXPECT_NEAR(axis[1], 1, 1e-6);  // the heading: straight up after reset

    // A proper rope to the right, then the ship lands on a new bend.
    ship.attachPoints[0].position = V2(1, 3);
    ship.setupGrappleJoints();
    ship.attachPoints.push_back(AttachPoint{V2(2, 3), false, 1});
    ship.setupGrappleJoints();
    dJointGetSliderAxis(ship.slider, axis);
    EXPECT_NEAR(axis[0], 1, 1e-6);
    EXPECT_NEAR(axis[1], 0, 1e-6);

    ship.grappleLength = 1;
    for (int i = 0; i < 5; ++i) ship.update(level, kTick);
    EXPECT_TRUE(finite(pos()));
    EXPECT_TRUE(finite(vel()));
    EXPECT_TRUE(std::isfinite(ship.ship.getRot()));
}

TEST(WrapChain, OrdersCandidatesByAngleAndDropsInlinePoints) {
    for (bool ccw : {false, true}) {
        g_hullCCW = ccw;
        const float s = ccw ? -1.0f : 1.0f;  // mirror the picture for the other turn
        // Pivot, two candidates on one ray (far one first), the ship last.
        std::vector<V2> points = {V2(0, 0), V2(2 * s, -2), V2(1 * s, -1), V2(3 * s, -4)};
        std::vector<V2> chain;
        computeConvexHull(points, chain);
        EXPECT_EQ(points[1], V2(1 * s, -1)) << "nearest first on a common ray";
        ASSERT_EQ(chain.size(), 3u) << ccw;
        EXPECT_EQ(chain[1], V2(2 * s, -2)) << "only the farthest in-line point stays";
        EXPECT_EQ(chain.back(), V2(3 * s, -4));
    }
}

TEST(WrapChain, KeepsOnlyCornersTheRopeBendsAround) {
    g_hullCCW = false;
    // Candidates: one the rope really bends around, one lying inside the turn.
    std::vector<V2> points = {V2(0, 0), V2(1, -2), V2(0.5f, -1.5f), V2(2, -2.5f)};
    std::vector<V2> chain;
    computeConvexHull(points, chain);
    for (const V2& q : chain) EXPECT_TRUE(finite(q));
    EXPECT_EQ(chain.front(), V2(0, 0));
    EXPECT_EQ(chain.back(), V2(2, -2.5f));
}

// The ship swings on a rope from the ceiling past the lower-left corner of a
// block: the rope wraps there, and unwraps when the ship swings back.
TEST_F(ShipTest, RopeWrapsAroundACornerAndUnwraps) {
    QuibLevel level =
        levelFromText(block(-5, 2.2f, 5, 3) + block(0.4f, 1.0f, 2.0f, 1.8f) + object("Start", 0, 0));
    start(level);
    int t = 0;
    while (ship.grappleState != Player::GRAPPLE_ATTACHED && t < 60) {
        tick(level, FIRE);
        ++t;
    }
    ASSERT_EQ(ship.grappleState, Player::GRAPPLE_ATTACHED);
    const V2 anchor = ship.attachPoints[0].position;
    ship.ship.setVel(V2(1.2f, 0));

    int wrappedAt = 0;
    for (t = 0; t < 300 && !wrappedAt; ++t) {
        tick(level);
        if (ship.attachPoints.size() == 2) wrappedAt = t;
    }
    ASSERT_GT(wrappedAt, 0) << "the rope never wrapped";
    const AttachPoint& corner = ship.attachPoints[1];
    EXPECT_NEAR(corner.position.x, 0.4f, 1e-6);
    EXPECT_NEAR(corner.position.y, 1.0f, 1e-6);
    EXPECT_NEAR(corner.pathLength, (corner.position - anchor).length(), 1e-6);
    EXPECT_NEAR(hingeAnchor(ship.hinge).x, 0.4f, 1e-6);  // the pivot moved to the corner
    EXPECT_NEAR(hingeAnchor(ship.hinge).y, 1.0f, 1e-6);

    int unwrappedAt = 0;
    for (t = 0; t < 600 && !unwrappedAt; ++t) {
        tick(level);
        ASSERT_EQ(ship.grappleState, Player::GRAPPLE_ATTACHED);
        if (ship.attachPoints.size() == 1) unwrappedAt = t;
    }
    ASSERT_GT(unwrappedAt, 0) << "the rope never unwrapped";
    // Just swung back across the line through the anchor and the corner.
    const V2 c(0.4f, 1.0f);
    const V2 s = pos() - c, a = anchor - c;
    EXPECT_LT(s.x * a.y - s.y * a.x, 0);
    EXPECT_NEAR(hingeAnchor(ship.hinge).x, anchor.x, 1e-6);  // back on the anchor
    EXPECT_NEAR(hingeAnchor(ship.hinge).y, anchor.y, 1e-6);
}
