// The real renderer on Mesa under Xvfb: textured quads, rectangles, circles and
// lines drawn through drawPrimitives and read back from the frame buffer; the
// matrix stacks and viewports.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "alphagrid.h"
#include "draw2d.h"
#include "gl_device_fixture.h"
#include "textureopengl.h"

using namespace Qor;
using vwtest::near;

namespace {

// Draws with the real OpenGL renderer into a 320 x 240 window and judges the result by reading
// pixels, textures and GL state back. The fixture supplies the renderer, the device and the pixel
// helpers, and pixel coordinates count from the lower-left corner as GL does. A test sets the
// colour, texture or matrices first, draws, and then reads the frame buffer. GL state persists
// between calls, so tests switch texturing and blending off again before they go on.
class DrawGL : public vwtest::DeviceGLTest {};

// 2 x 2: bottom row red, green; top row blue, white.
const std::vector<unsigned char> QUAD_RGBA = {255, 0, 0,   255, 0,   255, 0,   255,
                                              0,   0, 255, 255, 255, 255, 255, 255};

}  // namespace

TEST_F(DrawGL, TexturedQuadShowsEachTexelWhereItBelongs) {
    SmartPtr<Texture> t = textureFromBytes("quad", 4, 2, 2, QUAD_RGBA, false);
    glEnable(GL_TEXTURE_2D);
    t->bind();
    drawRectangle(Vector2<float>(0, 0), Vector2<float>(200, 200));
    glDisable(GL_TEXTURE_2D);
    // Two texels over 200 pixels put the texel centres near 50 and 150, where filtering mixes in
    // next to nothing of the neighbours.
    EXPECT_TRUE(near(pixel(50, 50), 255, 0, 0));
    EXPECT_TRUE(near(pixel(150, 50), 0, 255, 0));
    EXPECT_TRUE(near(pixel(50, 150), 0, 0, 255));
    EXPECT_TRUE(near(pixel(150, 150), 255, 255, 255));
    EXPECT_TRUE(near(pixel(250, 50), 0, 0, 0)) << "nothing outside the quad";
}

TEST_F(DrawGL, TextureIsModulatedByTheCurrentColourAndSpriteCellsPickTheirTexels) {
    SmartPtr<Texture> t = textureFromBytes("quad", 4, 2, 2, QUAD_RGBA, false);
    glEnable(GL_TEXTURE_2D);
    t->bind();
    // The upper-right texel is white, so the pixel shows the current colour itself: 0.5 * 255
    // rounds to 128 in red, and the other channels stay at 255.
    glColor4f(0.5f, 1, 1, 1);
    // Only the upper-right texel, stretched over the whole rectangle.
    drawRectangle(Vector2<float>(0, 0), Vector2<float>(100, 100), Vector2<float>(0.75f, 0.75f),
                  Vector2<float>(0.75f, 0.75f));
    glDisable(GL_TEXTURE_2D);
    EXPECT_TRUE(near(pixel(20, 80), 128, 255, 255));
}

TEST_F(DrawGL, MissingTextureFileDrawsUntextured) {
    SmartPtr<Texture> t = r->getTexture("media/textures/missing.png");
    // A failed load still yields a texture object, with GL name 0. GL draws as if texturing were
    // off when the bound texture has no image, so the plain yellow comes through.
    EXPECT_EQ(static_cast<TextureOpenGL*>(t.get())->glId, 0u);
    glEnable(GL_TEXTURE_2D);
    t->bind();
    glColor3f(1, 1, 0);
    drawRectangle(Vector2<float>(0, 0), Vector2<float>(100, 100));
    glDisable(GL_TEXTURE_2D);
    EXPECT_TRUE(near(pixel(50, 50), 255, 255, 0));
}

TEST_F(DrawGL, FileTextureIsUploadedInItsOwnFormat) {
    SmartPtr<Texture> rgba = r->getTexture("image_rgba_3x3.png");
    SmartPtr<Texture> grey = r->getTextureNoMipMaps("image_grey.png");
    auto* a = static_cast<TextureOpenGL*>(rgba.get());
    auto* g = static_cast<TextureOpenGL*>(grey.get());
    EXPECT_NE(a->glId, 0u);
    EXPECT_EQ(a->format, GL_RGBA);
    EXPECT_TRUE(a->mipmapped);
    EXPECT_EQ(g->format, GL_LUMINANCE);
    EXPECT_FALSE(g->mipmapped);
    // Without mip-maps the 2 x 1 picture becomes a 2 x 1 texture; a 300 x 200 one
    // would become 512 x 256.
    SDL_Surface* s = makeSurface(3, 300, 200, std::vector<unsigned char>(300 * 200 * 3, 90));
    Image image;
    image.surface = s;
    // The switch belongs to the renderer and affects textures created while it is off, so it is
    // turned back on right after this one.
    r->useMipMaps = false;
    SmartPtr<Texture> big = r->createTexture(&image, "big");
    r->useMipMaps = true;
    SDL_FreeSurface(s);
    glBindTexture(GL_TEXTURE_2D, static_cast<TextureOpenGL*>(big.get())->glId);
    // The size is asked of GL, not of the texture object, to see what was really allocated: each
    // side goes up to the next power of two, 300 to 512 and 200 to 256.
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 256);
}

// A power-of-two picture reaches the card as it is; with mip-maps each level
// holds the 2 x 2 averages of the one above.
TEST_F(DrawGL, PowerOfTwoTexturesKeepTheirTexelsAndGetAveragedMipMaps) {
    // 4 x 2, RGB: left half black and white columns, right half grey 100.
    std::vector<unsigned char> bytes;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            // Every row reads 0, 200, 100, 100. The left 2 x 2 block averages (0 + 200 + 0 + 200)
            // / 4 = 100, a value found in none of its texels, so picking a texel instead of
            // averaging would show.
            const unsigned char v = x < 2 ? (x == 0 ? 0 : 200) : 100;
            bytes.insert(bytes.end(), {v, v, v});
        }
    for (bool mip : {false, true}) {
        SCOPED_TRACE(mip ? "mip-mapped" : "single level");
        SmartPtr<Texture> t = textureFromBytes(mip ? "pot mip" : "pot", 3, 4, 2, bytes, mip);
        EXPECT_EQ(readTexture(static_cast<TextureOpenGL*>(t.get())), bytes);
        if (!mip) continue;
        // Below 4 x 2 come a level of 2 x 1 and one of 1 x 1, at three bytes a texel.
        std::vector<unsigned char> level1(2 * 3), level2(3);
        // With GL's default alignment of 4, rows of three-byte texels may be padded. An alignment
        // of 1 packs them tightly, as the vectors expect, and the default is restored afterwards.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 1, GL_RGB, GL_UNSIGNED_BYTE, level1.data());
        glGetTexImage(GL_TEXTURE_2D, 2, GL_RGB, GL_UNSIGNED_BYTE, level2.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        EXPECT_NEAR(level1[0], 100, 1);
        // Index 3 is the red byte of the second texel, which averages four greys of 100.
        EXPECT_NEAR(level1[3], 100, 1);
        EXPECT_NEAR(level2[0], 100, 1);
    }
}

TEST_F(DrawGL, FilledRectangleFullScreenRectangleWireRectangleAndLine) {
    glColor3f(0, 1, 0);
    drawRectangle(Vector2<float>(10, 10), Vector2<float>(60, 40));
    EXPECT_TRUE(near(pixel(30, 20), 0, 255, 0));
    EXPECT_TRUE(near(pixel(70, 20), 0, 0, 0));
    EXPECT_TRUE(near(pixel(30, 45), 0, 0, 0));

    glColor3f(1, 1, 1);
    // Half coordinates run through pixel centres, so rounding does not decide which row or column
    // a one-pixel line lights.
    drawWireRectangle(Vector2<float>(100.5f, 100.5f), Vector2<float>(200.5f, 150.5f));
    EXPECT_TRUE(litNear(100, 125));
    EXPECT_TRUE(litNear(200, 125));
    EXPECT_TRUE(litNear(150, 100));
    EXPECT_TRUE(litNear(150, 150));
    EXPECT_FALSE(lit(150, 125)) << "only the outline";

    drawLine(Vector2<float>(0, 200.5f), Vector2<float>(320, 200.5f));
    EXPECT_TRUE(litNear(5, 200));
    EXPECT_TRUE(litNear(310, 200));
    EXPECT_FALSE(lit(160, 210));

    // In virtual-screen units the full-screen rectangle covers every pixel.
    r->setMatrix(PROJECTION, Matrix4::makeOrtho(0, device->fakeWidth, 0, device->fakeHeight, -1, 1));
    glColor3f(0, 0, 1);
    drawFullScreenRectangle();
    for (auto xy :
         {std::make_pair(0, 0), std::make_pair(319, 239), std::make_pair(0, 239), std::make_pair(319, 0)})
        EXPECT_TRUE(near(pixel(xy.first, xy.second), 0, 0, 255)) << xy.first << "," << xy.second;
}

TEST_F(DrawGL, CircleIsAnOutlineAroundTheOrigin) {
    // The circle is drawn around the origin, so the model-view matrix moves it to the middle of
    // the window. The four points that follow lie 50 pixels above, right, below and left of (160,
    // 120).
    r->multMatrix(MODELVIEW, Matrix4::makeTranslation(Vector3(160, 120, 0)));
    r->drawXYCircle(50);
    EXPECT_TRUE(litNear(160, 170));
    EXPECT_TRUE(litNear(210, 120));
    EXPECT_TRUE(litNear(160, 70));
    EXPECT_TRUE(litNear(110, 120));
    EXPECT_TRUE(litNear(195, 155)) << "on the diagonal, 50 / sqrt(2) out";
    EXPECT_FALSE(lit(160, 120));
    // This point is about 28 pixels from the centre, well inside the radius, so a filled disc
    // would fail here.
    EXPECT_FALSE(lit(180, 140));
}

TEST_F(DrawGL, IndicesOfOneTwoAndFourBytesDrawTheSameRectangle) {
    VertexBasic v[4];
    v[0].position = Vector3(0, 0, 0);
    v[1].position = Vector3(0, 50, 0);
    v[2].position = Vector3(50, 50, 0);
    v[3].position = Vector3(50, 0, 0);
    uint8_t i8[6] = {0, 2, 1, 2, 0, 3};
    uint16_t i16[6] = {0, 2, 1, 2, 0, 3};
    uint32_t i32[6] = {0, 2, 1, 2, 0, 3};
    glColor3f(1, 0, 0);
    // The same call takes all three index arrays, and the index size follows from the pointer's
    // type.
    r->drawPrimitives(TRIANGLES, v, i8, 6);
    EXPECT_TRUE(near(pixel(25, 25), 255, 0, 0));
    // Without clearing, the red left by the previous draw would let the next check pass even if
    // nothing was drawn.
    r->clearScreen(true, true, false);
    r->drawPrimitives(TRIANGLES, v, i16, 6);
    EXPECT_TRUE(near(pixel(25, 25), 255, 0, 0));
    r->clearScreen(true, true, false);
    r->drawPrimitives(TRIANGLES, v, i32, 6);
    EXPECT_TRUE(near(pixel(25, 25), 255, 0, 0));
    r->clearScreen(true, true, false);
    VertexBasic strip[4] = {v[0], v[1], v[3], v[2]};  // a strip takes its quad's corners pairwise
    r->drawPrimitives(QUAD_STRIP, strip, 4);
    EXPECT_TRUE(near(pixel(25, 25), 255, 0, 0));
    // An array left enabled would make a later draw read through a pointer to vertices that may be
    // gone, such as the local ones here.
    for (GLenum a : {GL_VERTEX_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY})
        EXPECT_FALSE(glIsEnabled(a)) << "arrays are switched off after each draw";
}

TEST_F(DrawGL, MatrixCallsUseTheirStackAndLeaveTheMatrixModeAlone) {
    // An unrelated matrix mode is chosen on purpose, so that a renderer call that changes the mode
    // without restoring it is noticed at the end.
    glMatrixMode(GL_TEXTURE);
    Matrix4 t = Matrix4::makeTranslation(Vector3(1, 2, 3));
    Matrix4 s = Matrix4::makeScale(Vector3(2, 2, 2));
    r->setMatrix(MODELVIEW, t);
    r->setMatrix(PROJECTION, s);
    r->pushMatrix(MODELVIEW);
    r->multMatrix(MODELVIEW, s);
    Matrix4 m = r->getMatrix(MODELVIEW);
    // The new matrix is multiplied on the right, giving t * s: the translation stays 1 while the
    // scale becomes 2. The other order would have doubled the translation to 2.
    EXPECT_FLOAT_EQ(m.m[3], 1);
    EXPECT_FLOAT_EQ(m.m[0], 2);
    r->popMatrix(MODELVIEW);
    m = r->getMatrix(MODELVIEW);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m.m[i], t.m[i]) << i;
    Matrix4 mvp = r->getMatrix(MODELVIEW_PROJECTION);
    // Projection times model-view, so a point is translated first and scaled after.
    Matrix4 expected = s * t;
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(mvp.m[i], expected.m[i]) << i;
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_TEXTURE);
    glMatrixMode(GL_MODELVIEW);
}

TEST_F(DrawGL, ViewportsAndPointToWindow) {
    r->setViewPort(Vector2<float>(10.4f, 20.6f), Vector2<float>(100.5f, 50.2f));
    Vector2<float> p, s;
    r->getViewPort(p, s);
    // Fractions go to the nearest whole pixel, and the half in 100.5 goes up to 101.
    EXPECT_EQ(p, Vector2<float>(10, 21));
    EXPECT_EQ(s, Vector2<float>(101, 50));

    r->setViewPortAsRatio(Vector2<float>(0.5f, 0), Vector2<float>(0.5f, 1));
    r->getViewPort(p, s);
    // Ratios are taken of the 320 x 240 window, so this is its right half.
    EXPECT_EQ(p, Vector2<float>(160, 0));
    EXPECT_EQ(s, Vector2<float>(160, 240));
    r->setMatrix(PROJECTION, Matrix4::makeOrtho(-1, 1, -1, 1, -1, 1));
    Vector2<float> w = pointToWindow(Vector3(0, 0, 0));
    // The origin lies in the middle of the projection and so in the middle of the viewport: 160 +
    // 160 / 2 = 240 across and 240 / 2 = 120 up. The result is in window coordinates, not relative
    // to the viewport.
    EXPECT_FLOAT_EQ(w.x, 240);
    EXPECT_FLOAT_EQ(w.y, 120);

    r->pushViewPort();
    r->setViewPortFullWindow();
    r->getViewPort(p, s);
    EXPECT_EQ(s, Vector2<float>(320, 240));
    EXPECT_NEAR(r->getPixelWidth(1), 400.0 / 1278.6, 1e-3);
    r->popViewPort();
    r->getViewPort(p, s);
    EXPECT_EQ(p, Vector2<float>(160, 0));
}

TEST_F(DrawGL, FixedStateAfterStartUp) {
    EXPECT_EQ(r->width, 320);
    EXPECT_EQ(r->height, 240);
    GLint func = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    // With GL_LEQUAL, something drawn later at the same depth still shows, which GL's own default,
    // GL_LESS, would reject.
    EXPECT_EQ(func, GL_LEQUAL);
    EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
    EXPECT_NEAR(device->fakeWidth, 1023, 1e-3);
}

TEST_F(DrawGL, BlendedLayerLeavingOutClearCellsShowsWhatTheWholeRectangleShows) {
    // 64 x 64, clear but for a translucent orange ring and one opaque texel at the
    // edge of a cell; 8 x 8 cells.
    const int n = 64;
    std::vector<unsigned char> rgba((size_t)n * n * 4, 0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int d2 = (x - 30) * (x - 30) + (y - 34) * (y - 34);
            unsigned char* p = &rgba[((size_t)y * n + x) * 4];
            // The ring lies between radii 10 and about 17 around (30, 34). The lone texel at (56,
            // 8) is the first in its cell both ways, so filtering can carry it into neighbouring
            // cells that are themselves clear.
            if ((d2 > 100 && d2 < 300) || (x == 56 && y == 8)) {
                p[0] = 250;
                p[1] = (unsigned char)(4 * x);
                p[2] = (unsigned char)(4 * y);
                // The ring's x runs from 13 to 47, which gives alphas from 86 to 154, all
                // translucent; only the lone texel at x = 56 is opaque.
                p[3] = x == 56 ? 255 : (unsigned char)(60 + 2 * x);
            }
        }
    SmartPtr<Texture> layer = textureFromBytes("layer", 4, n, n, rgba, false);
    SmartPtr<Texture> under = textureFromBytes("under", 4, 2, 2, QUAD_RGBA, false);
    SDL_Surface* s = makeSurface(4, n, n, rgba);
    const AlphaGrid grid = AlphaGrid::of(s, 8);
    SDL_FreeSurface(s);
    // An empty grid is what the reference frame uses, so with one here both frames would be drawn
    // alike and the comparison would prove nothing.
    ASSERT_FALSE(grid.empty());

    // Not 1:1, and not on whole pixels, so every piece filters and rounds.
    const Vector2<float> lo(3.3f, 5.7f), hi(203.1f, 157.9f);
    // Draws the backdrop and the blended layer, with or without the grid, and returns the pixels.
    // The opaque backdrop covers the whole area read back, so nothing of an earlier frame remains
    // and no clearing is needed.
    auto frame = [&](bool skipClear) {
        ortho2D();
        glEnable(GL_TEXTURE_2D);
        under->bind();
        drawRectangle(Vector2<float>(0, 0), Vector2<float>(210, 165));
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        layer->bind();
        layer->alphaGrid = skipClear ? grid : AlphaGrid();
        drawBlendedLayer(layer.get(), lo, hi);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        std::vector<unsigned char> px((size_t)210 * 165 * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 210, 165, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    };
    // The frame with the grid comes second, so it is the one still in the frame buffer for the
    // last pixel check.
    const std::vector<unsigned char> whole = frame(false), pieces = frame(true);
    int worst = 0;
    for (size_t i = 0; i < whole.size(); ++i)
        worst = std::max(worst, std::abs((int)whole[i] - (int)pieces[i]));
    EXPECT_LE(worst, 1) << "a channel differs by more than rounding";
    // Pixel (52, 40) falls on layer texel (15, 14), in a cell the ring does not reach, and near
    // the centre of the backdrop's red texel. This catches the case where both frames agree but
    // are both wrong.
    EXPECT_TRUE(near(pixel(52, 40), 255, 0, 0)) << "a clear cell leaves the picture under it";
}
