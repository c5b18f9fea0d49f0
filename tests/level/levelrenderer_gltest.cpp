// Draws a small level through the real device (SDL window, Mesa OpenGL under
// Xvfb): a textured rock with lit walls around a hole, and one object model.
#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "basicmodel.h"
#include "device.h"
#include "fileninja.h"
#include "frustum.h"
#include "gl_device_test.h"
#include "level_test_util.h"
#include "levelmodels.h"
#include "levelrenderer.h"
#include "not_our_leaks.h"
#include "proppatch.h"
#include "renderer.h"
#include "texturepatch.h"
#include "utils.h"

namespace {

void put32(std::string& s, uint32_t v) { s.append((const char*)&v, 4); }
void putFloat(std::string& s, float v) { s.append((const char*)&v, 4); }

// A flat, untextured, blue square model 0.3 units wide, facing +z.
std::string blueSquareModel() {
    std::string s = "QMDL";
    put32(s, 1);
    put32(s, 1);            // one material
    put32(s, 0xFFFF0000u);  // R 0, G 0, B 255, A 255
    put32(s, 0);            // no texture
    put32(s, 4);
    const float corners[4][2] = {{-0.15f, -0.15f}, {0.15f, -0.15f}, {0.15f, 0.15f}, {-0.15f, 0.15f}};
    for (const auto& c : corners) {
        for (float v : {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, c[0], c[1], 0.02f}) putFloat(s, v);
    }
    put32(s, 1);  // one face list
    put32(s, 0);
    put32(s, 2);
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) put32(s, i);
    return s;
}

class LevelDrawTest : public vwtest::GLDeviceTest {
protected:
    void SetUp() override {
        GLDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        mountTempDir();
        ASSERT_TRUE(createDirectories("media/textures"));
        ASSERT_TRUE(createDirectories("media/models"));
        // Texture 0: plain orange.
        vwtest::writeFlatBmp("media/textures/poly00.jpg", 255, 128, 0);
        ASSERT_TRUE(writeFile(path("media/models/coin.qmdl"), blueSquareModel()));
    }

    void TearDown() override {
        setLevelModels(nullptr);
        GLDeviceTest::TearDown();
    }

    // Looks at the level from the front and above, as a tilted game camera would.
    Qor::Frustum setCamera() {
        glViewport(0, 0, 320, 240);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45, 320.0 / 240.0, 0.1, 150);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(0, -7, 7, 0, 0, 0, 0, 1, 0);
        Qor::Frustum f;
        f.createFromClipMatrix(device->renderer->getMatrix(Qor::MODELVIEW_PROJECTION));
        return f;
    }

    // RGB of the pixel where a level point lands on screen.
    std::vector<int> pixelAt(float x, float y, float z) {
        GLdouble mv[16], pr[16];
        GLint vp[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, mv);
        glGetDoublev(GL_PROJECTION_MATRIX, pr);
        glGetIntegerv(GL_VIEWPORT, vp);
        GLdouble wx, wy, wz;
        gluProject(x, y, z, mv, pr, vp, &wx, &wy, &wz);
        unsigned char p[4] = {0, 0, 0, 0};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels((int)wx, (int)wy, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }
};

::testing::AssertionResult inRange(const std::vector<int>& got, int r0, int r1, int g0, int g1, int b0,
                                   int b1) {
    if (got[0] >= r0 && got[0] <= r1 && got[1] >= g0 && got[1] <= g1 && got[2] >= b0 && got[2] <= b1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got[0] << ", " << got[1] << ", " << got[2] << ")";
}

}  // namespace

TEST_F(LevelDrawTest, TexturedFrontLitWallsHoleAndObjectModel) {
    QuibLevel level = leveltest::loadText(leveltest::square(0, 0, 3, true, 1, 0) +
                                          leveltest::square(0, 0, 1.2f, true, 1, 0) +
                                          "object Coin 0 0\nobject Start 0.8 0.3\n");
    {
        Qor::BasicModel coin;
        coin.load("media/models/coin.qmdl");
        ASSERT_EQ(coin.vertices.size(), 4u);
        coin.sendToCard();
        Qor::BasicModel start;  // the Start is not drawn in the game's view
        start.load("media/models/coin.qmdl");
        start.sendToCard();
        LevelModels models;
        models.coin = &coin;
        models.start = &start;
        setLevelModels(&models);

        LevelRenderer renderer;
        renderer.setLevel(&level);
        Qor::Frustum frustum = setCamera();
        glClearColor(0, 0, 0, 1);
        device->renderer->clearScreen(true, true, false);
        glEnable(GL_LIGHT0);
        glEnable(GL_COLOR_MATERIAL);
        renderer.draw(&frustum);

        // Rock front: the orange texture under the front colour 0.7.
        EXPECT_TRUE(inRange(pixelAt(0, 2.2f, 0.1f), 160, 195, 75, 105, 0, 25));
        EXPECT_TRUE(inRange(pixelAt(-2, -2, 0.1f), 160, 195, 75, 105, 0, 25));
        // The rock's near wall faces away from the light (3, 1, 1): the darkest
        // grey, 0.25, on the same texture.
        EXPECT_TRUE(inRange(pixelAt(0, -3, -0.05f), 50, 80, 22, 42, 0, 20));
        // The hole's right wall faces -x into the hole, also dark; its left
        // wall faces +x, lit at 0.8 * 3 / sqrt(11).
        EXPECT_TRUE(inRange(pixelAt(-1.2f, 0.5f, -0.05f), 165, 200, 80, 105, 0, 25));
        // Air in the hole: the background.
        EXPECT_TRUE(inRange(pixelAt(0.8f, 0.3f, 0), 0, 20, 0, 20, 0, 20));
        // The coin's model, lit blue.
        EXPECT_TRUE(inRange(pixelAt(0, 0, 0.02f), 0, 40, 0, 40, 150, 255));

        // Editor style: outlines in red (attachable) and every object, Start included.
        device->renderer->clearScreen(true, true, false);
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        renderer.drawEditorStyle(&frustum);
        EXPECT_TRUE(inRange(pixelAt(0.8f, 0.3f, 0.02f), 0, 60, 0, 60, 150, 255));
        setLevelModels(nullptr);
    }
}

// The exit's light is dark while a coin remains and blinks red once the last
// coin is gone.
TEST_F(LevelDrawTest, ExitLightBlinksOnlyWithoutCoins) {
    Qor::BasicModel blinker;
    blinker.load("media/models/coin.qmdl");
    blinker.sendToCard();
    LevelModels models;
    models.exitBlinkers = &blinker;
    setLevelModels(&models);
    setCamera();
    glDisable(GL_LIGHTING);
    auto centre = [&](float phase, bool coinsRemain) {
        device->renderer->clearScreen(true, true, false);
        LevelRenderer::drawObjectModel(1, phase, coinsRemain);
        return pixelAt(0, 0, 0.02f);
    };
    // Phase 0.3: 2 * fmod(0.3, 0.5) = 0.6 > 0.5, the lit half of the blink.
    EXPECT_TRUE(inRange(centre(0.3f, false), 200, 255, 30, 70, 30, 70));
    EXPECT_TRUE(inRange(centre(0.3f, true), 0, 10, 0, 10, 0, 10));
    EXPECT_TRUE(inRange(centre(0.1f, false), 0, 10, 0, 10, 0, 10));
    // The Extender Beam's arcs are drawn even before its model exists, and the
    // mega health's plasma layers draw with their model.
    FastLightning::setNumRandVars(100);
    device->renderer->clearScreen(true, true, false);
    LevelRenderer::drawObjectModel(10, 0.7f, false);
    int lit = 0;
    std::vector<unsigned char> pixels(320 * 240 * 4);
    glReadPixels(0, 0, 320, 240, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] > 200 && pixels[i + 2] > 200;
    EXPECT_GT(lit, 5);
    models.megaHealthPlasma = &blinker;
    LevelRenderer::drawObjectModel(5, 0.7f, false);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    FastLightning::randVars.clear();
    // An object without a model is a white wire square.
    device->renderer->clearScreen(true, true, false);
    LevelRenderer::drawObjectModel(6, 0, false);
    EXPECT_TRUE(inRange(pixelAt(0, 0, 0), 0, 10, 0, 10, 0, 10));  // only the outline
    setLevelModels(nullptr);
}

// The bolt runs along x for its full length, its sideways wriggle grows with
// the square root of the length, and it ends at the height of its end point.
// Read back through GL feedback, which reports each vertex as it lands on screen.
TEST_F(LevelDrawTest, LightningIsScaledByLengthAndRootLength) {
    std::vector<FastLightning::RandVar> saved = FastLightning::randVars;
    FastLightning::randVars.assign(4, FastLightning::RandVar{1.0f, 0.5f});
    FastLightning bolt;
    bolt.setSubdivs(3);
    bolt.updateDrawCache();
    FastLightning::randVars = saved;

    glViewport(0, 0, 320, 240);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-10, 10, -10, 10, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    GLfloat buffer[256];
    glFeedbackBuffer(256, GL_3D, buffer);
    int count = 0;
    {
        // Mesa's software driver keeps what it sets up to draw in feedback
        // mode until the process ends, in functions without exported names.
        vwtest::NotOurLeaks mesaFeedback;
        glRenderMode(GL_FEEDBACK);
        bolt.draw(Qor::Vector3(0, 0, 0), Qor::Vector3(4, 0, 1));
        count = glRenderMode(GL_RENDER);
    }
    // Eight line segments: a token, then two vertices of x, y, depth each.
    ASSERT_EQ(count, 8 * 7);
    auto vertex = [&](int k) {  // k-th point of the strip
        int token = k < 8 ? k * 7 : 7 * 7;
        int offset = k < 8 ? 1 : 4;
        return Qor::Vector3(buffer[token + offset], buffer[token + offset + 1], buffer[token + offset + 2]);
    };
    // Window x = (x / 10 + 1) * 160; y = (y / 10 + 1) * 120; depth = (1 - z / 10) / 2.
    Qor::Vector3 first = vertex(0), middle = vertex(4), last = vertex(8);
    EXPECT_NEAR(first.x, 160, 0.01);
    EXPECT_NEAR(last.x, 224, 0.01);  // x = 4
    EXPECT_NEAR(last.y, 120, 0.01);
    EXPECT_NEAR(last.z, 0.45, 1e-4);                          // z = 1 at the end
    EXPECT_NEAR(middle.x, (0.55f * 4 / 10 + 1) * 160, 0.01);  // x = (0.5 + 0.05) * 4
    EXPECT_NEAR(middle.y, (0.05f * 2 / 10 + 1) * 120, 0.01);  // y = 0.05 * sqrt(4)
    EXPECT_NEAR(middle.z, (1 - (0.05f + 0.25f) * 2 / 10) / 2, 1e-4);
}

// Scenery tiles: the texture tile repeats around the camera, and a prop tile
// draws its props' models where the frustum can see them.
TEST_F(LevelDrawTest, SceneryPatchesDrawAroundTheCamera) {
    glViewport(0, 0, 320, 240);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-5, 5, -5, 5, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    Qor::Frustum frustum;
    frustum.createFromClipMatrix(device->renderer->getMatrix(Qor::MODELVIEW_PROJECTION));
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);

    device->renderer->clearScreen(true, true, false);
    {
        // A camera far from the origin: the grid jumps there by whole tiles.
        glTranslatef(-41.3f, 17.2f, 0);
        Qor::Frustum away;
        away.createFromClipMatrix(device->renderer->getMatrix(Qor::MODELVIEW_PROJECTION));
        TexturePatch backdrop(Qor::Vector2<float>(4, 4), -1,
                              device->renderer->getTexture("media/textures/poly00.jpg"));
        glEnable(GL_TEXTURE_2D);
        backdrop.draw(Qor::Vector2<float>(41.3f, -17.2f), away);
        glDisable(GL_TEXTURE_2D);
        glLoadIdentity();
        EXPECT_EQ(backdrop.offset, Qor::Vector2<float>(40, -16));
        // The camera is off-centre, yet the grid covers the whole view.
        for (auto xy : {std::make_pair(160, 120), std::make_pair(2, 2), std::make_pair(317, 237)}) {
            unsigned char p[4];
            glReadPixels(xy.first, xy.second, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
            EXPECT_TRUE(inRange({p[0], p[1], p[2]}, 245, 255, 118, 138, 0, 10)) << xy.first;
        }
    }

    std::vector<Qor::BasicModel> props(1);
    props[0].load("media/models/coin.qmdl");
    props[0].sendToCard();
    LevelModels models;
    models.props = &props;
    setLevelModels(&models);
    PropPatch patch(Qor::Vector3(4, 4, 0), 0, 1);
    patch.props[0].pos = Qor::Vector3(0, 0, 0);
    patch.props[0].model = 0;
    device->renderer->clearScreen(true, true, false);
    patch.draw(Qor::Vector2<float>(0, 0), frustum);
    unsigned char p[4];
    glReadPixels(160, 120, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    EXPECT_TRUE(inRange({p[0], p[1], p[2]}, 0, 10, 0, 10, 245, 255));
    // The neighbouring tile's copy of the prop, four units to the right.
    glReadPixels(160 + 128, 120, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    EXPECT_TRUE(inRange({p[0], p[1], p[2]}, 0, 10, 0, 10, 245, 255));
    // Between the two: nothing.
    glReadPixels(160 + 64, 120, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    EXPECT_TRUE(inRange({p[0], p[1], p[2]}, 0, 10, 0, 10, 0, 10));
    setLevelModels(nullptr);
}
