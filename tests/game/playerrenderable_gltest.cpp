// The ship drawn through the real device: the bubble's size and tint, the beam
// along each stretch of the rope, the exhaust behind a thrusting ship, and the
// GL state left behind.
#include <algorithm>

#include "playerrenderable_glfixture.h"
#include "quiblevel.h"

using shipdraw::near;
using shipdraw::Rgb;
using shipdraw::ShipGLTest;
using V2 = Qor::Vector2<float>;

namespace {

// The brightest pixel of the 5 x 5 block around a level point (thin lines may
// fall on either side of the exact spot).
Rgb brightestAround(float x, float y) {
    const V2 w = pointToWindow(Qor::Vector3(x, y, 0));
    Rgb best{0, 0, 0};
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            unsigned char p[4] = {0, 0, 0, 0};
            glReadPixels(static_cast<int>(w.x) + dx, static_cast<int>(w.y) + dy, 1, 1, GL_RGBA,
                         GL_UNSIGNED_BYTE, p);
            if (p[0] + p[1] + p[2] > best[0] + best[1] + best[2]) best = {p[0], p[1], p[2]};
        }
    return best;
}

bool isWhite(const Rgb& p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
bool isBlack(const Rgb& p) { return p[0] + p[1] + p[2] < 10; }

}  // namespace

TEST_F(ShipGLTest, BubbleIsA04SquareTintedByTheShipsState) {
    struct Case {
        const char* what;
        float spikeHit;
        bool shield;
        float dt;
        Rgb centre;
    } cases[] = {
        // Paused (dt 0): the drawing still shows the ship.
        {"faint green", 0, false, 0, {0, 41, 0}},
        {"red on spike contact", 1, false, 0, {41, 0, 0}},
        // Half a second of Shield fades the bubble fully in: white at 0.55.
        {"white with the Shield", 0, true, 0.5f, {140, 140, 140}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ship->spikeHit = c.spikeHit;
        ship->shieldFade = 0;
        ship->powerupMan.powerups.clear();
        if (c.shield) ship->powerupMan.addPowerup(PowerupMan::SHIELD);
        camera(V2(0, 0));
        ship->draw(c.dt, 0);
        EXPECT_TRUE(near(levelPixel(0, 0), c.centre));
        EXPECT_TRUE(near(levelPixel(0.17f, -0.17f), c.centre)) << "inside the corner";
        EXPECT_TRUE(isBlack(levelPixel(0.23f, 0))) << "0.2 from the centre is the edge";
        EXPECT_TRUE(isBlack(levelPixel(0, -0.23f)));
    }
}

TEST_F(ShipGLTest, BubbleFollowsTheLeftoverOfTheTick) {
    ship->ship.setVel(V2(10, 0));
    camera(V2(0, 0));
    ship->draw(0, 0.05f);  // half a unit ahead of the last tick
    EXPECT_TRUE(near(levelPixel(0.5f, 0), {0, 41, 0}));
    EXPECT_TRUE(isBlack(levelPixel(0, 0)));
}

TEST_F(ShipGLTest, AttachedBeamRunsFromTheNoseAlongEveryStretch) {
    // Anchor, middle and bend: three stretches, nose -> bend -> middle -> anchor.
    ship->grappleState = Player::GRAPPLE_ATTACHED;
    for (V2 p : {V2(-1.2f, 1.2f), V2(1, 1.2f), V2(1, 0.6f)}) {
        AttachPoint a;
        a.position = p;
        ship->attachPoints.push_back(a);
    }
    camera(V2(0, 0));
    ship->draw(0, 0);
    EXPECT_TRUE(isWhite(brightestAround(0.6f, 0.36f))) << "nose to bend";
    EXPECT_TRUE(isWhite(brightestAround(1, 0.9f))) << "bend to middle";
    EXPECT_TRUE(isWhite(brightestAround(0, 1.2f))) << "middle to anchor";
    EXPECT_TRUE(isBlack(brightestAround(-0.5f, 0.6f))) << "nothing inside the rope's corner";
    EXPECT_TRUE(isBlack(brightestAround(1.5f, 0.9f)));
}

TEST_F(ShipGLTest, MovingBeamLeadsByTheLeftover) {
    ship->ship.setRot(0);
    ship->grappleState = Player::GRAPPLE_EXTENDING;
    ship->grappleLength = 0.8f;
    camera(V2(0, 0));
    ship->draw(0, 0.05f);  // 0.3 further: the tip at 1.3
    EXPECT_TRUE(isWhite(brightestAround(0.6f, 0)));
    EXPECT_TRUE(isWhite(brightestAround(1.2f, 0)));
    EXPECT_TRUE(isBlack(brightestAround(1.45f, 0)));
    EXPECT_TRUE(isBlack(brightestAround(-0.5f, 0))) << "nothing behind the ship";

    // Idle: no beam at all.
    ship->grappleState = Player::GRAPPLE_IDLE;
    camera(V2(0, 0));
    ship->draw(0, 0);
    EXPECT_TRUE(isBlack(brightestAround(0.6f, 0)));
}

TEST_F(ShipGLTest, ExhaustTrailsBehindAThrustingShip) {
    // The ship points up; its plumes leave the rear corners downwards.
    ship->thrusting = true;
    for (int i = 0; i < 10; ++i) {
        camera(V2(0, 0));
        ship->draw(1.0f / 60, 0);
    }
    const V2 centre = pointToWindow(Qor::Vector3(0, 0, 0));
    const V2 bubbleTop = pointToWindow(Qor::Vector3(0, 0.21f, 0));
    const V2 bubbleBottom = pointToWindow(Qor::Vector3(0, -0.21f, 0));
    const int cx = static_cast<int>(centre.x);
    EXPECT_GT(
        litPixels(cx - 80, static_cast<int>(bubbleBottom.y) - 60, cx + 80, static_cast<int>(bubbleBottom.y)),
        20);
    EXPECT_EQ(
        litPixels(cx - 80, static_cast<int>(bubbleTop.y) + 1, cx + 80, static_cast<int>(bubbleTop.y) + 80),
        0);

    // Once the ship has won the plume is no longer fed.
    ship->playState = Player::WON;
    for (int i = 0; i < 30; ++i) {
        camera(V2(0, 0));
        ship->draw(1.0f / 60, 0);
    }
    EXPECT_EQ(
        litPixels(cx - 80, static_cast<int>(bubbleBottom.y) - 60, cx + 80, static_cast<int>(bubbleBottom.y)),
        0);
}

TEST_F(ShipGLTest, DrawingLeavesMatricesLightingAndErrorsAsFound) {
    QuibLevel level =
        shiptest::levelFromText(shiptest::object("Start", 0, 0) + shiptest::object("Coin", 1, 1));
    ship->level = &level;
    ship->grappleState = Player::GRAPPLE_ATTACHED;
    AttachPoint a;
    a.position = V2(0.5f, 1);
    ship->attachPoints.push_back(a);
    ship->thrusting = true;
    ship->sparkCount = 3;
    ship->sparkDir = Qor::Vector3(1, 0, 0);

    GLint depth = 0, projectionDepth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionDepth);
    for (int i = 0; i < 3; ++i) {
        camera(V2(0, 0));
        ship->draw(1.0f / 60, 0.005f);
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
        device->renderer->setMatrix(Qor::MODELVIEW, Qor::Matrix4::makeIdentity());
        ship->drawHUD3D();
        device->renderer->setMatrix(Qor::PROJECTION, globalResources()->ortho);
        ship->drawHUD(1.0f / 60, 0.005f);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint after = 0, projectionAfter = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionAfter);
    EXPECT_EQ(after, depth);
    EXPECT_EQ(projectionAfter, projectionDepth);
    EXPECT_EQ(ship->coinScale, 1.0f);
    EXPECT_EQ(ship->sparkCount, 0.0f);
}
