// The menus' backdrop drawn in one pass (the overlay mixed in by a second
// texture unit) and the level browser's backdrop around its preview window
// must show what the background and the overlay blended over it show.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "draw2d.h"
#include "gl_device_test.h"
#include "image.h"
#include "matrix4.h"
#include "menubackground.h"
#include "texture.h"

namespace {

class BackdropGL : public vwtest::GLDeviceTest {
protected:
    Qor::SmartPtr<Qor::Texture> background, overlay;

    void SetUp() override {
        GLDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // A busy opaque background and an overlay whose alpha runs from clear
        // through every step to opaque, so that a wrong mix shows anywhere.
        const int n = 64;
        std::vector<unsigned char> rgb((size_t)n * n * 3), rgba((size_t)n * n * 4);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                unsigned char* b = &rgb[((size_t)y * n + x) * 3];
                b[0] = (unsigned char)(x * 4);
                b[1] = (unsigned char)(y * 4);
                b[2] = (unsigned char)((x * 7 + y * 13) & 255);
                unsigned char* o = &rgba[((size_t)y * n + x) * 4];
                o[0] = 250;
                o[1] = (unsigned char)(255 - y * 4);
                o[2] = (unsigned char)(x * 3);
                o[3] = x < 8 ? 0 : x > 56 ? 255 : (unsigned char)((x * 5 + y * 3) & 255);
            }
        background = textureOf("background", n, n, 3, rgb);
        overlay = textureOf("overlay", n, n, 4, rgba);
        r->setMatrix(Qor::PROJECTION,
                     Qor::Matrix4::makeOrtho(0, device->fakeWidth, 0, device->fakeHeight, -100, 100));
        r->setMatrix(Qor::MODELVIEW, Qor::Matrix4::makeIdentity());
        glDisable(GL_DEPTH_TEST);
        // A scroll that puts the background between texels.
        texture_offset = 0.1234f;
    }
    void TearDown() override {
        background = overlay = Qor::SmartPtr<Qor::Texture>();
        GLDeviceTest::TearDown();
    }

    std::vector<unsigned char> frame(const std::function<void()>& draw) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        const float offset = texture_offset;
        draw();
        texture_offset = offset;
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        std::vector<unsigned char> px((size_t)r->width * (size_t)r->height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, (int)r->width, (int)r->height, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        return px;
    }

    // The two layers as they were always drawn: the background, then the
    // overlay blended over it, with `between` drawn in between.
    void twoLayers(const std::function<void()>& between) {
        glEnable(GL_TEXTURE_2D);
        background->bind();
        drawBackground(0);
        between();
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, 1);
        overlay->bind();
        drawBlendedLayer(overlay.get(), Qor::Vector2<float>(0, 0), Qor::Vector2<float>(device->fakeWidth, 767));
    }

    static int worstChannel(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
        int worst = 0;
        for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs((int)a[i] - (int)b[i]));
        return worst;
    }
};

TEST_F(BackdropGL, OnePassShowsTheOverlayBlendedOverTheBackground) {
    const auto nothing = [] {};
    const std::vector<unsigned char> want = frame([&] { twoLayers(nothing); });
    const std::vector<unsigned char> got = frame([&] { drawMenuBackdrop(background, overlay, 0); });
    EXPECT_LE(worstChannel(want, got), 1) << "a channel differs by more than rounding";
}

TEST_F(BackdropGL, AroundAWindowShowsTheLayersWithTheWindowBetweenThem) {
    // A window off every pixel grid the screen's units would give, as the
    // preview's viewport is; what is drawn in it, as the preview is, covers
    // only part of it, so the background shows in the rest.
    const int window[4] = {141, 37, 157, 113};
    const auto preview = [&] {
        glViewport(window[0], window[1], window[2], window[3]);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glColor4f(0.2f, 0.9f, 0.4f, 1);
        drawRectangle(Qor::Vector2<float>(0, 0), Qor::Vector2<float>(device->fakeWidth * 0.6f, device->fakeHeight));
        glColor4f(1, 1, 1, 1);
        glViewport(0, 0, (int)r->width, (int)r->height);
    };
    const std::vector<unsigned char> want = frame([&] { twoLayers(preview); });
    const std::vector<unsigned char> got = frame([&] {
        ASSERT_TRUE(drawMenuBackdropAround(background, overlay, 0, window));
        preview();
        drawOverlayInside(overlay, window);
    });
    EXPECT_LE(worstChannel(want, got), 1) << "a channel differs by more than rounding";
}

}  // namespace
