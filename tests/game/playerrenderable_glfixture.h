#pragma once
// A real window (SDL, Mesa OpenGL under Xvfb) with the device, the resource list
// and a file system over a fresh folder that holds the ship's textures as flat
// colours, so the drawn ship, beam and gauge can be told apart by colour.
#include <GL/gl.h>
#include <SDL.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "device.h"
#include "draw2d.h"
#include "fastlightning.h"
#include "fileninja.h"
#include "gl_device_test.h"
#include "objectsoundsink.h"
#include "playerrenderable.h"
#include "renderer.h"
#include "resourcelist.h"
#include "ship_fixture.h"
#include "soundswitch.h"
#include "utils.h"

namespace shipdraw {

using Rgb = std::array<int, 3>;

// An uncompressed 24-bit TGA (the format has no magic, so a bitmap under a
// ".tga" name would not load).
inline void writeFlatTga(const std::string& path, Uint8 r, Uint8 g, Uint8 b) {
    unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 24, 0};
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(header, 1, sizeof header, f);
    for (int i = 0; i < 64; ++i) {
        const unsigned char bgr[3] = {b, g, r};
        fwrite(bgr, 1, 3, f);
    }
    ASSERT_EQ(fclose(f), 0);
}

class ShipGLTest : public vwtest::GLDeviceTest {
protected:
    static constexpr int W = 640, H = 480;

    std::unique_ptr<PlayerRenderable> ship;
    shiptest::SoundRecorder sounds;
    std::vector<FastLightning::RandVar> savedRandVars;
    bool oldDisable = false;
    bool ready = false;

    ShipGLTest() {
        width_ = W;
        height_ = H;
    }

    void SetUp() override {
        GLDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        mountTempDir();
        ASSERT_TRUE(createDirectories("media/textures"));
        writeFlatTga("media/textures/ship shield.tga", 255, 255, 255);
        writeFlatTga("media/textures/thrusterParticle.tga", 255, 255, 255);
        vwtest::writeFlatBmp("media/textures/spark.png", 255, 255, 255);
        vwtest::writeFlatBmp("media/textures/healthbar.png", 255, 0, 0);
        vwtest::writeFlatBmp("media/textures/health1.png", 0, 255, 0);
        vwtest::writeFlatBmp("media/textures/health2.png", 0, 0, 255);

        createGlobalResources();
        globalResources()->calcMatrices();
        oldDisable = disableAllSounds;
        disableAllSounds = true;
        setObjectSoundSink(&sounds);
        // Without shared random values every bolt is a straight line, so the
        // beam lands on known pixels.
        savedRandVars = FastLightning::randVars;
        FastLightning::randVars.clear();
        PlayerRenderable::prev_input_grapple = true;

        ship.reset(new PlayerRenderable());
        ship->resetRendering();
        ship->ship.setPos(Qor::Vector2<float>(0, 0));
        ready = true;
    }
    void TearDown() override {
        ship.reset();
        if (ready) {
            FastLightning::randVars = savedRandVars;
            setObjectSoundSink(nullptr);
            disableAllSounds = oldDisable;
        }
        freeGlobalResources();
        GLDeviceTest::TearDown();
    }

    // Black screen, the game's camera 4 units in front of the point c.
    void camera(const Qor::Vector2<float>& c) {
        glViewport(0, 0, W, H);
        Qor::Renderer* r = device->renderer;
        r->setMatrix(Qor::PROJECTION, globalResources()->projection);
        r->setMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Qor::Vector3(-c.x, -c.y, -4)));
        glClearColor(0, 0, 0, 1);
        r->clearScreen(true, true, false);
    }

    // The virtual screen of the 2-D pass over a black screen.
    void overlay() {
        glViewport(0, 0, W, H);
        Qor::Renderer* r = device->renderer;
        r->setMatrix(Qor::PROJECTION, globalResources()->ortho);
        r->setMatrix(Qor::MODELVIEW, Qor::Matrix4::makeIdentity());
        glClearColor(0, 0, 0, 1);
        r->clearScreen(true, true, false);
        glDisable(GL_DEPTH_TEST);
    }

    static Rgb pixel(int x, int y) {
        unsigned char p[4] = {0, 0, 0, 0};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }
    // The window pixel under a level point, through the current matrices.
    static Rgb levelPixel(float x, float y) {
        const Qor::Vector2<float> w = pointToWindow(Qor::Vector3(x, y, 0));
        return pixel(static_cast<int>(w.x), static_cast<int>(w.y));
    }
    // The window pixel under a point of the virtual screen.
    Rgb screenPixel(float x, float y) const {
        return pixel(static_cast<int>(x / device->fakeWidth * W),
                     static_cast<int>(y / device->fakeHeight * H));
    }
    // Pixels of the window area that are not black.
    static int litPixels(int x0, int y0, int x1, int y1) {
        std::vector<unsigned char> p(static_cast<size_t>(x1 - x0) * (y1 - y0) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x0, y0, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        int n = 0;
        for (size_t i = 0; i < p.size(); i += 4) n += p[i] + p[i + 1] + p[i + 2] > 24;
        return n;
    }
};

inline ::testing::AssertionResult near(const Rgb& got, const Rgb& want, int tolerance = 6) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[i] - want[i]) > tolerance)
            return ::testing::AssertionFailure()
                   << "got (" << got[0] << ", " << got[1] << ", " << got[2] << "), want (" << want[0] << ", "
                   << want[1] << ", " << want[2] << ")";
    return ::testing::AssertionSuccess();
}

}  // namespace shipdraw
