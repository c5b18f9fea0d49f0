// Drawing particles on a real (software) OpenGL context: colour and opacity
// from the curves, the quad of each draw mode, and the state left behind.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "gl_test.h"
#include "particlesystem.h"

using namespace Qor;

namespace {

class ParticleDraw : public vwtest::GLTest {
protected:
    void SetUp() override {
        vwtest::GLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-4, 4, -3, 3, -10, 10);  // 40 pixels per unit
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
    }
    // One live particle at the origin, life 1, colour factors (1, 0.5, 0).
    Particle& one(ParticleSystem& s) {
        Particle& p = *s.createParticle();
        p.position = Vector3(0, 0, 0);
        p.velocity = Vector3(0, 0, 0);
        p.color = Vector3(1, 0.5f, 0);
        p.life = 1.0f;
        p.delay = 0;
        return p;
    }
    std::vector<uint8_t> drawn(ParticleSystem& s) {
        glClear(GL_COLOR_BUFFER_BIT);
        s.draw();
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        return pixel(160, 120);
    }
};

TEST_F(ParticleDraw, ColourComesFromTheCurvesTimesTheParticle) {
    ParticleSystem s;
    Particle& p = one(s);
    std::vector<uint8_t> c = drawn(s);
    EXPECT_EQ(c[0], 255);
    EXPECT_NEAR(c[1], 128, 1);
    EXPECT_EQ(c[2], 0);
    // Half a unit outside the half size of 1 nothing is drawn.
    EXPECT_EQ(pixel(160 + 60, 120)[0], 0);
    EXPECT_EQ(pixel(160 + 30, 120)[0], 255);

    // With a quarter second left the particle is half transparent.
    p.life = 0.25f;
    c = drawn(s);
    EXPECT_NEAR(c[0], 128, 2);

    // The drawing leaves blending off, depth writes on and the colour white.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_TRUE(depthWrites);
    float colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 1.0f);
    EXPECT_EQ(colour[3], 1.0f);
}

TEST_F(ParticleDraw, TurnedModesDrawEvenAtRestAndOtherModesNothing) {
    ParticleSystem s;
    one(s);
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        s.drawMode = mode;
        EXPECT_EQ(drawn(s)[0], 255);
        // A turned quad of half size 1 has half side sqrt(0.5): about 28 pixels.
        EXPECT_EQ(pixel(160 + 24, 120)[0], 255);
        EXPECT_EQ(pixel(160 + 34, 120)[0], 0);
    }
    s.drawMode = 3;
    EXPECT_EQ(drawn(s)[0], 0);
}

TEST_F(ParticleDraw, DeadParticlesAreNotDrawn) {
    ParticleSystem s;
    one(s).life = 0.0f;
    EXPECT_EQ(drawn(s)[0], 0);
}

}  // namespace
