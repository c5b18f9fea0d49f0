// A frame of the game drawn through the real device (SDL window, Mesa OpenGL
// under Xvfb): the sky behind the level, the rock around the ship, the rain of
// the Zesty tier, the planet of the Psycho tier, and the overlay, with the GL
// state left as found.
#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>

#include <cmath>
#include <map>

#include "default_key_bindings.h"
#include "device.h"
#include "explodingship.h"
#include "fileninja.h"
#include "game.h"
#include "gl_device_test.h"
#include "leveltext.h"
#include "renderer.h"
#include "resourcelist.h"
#include "ship_fixture.h"
#include "soundswitch.h"
#include "utils.h"

namespace {

const int W = 320, H = 240;

::testing::AssertionResult isSky(const std::vector<int>& p) {
    if (p[0] < 30 && p[1] < 30 && p[2] > 200) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << p[0] << ", " << p[1] << ", " << p[2] << ")";
}

::testing::AssertionResult isRock(const std::vector<int>& p) {
    if (p[0] > 100 && p[0] > p[1] && p[1] > p[2] && p[2] < 40) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << p[0] << ", " << p[1] << ", " << p[2] << ")";
}

// Blending that may be left set before the game's 3-D pass: GL's default (as
// in a fresh context), the additive glow of the overlays, one that keeps only
// what is behind.
struct LeftBlending {
    const char* name;
    GLenum src, dst;
    bool set;
};
const LeftBlending LEFT_BLENDINGS[] = {
    {"fresh context", GL_ONE, GL_ZERO, false},
    {"GL's default", GL_ONE, GL_ZERO, true},
    {"additive", GL_SRC_ALPHA, GL_ONE, true},
    {"behind only", GL_ZERO, GL_ONE_MINUS_SRC_ALPHA, true},
};

class GameDrawTest : public vwtest::GLDeviceTest {
protected:
    void SetUp() override {
        GLDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        mountTempDir();
        ASSERT_TRUE(createDirectories("media/textures"));
        ASSERT_TRUE(createDirectories("lev/Named Replays"));
        vwtest::writeFlatBmp("media/textures/poly00.jpg", 255, 128, 0);
        for (const char* sky : {"media/textures/seamlessbackground512.jpg",
                                "media/textures/zestybackground.png", "media/textures/psychobackground.png"})
            vwtest::writeFlatBmp(sky, 0, 0, 255);

        createGlobalResources();
        globalResources()->namedReplaysRoot = "lev/Named Replays";
        globalResources()->unnamedReplaysRoot = "unnamedreplays";
        globalResources()->calcMatrices();
        oldDisable = disableAllSounds;
        disableAllSounds = true;
    }
    void TearDown() override {
        disableAllSounds = oldDisable;
        freeGlobalResources();
        GLDeviceTest::TearDown();
    }

    // Rock everywhere around a 2 x 2 hole of air in which the ship starts.
    void writeLevel(const std::string& path, const std::string& extra = "") {
        QuibLevel level;
        std::string error;
        ASSERT_TRUE(parseLevelText(shiptest::block(-20, -20, 20, 20) + shiptest::block(-1, -1, 1, 1) +
                                       shiptest::object("Start", 0, 0) + extra,
                                   level, error))
            << error;
        ASSERT_TRUE(createDirectories(removeFilename(path)));
        ASSERT_EQ(level.save(path), 0);
    }

    // Runs the countdown out and one more frame of play.
    void play(Game& g, const std::string& path) {
        g.playLevel(path, false);
        ASSERT_EQ(g.level.loadResult, 0);
        for (int i = 0; i < 20 && g.state == STATE_READY_GO; ++i) {
            device->frameLength = 0.25f;
            g.update(0.25f);
        }
        ASSERT_EQ(g.state, STATE_RUNNING);
        device->frameLength = 0.05f;
        g.update(0.05f);
    }

    // The ship dies: an explosion without pieces takes its place, and the
    // attempt is over.
    void dieIn(Game& g) {
        std::vector<Qor::BasicModel> none;
        globalExplodingShip().buildTrimeshes(none, false);
        g.ship->die();
        g.update(0.05f);
        ASSERT_TRUE(g.died);
        ASSERT_EQ(g.state, STATE_FINISHED);
    }

    // The frame as the shell draws it: clear, 3-D pass, 2-D pass.
    void drawFrame(Game& g) {
        glViewport(0, 0, W, H);
        Qor::Renderer* r = device->renderer;
        r->setMatrix(Qor::PROJECTION, globalResources()->projection);
        r->setMatrix(Qor::MODELVIEW, Qor::Matrix4::makeIdentity());
        glClearColor(0, 0, 0, 1);
        r->clearScreen(true, true, false);
        g.draw(true, true);
        r->setMatrix(Qor::PROJECTION, globalResources()->ortho);
        g.drawOrtho(true);
        g.drawTextboxes();
    }

    // The 3-D pass alone, as the browser's preview draws it, over a cleared
    // window with `left` set before it.
    void draw3DAfter(Game& g, const LeftBlending& left) {
        glViewport(0, 0, W, H);
        device->renderer->setMatrix(Qor::PROJECTION, globalResources()->projection);
        device->renderer->setMatrix(Qor::MODELVIEW, Qor::Matrix4::makeIdentity());
        glClearColor(0, 0, 0, 1);
        device->renderer->clearScreen(true, true, false);
        if (left.set) glBlendFunc(left.src, left.dst);
        g.draw(false, false);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // The whole window, RGBA, bottom row first.
    static std::vector<unsigned char> readWindow() {
        std::vector<unsigned char> p((size_t)W * H * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }

    int countRainPixels() {
        const std::vector<unsigned char> p = readWindow();
        int n = 0;
        // Grey-blue streaks blended over the sky raise red and green.
        for (size_t i = 0; i < p.size(); i += 4) n += p[i] > 60 && p[i + 1] > 60 && p[i + 2] > p[i];
        return n;
    }

    bool oldDisable = false;
};

}  // namespace

TEST_F(GameDrawTest, SkyInTheHoleAndRockAroundIt) {
    writeLevel("lev/Noob/hole.quib");
    Game g;
    play(g, "lev/Noob/hole.quib");
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    drawFrame(g);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint after = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
    EXPECT_EQ(after, depth);
    EXPECT_EQ(g.frameStep, 0.0f) << "the 3-D pass clears the frame step";

    // The camera stands 4 units in front of the ship: the hole fills the middle
    // of the view, the rock its edges. The ship's bubble sits at the very centre,
    // so the sky is sampled beside it.
    EXPECT_TRUE(isSky(pixel(W / 2 + 30, H / 2 - 20)));
    EXPECT_TRUE(isSky(pixel(W / 2 - 30, H / 2 + 20)));
    EXPECT_TRUE(isRock(pixel(5, 5)));
    EXPECT_TRUE(isRock(pixel(W - 5, H - 5)));
    EXPECT_EQ(countRainPixels(), 0) << "no rain outside the Zesty tier";

    // Paused, the free camera moves away from the hole: rock fills the middle.
    g.freeCameraPos = Qor::Vector2<float>(5, 5);
    g.state = STATE_PAUSED;
    drawFrame(g);
    EXPECT_TRUE(isRock(pixel(W / 2, H / 2)));
}

TEST_F(GameDrawTest, ZestyRainAndTheExplosionDraw) {
    writeLevel("lev/Zesty/wet.quib");
    Game g;
    play(g, "lev/Zesty/wet.quib");
    ASSERT_TRUE(g.rainOn);
    device->frameLength = 0.02f;
    drawFrame(g);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_GT(countRainPixels(), 20);

    // A death: the explosion is drawn in place of the ship and the camera glides.
    ASSERT_NO_FATAL_FAILURE(dieIn(g));
    g.deathVel = Qor::Vector2<float>(1, 0);
    const Qor::Vector2<float> before = g.deathPos;
    device->frameLength = 0.1f;
    drawFrame(g);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_NEAR(g.deathPos.x, before.x + 0.1f, 1e-5);
    EXPECT_NEAR(g.deathVel.x, 0.9f, 1e-6);
    EXPECT_TRUE(isSky(pixel(W / 2, H / 2)));
}

// A very slow frame at fast playback must not fling the camera: the glide
// stops, and the rain stays around the camera.
TEST_F(GameDrawTest, DeathGlideStaysNearAtLongFramesAndFastPlayback) {
    writeLevel("lev/Zesty/slow.quib");
    Game g;
    play(g, "lev/Zesty/slow.quib");
    ASSERT_NO_FATAL_FAILURE(dieIn(g));
    g.speed = 6;
    g.deathVel = Qor::Vector2<float>(1, 0);
    const Qor::Vector2<float> start = g.deathPos;
    device->frameLength = 0.4f;  // 2.5 frames a second
    for (int i = 0; i < 60; ++i) {
        drawFrame(g);
        ASSERT_LT(std::fabs(g.deathPos.x - start.x), 10) << "frame " << i;
    }
    EXPECT_NEAR(g.deathPos.x, start.x + 2.4f, 1e-4);  // one frame's glide, then rest
    EXPECT_EQ(g.deathVel.x, 0);
    device->frameLength = 0.02f;
    drawFrame(g);
    EXPECT_GT(countRainPixels(), 20);
}

// After a win the rain keeps falling around the camera, which stays on the ship;
// a stale death position elsewhere must not carry the rain away.
TEST_F(GameDrawTest, RainStaysAroundTheCameraAfterAWin) {
    writeLevel("lev/Zesty/exit.quib", shiptest::object("Exit", 0, 0));
    Game g;
    play(g, "lev/Zesty/exit.quib");
    ASSERT_TRUE(g.won);
    ASSERT_EQ(g.state, STATE_FINISHED);
    g.deathPos = Qor::Vector2<float>(50, 50);
    device->frameLength = 0.02f;
    drawFrame(g);
    EXPECT_GT(countRainPixels(), 20);
}

namespace {

// A 16 x 16 planet: an opaque red middle of 8 x 8 texels inside a ring of 4
// texels that are fully transparent (and black, as a picture's empty corners
// are stored).
std::vector<unsigned char> planetPixels() {
    std::vector<unsigned char> px(16 * 16 * 4, 0);
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x) {
            unsigned char* p = &px[(size_t)(y * 16 + x) * 4];
            p[0] = 255;
            p[3] = 255;
        }
    return px;
}

::testing::AssertionResult isPlanet(const std::vector<int>& p) {
    if (p[0] > 200 && p[1] < 30 && p[2] < 30) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << p[0] << ", " << p[1] << ", " << p[2] << ")";
}

}  // namespace

// The planet's picture is a round body in a square whose corners are transparent:
// they must show the sky whatever blending the drawing before the sky left
// set (nothing, in a fresh context such as the browser's first preview).
TEST_F(GameDrawTest, PsychoPlanetCornersShowTheSky) {
    Qor::SmartPtr<Qor::Texture> planet = textureOf("media/textures/planet.png", 16, 16, 4, planetPixels());
    writeLevel("lev/Psycho/far.quib");
    Game g;
    ASSERT_EQ(g.planetTexture.get(), planet.get());
    play(g, "lev/Psycho/far.quib");
    g.resetProps(1);  // the background ship starts far off, out of this view
    // The sky and the planet alone: no rock, ship or props in front of it.
    g.features.active = true;
    for (int& s : g.features.switches) s = 0;
    g.features.switches[3] = 1;
    // Paused over the planet's middle, drawn 20 units away so that all of it is seen.
    g.state = STATE_PAUSED;
    g.freeCameraPos = Qor::Vector2<float>(-5, -4);
    g.freeCameraZoom = -6;
    const float planetEyeZ = -4 + g.freeCameraZoom - 10;
    // Where a point of the planet's square, in texture coordinates, lands on the window.
    auto at = [&](float u, float v) {
        GLdouble model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, proj[16];
        const Qor::Matrix4 p = globalResources()->projection.transpose();
        for (int i = 0; i < 16; ++i) proj[i] = p.m[i];
        const GLint view[4] = {0, 0, W, H};
        GLdouble wx, wy, wz;
        gluProject(-11 + 12 * u - g.freeCameraPos.x, -10 + 12 * v - g.freeCameraPos.y, planetEyeZ, model,
                   proj, view, &wx, &wy, &wz);
        return std::vector<int>{(int)wx, (int)wy};
    };
    const std::vector<int> corners[] = {at(0.08f, 0.08f), at(0.92f, 0.08f), at(0.08f, 0.92f),
                                        at(0.92f, 0.92f)};
    for (const std::vector<int>& c : corners) ASSERT_TRUE(c[0] > 0 && c[0] < W && c[1] > 0 && c[1] < H);
    const std::vector<int> middle = at(0.5f, 0.5f);

    for (const LeftBlending& left : LEFT_BLENDINGS) {
        SCOPED_TRACE(left.name);
        draw3DAfter(g, left);
        for (const std::vector<int>& c : corners)
            EXPECT_TRUE(isSky(pixel(c[0], c[1]))) << "corner at " << c[0] << ", " << c[1];
        EXPECT_TRUE(isPlanet(pixel(middle[0], middle[1])));
    }
}

namespace {

// The colour that most of the changed pixels share: where one streak alone
// covers a pixel, which is far more often than where streaks cross.
std::vector<int> commonRainColour(const std::vector<unsigned char>& frame, int& changed) {
    std::map<std::vector<int>, int> seen;
    changed = 0;
    for (size_t i = 0; i < frame.size(); i += 4) {
        const std::vector<int> c{frame[i], frame[i + 1], frame[i + 2]};
        if (c[0] < 10 && c[1] < 10 && c[2] > 245) continue;  // the sky alone
        ++changed;
        ++seen[c];
    }
    std::vector<int> best{-1, -1, -1};
    int most = 0;
    for (const auto& s : seen)
        if (s.second > most) {
            most = s.second;
            best = s.first;
        }
    return best;
}

}  // namespace

// The rain is a translucent grey-blue over the sky whatever blending was left
// set before the frame: after a death only the explosion is drawn before it,
// and that sets none.
TEST_F(GameDrawTest, RainIsTranslucentAfterADeathWhateverBlendingWasLeft) {
    writeLevel("lev/Zesty/drops.quib");
    Game g;
    play(g, "lev/Zesty/drops.quib");
    ASSERT_NO_FATAL_FAILURE(dieIn(g));
    // The sky, the explosion and the rain: no rock or props behind the streaks.
    g.features.active = true;
    for (int& s : g.features.switches) s = 0;
    g.features.switches[1] = g.features.switches[3] = g.features.switches[6] = 1;
    g.deathVel = Qor::Vector2<float>(0, 0);

    // Streak colour (0.6, 0.6, 0.75) at 0.7 over the blue sky, once an attempt is over.
    const float a = 0.7f;
    const int expected[3] = {(int)std::lround(a * 0.6f * 255), (int)std::lround(a * 0.6f * 255),
                             (int)std::lround((1 - a) * 255 + a * 0.75f * 255)};
    device->frameLength = 0.02f;
    for (const LeftBlending& left : LEFT_BLENDINGS) {
        SCOPED_TRACE(left.name);
        draw3DAfter(g, left);

        int changed = 0;
        const std::vector<int> c = commonRainColour(readWindow(), changed);
        EXPECT_GT(changed, 20);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(c[k], expected[k], 4)
                << "channel " << k << " of (" << c[0] << ", " << c[1] << ", " << c[2] << ")";
    }
}
