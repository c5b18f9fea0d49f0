// The power-up column draws in a real GL context and leaves the state it found.
#include <GL/gl.h>

#include "gl_test.h"
#include "powerupman.h"
#include "resourcelist.h"

namespace {

// Draws the power-up column and a single overlay object in a live GL context, inside a fixture
// that creates the global resources after the base set-up and frees them before the base
// tear-down.
class PowerupDrawTest : public vwtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        createGlobalResources();
        globalResources()->orthoToPerspective = Qor::Matrix4::makeIdentity();
    }
    void TearDown() override {
        freeGlobalResources();
        GLTest::TearDown();
    }
};

}  // namespace

TEST_F(PowerupDrawTest, ColumnRestoresLightsDepthAndMatrices) {
    PowerupMan man;
    man.addPowerup(PowerupMan::THRUSTER);
    man.addPowerup(PowerupMan::SHIELD);
    man.addPowerup(PowerupMan::MAGNIFYING_GLASS);
    man.update(0.3f, false);
    // Set after the update, because a step of 0.3 s would take it to -0.4 and past the removal
    // delay, leaving no closing slot to draw.
    man.powerups.front().timeLeft = -0.1f;  // one closing its slot

    // One light on and one off, so a draw that changes either without putting it back is noticed.
    glEnable(GL_LIGHT1);
    glDisable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
    GLint depthBefore = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);

    man.draw3D();

    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint depthAfter = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    EXPECT_EQ(depthAfter, depthBefore);
}

TEST_F(PowerupDrawTest, OverlayObjectWithoutResourcesDrawsNothing) {
    // TearDown frees the resources again, so a second free has to be harmless.
    freeGlobalResources();
    drawOverlayObject(2, Qor::Vector2<float>(100, 100), 0.05f, 0, "3");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
