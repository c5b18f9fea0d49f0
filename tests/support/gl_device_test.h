#pragma once
// The real device made by createDevice (SDL window, Mesa OpenGL under Xvfb, audio
// on the dummy driver) inside this test's temporary folder, which is the current
// directory while the test runs (the renderer may write config.ini there).
// Header only, for test programs that link the renderer: vw_testsupport itself
// does not. A fixture that derives from it returns from its own SetUp when
// IsSkipped() or HasFatalFailure(), and releases what it made from the renderer
// (textures, fonts, models) before calling TearDown, since the renderer goes
// with the device.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "device.h"
#include "fileninja.h"
#include "gl_test.h"
#include "globalconfig.h"
#include "image.h"
#include "rendereropengl.h"
#include "smartptr.h"
#include "temp_dir_test.h"

namespace vwtest {

class GLDeviceTest : public InTempDirTest {
protected:
    // Window size and mode; a fixture sets them in its constructor.
    int width_ = 320;
    int height_ = 240;
    bool fullscreen_ = false;

    Qor::SmartPtr<Qor::Device> device;
    Qor::RendererOpenGL* r = nullptr;  // the device's renderer

    void SetUp() override {
        InTempDirTest::SetUp();
        if (HasFatalFailure()) return;
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no X server (run under xvfb-run)";
        pinSoftwareGLDriver();
        setenv("SDL_VIDEODRIVER", "x11", 0);  // no silent fallback to a text-mode driver
        g_config = Qor::INIParse();
        g_config.defaultInt("Sound", "frequency", 44100);
        g_config.defaultInt("Video", "vsync", 0);
        configure();
        device = Qor::createDevice(width_, height_, fullscreen_);
        ASSERT_TRUE(device);
        r = device->rendererGL;
    }

    // Settings of g_config for the start-up, over the defaults above.
    virtual void configure() {}

    void TearDown() override {
        r = nullptr;
        device = nullptr;
        Qor::g_device = nullptr;
        InTempDirTest::TearDown();
    }

    // Mounts the test's folder in the device's file system, as the program mounts
    // its data folders (the folder's name has a dot, so the kind is given).
    void mountTempDir() { ASSERT_EQ(device->fileNinja->addSearchPath(tempDir() + "/", "_directory"), 0); }

    // The whole back buffer as RGBA rows, the bottom row first.
    std::vector<unsigned char> readFrame() const {
        std::vector<unsigned char> px((size_t)width_ * height_ * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return px;
    }

    // A texture without mip-maps, in the renderer's cache under `name`, of
    // w x h pixels of 3 (RGB) or 4 (RGBA) bytes each, bottom row first.
    Qor::SmartPtr<Qor::Texture> textureOf(const std::string& name, int w, int h, int bytesPerPixel,
                                          const std::vector<unsigned char>& bytes) {
        const Uint32 alpha = bytesPerPixel == 4 ? 0xFF000000 : 0;
        SDL_Surface* s =
            SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, bytesPerPixel * 8, 0xFF, 0xFF00, 0xFF0000, alpha);
        for (int y = 0; y < h; ++y)
            std::memcpy((unsigned char*)s->pixels + y * s->pitch, &bytes[(size_t)y * w * bytesPerPixel],
                        (size_t)w * bytesPerPixel);
        Qor::Image image;
        image.surface = s;
        r->useMipMaps = false;
        Qor::SmartPtr<Qor::Texture> t = r->createTexture(&image, name);
        r->useMipMaps = true;
        SDL_FreeSurface(s);
        return t;
    }

    // RGBA of one pixel of the back buffer, y from the bottom.
    static std::vector<int> pixel(int x, int y) {
        unsigned char p[4] = {0, 0, 0, 0};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return {p[0], p[1], p[2], p[3]};
    }
};

// Colour components within `tolerance` of the expected RGB.
inline ::testing::AssertionResult near(const std::vector<int>& got, int r, int g, int b, int tolerance = 4) {
    if (std::abs(got[0] - r) <= tolerance && std::abs(got[1] - g) <= tolerance &&
        std::abs(got[2] - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got[0] << ", " << got[1] << ", " << got[2]
                                         << "), expected (" << r << ", " << g << ", " << b << ")";
}

// An 8 x 8 picture of one colour. The image loader knows a bitmap by its
// content, so it may stand under a ".jpg" or ".png" name (not ".tga", a format
// without a signature).
inline void writeFlatBmp(const std::string& path, Uint8 r, Uint8 g, Uint8 b) {
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 8, 24, 0xFF, 0xFF00, 0xFF0000, 0);
    ASSERT_NE(s, nullptr);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, r, g, b));
    const int saved = SDL_SaveBMP(s, path.c_str());
    SDL_FreeSurface(s);
    ASSERT_EQ(saved, 0) << path;
}

}  // namespace vwtest
