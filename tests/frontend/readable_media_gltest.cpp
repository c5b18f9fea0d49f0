// Screens drawn with the pictures the build generates (the staging folder is
// mounted), on Mesa under Xvfb: the text on them must keep a WCAG contrast
// ratio of at least 4.5:1 against the pixels behind it and stay inside its
// artwork. Fonts are the fixture font without a glyph page, so each glyph is a
// solid box of exactly the text's colour.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "device.h"
#include "fileninja.h"
#include "fronta_fixture.h"
#include "gl_device_test.h"
#include "levelendmenu.h"
#include "matrix4.h"
#include "resourcelist.h"

namespace {

double linear(int c) {
    const double s = c / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}
double luminance(const unsigned char* p) {
    return 0.2126 * linear(p[0]) + 0.7152 * linear(p[1]) + 0.0722 * linear(p[2]);
}
double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// Where text of one colour sits on a picture, and the worst contrast against
// the picture's pixels on the same rows.
struct Reading {
    int inkPixels = 0;
    int inkOutside = 0;  // ink outside the artwork's inner rectangle
    double worst = 1e9;
};

class ReadableMediaGL : public vwtest::GLDeviceTest {
protected:
    ReadableMediaGL() {
        width_ = 640;
        height_ = 480;
    }
    void SetUp() override {
        GLDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        mountTempDir();
        if (HasFatalFailure()) return;
        ASSERT_EQ(device->fileNinja->addSearchPath(std::string(VW_MEDIA_STAGE) + "/", "_directory"), 0);
        createGlobalResources();
        ResourceList* res = globalResources();
        res->unnamedReplaysRoot = "unnamedreplays";
        res->basicFont = fronta::fixtureFont(1);
        res->allcapsFont = fronta::fixtureFont(1);
        res->allcapsSmallFont = fronta::fixtureFont(1);
    }
    void TearDown() override {
        if (globalResources()) freeGlobalResources();  // fonts and textures go before the renderer
        GLDeviceTest::TearDown();
    }

    // The 2-D pass over a scene of one grey level standing in for the game.
    void scene(float grey) {
        r->setMatrix(Qor::PROJECTION, Qor::Matrix4::makeOrtho(0, device->fakeWidth, 0, device->fakeHeight, -100, 100));
        r->setMatrix(Qor::MODELVIEW, Qor::Matrix4::makeIdentity());
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glClearColor(grey, grey, grey, 1);
        r->clearScreen(true, true, false);
    }
    std::vector<unsigned char> readBack() const {
        std::vector<unsigned char> px((size_t)width_ * height_ * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return px;
    }
    // Ink is every pixel `isInk` accepts on the rows y0..y1 (virtual units).
    // The ground is the rest of the artwork's inner rectangle x0..x1 on rows
    // that carry ink, keeping `margin` pixels clear of the ink for its shadow.
    Reading read(float x0, float y0, float x1, float y1, bool (*isInk)(const unsigned char*)) const {
        const std::vector<unsigned char> px = readBack();
        auto wx = [&](float x) { return (int)std::lround(x * width_ / device->fakeWidth); };
        auto wy = [&](float y) { return (int)std::lround(y * height_ / (device->fakeHeight + 1)); };
        const int X0 = wx(x0), X1 = wx(x1), Y0 = wy(y0), Y1 = wy(y1);
        const int margin = 4;
        auto at = [&](int x, int y) { return &px[((size_t)y * width_ + x) * 4]; };
        std::vector<char> ink((size_t)width_ * height_, 0);
        Reading out;
        double inkLum = 0;
        for (int y = Y0; y <= Y1; ++y)
            for (int x = 0; x < width_; ++x)
                if (isInk(at(x, y))) {
                    ink[(size_t)y * width_ + x] = 1;
                    ++out.inkPixels;
                    if (x < X0 || x > X1) ++out.inkOutside;
                    inkLum = std::max(inkLum, luminance(at(x, y)));
                }
        for (int y = Y0 + margin; y <= Y1 - margin; ++y) {
            bool rowHasInk = false;
            for (int x = X0; x <= X1 && !rowHasInk; ++x) rowHasInk = ink[(size_t)y * width_ + x];
            if (!rowHasInk) continue;
            for (int x = X0; x <= X1; ++x) {
                bool nearInk = false;
                for (int dy = -margin; dy <= margin && !nearInk; ++dy)
                    for (int dx = -margin; dx <= margin && !nearInk; ++dx) {
                        const int xx = x + dx, yy = y + dy;
                        nearInk = xx >= 0 && xx < width_ && ink[(size_t)yy * width_ + xx];
                    }
                if (!nearInk) out.worst = std::min(out.worst, contrast(inkLum, luminance(at(x, y))));
            }
        }
        return out;
    }
};

// The level-end menu's rows: dark blue, dimmed when not selected.
bool blueInk(const unsigned char* p) { return p[2] >= 120 && p[0] < 40 && p[1] < 40; }

}  // namespace

TEST_F(ReadableMediaGL, LevelEndMenuRowsReadOnTheirBoxOverAnyScene) {
    for (float grey : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE("scene grey " + std::to_string(grey));
        scene(grey);
        LevelEndMenu m;
        m.startLevelSelectWinMenu("intro", 5000, false, "");
        m.fade = 1;
        m.skipTitleAnimation = true;
        m.draw();
        // The box spans 200 units either side of the centre; its rim is 12 units.
        const float cx = device->fakeWidth / 2;
        const float h = LevelEndMenu::boxHeight(m.menu.getHeight(), 20, false);
        const Reading rows = read(cx - 188, 280 - h / 2 + 6, cx + 188, 280 + h / 2 - 6, blueInk);
        EXPECT_GT(rows.inkPixels, 200) << "the blue rows were drawn";
        EXPECT_EQ(rows.inkOutside, 0) << "the rows stay inside the box";
        EXPECT_GE(rows.worst, 4.5) << "WCAG contrast of the rows against the box";
    }
}
