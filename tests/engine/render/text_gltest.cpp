// Text on the real renderer with a font made by tools/fontgen: shadowed text,
// colour codes switching colour mid-string, centring; and the screenshot writer.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "bitmapfont.h"
#include "draw2d.h"
#include "file_size_limit.h"
#include "gl_device_fixture.h"

using namespace Qor;
using vwtest::near;

namespace {

// Fixture for tests that draw text and then judge the window by the kinds of colour found in it.
// Glyph shapes are never compared, so the font may change in detail as long as its letters stay
// large enough for the pixel floors in the tests.
class TextGL : public vwtest::DeviceGLTest {
protected:
    struct Counts {
        int red = 0, blue = 0, white = 0, other = 0;
    };
    // Classifies the lit pixels of a window region.
    Counts count(int x0, int y0, int x1, int y1) {
        // Both ranges are half open, so neighbouring regions share no pixel. y grows upward, as in
        // the drawing calls.
        Counts c;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                std::vector<int> p = pixel(x, y);
                // Drops the black background and also a text shadow on it: 0.05 grey at 0.2
                // opacity adds only about 3 to each channel, far below a sum of 120.
                if (p[0] + p[1] + p[2] < 120) continue;
                // Pure colours need a strong channel and two weak ones. A dim (100, 30, 30) passes
                // the sum test with 160 but lands in other.
                if (p[0] > 120 && p[1] < 60 && p[2] < 60)
                    ++c.red;
                else if (p[2] > 120 && p[0] < 60 && p[1] < 60)
                    ++c.blue;
                else if (p[0] > 120 && p[1] > 120 && p[2] > 120)
                    ++c.white;
                else
                    ++c.other;
            }
        return c;
    }
    static std::vector<float> currentColour() {
        float c[4];
        // GL writes four floats here, so the array must hold all of them.
        glGetFloatv(GL_CURRENT_COLOR, c);
        return std::vector<float>(c, c + 4);
    }
};

}  // namespace

TEST_F(TextGL, ColourCodesSwitchTheColourMidStringAndTheColourComesBack) {
    BitmapFont font(r, "testfont.fnt", 2.0f);
    ASSERT_TRUE(font.texture);
    // Each code colours the letters after it, up to the next code.
    std::string text =
        BitmapFont::colorString(Vector3(1, 0, 0)) + "HH" + BitmapFont::colorString(Vector3(0, 0, 1)) + "HH";
    glColor4f(1, 1, 1, 1);
    renderShadowFontColored(&font, text, Vector2<float>(2, -2), Vector3(10, 100, 0));
    EXPECT_EQ(currentColour(), (std::vector<float>{1, 1, 1, 1}));

    int h = (int)font.advance('H');
    // The line box above the baseline position 100, with 4 pixels to spare at either end.
    int top = 100 + (int)font.charset.lineHeight + 4;
    // The first two letters reach from 10 to 10 + 2 * h and the next two to 10 + 4 * h, which
    // holds only if the codes themselves take no width.
    Counts first = count(10, 96, 10 + 2 * h, top);
    Counts second = count(10 + 2 * h, 96, 10 + 4 * h, top);
    EXPECT_GT(first.red, 40);
    EXPECT_EQ(first.blue, 0);
    EXPECT_GT(second.blue, 40);
    EXPECT_EQ(second.red, 0);
    EXPECT_EQ(first.white + second.white, 0) << "no text is drawn in the colour found before the first code";
}

TEST_F(TextGL, ALoneCodeDrawsNothingAndASecondCodeInARowIsText) {
    BitmapFont font(r, "testfont.fnt", 2.0f);
    // Unlike white, this colour shows a reset to a default, and its parts are exact in binary, so
    // they can be compared with ==.
    glColor4f(0.5f, 0.5f, 0.5f, 0.75f);
    font.renderColored(BitmapFont::colorString(Vector3(1, 0, 0)), Vector3(10, 100, 0));
    EXPECT_EQ(currentColour(), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.75f}));
    Counts none = count(0, 80, 320, 160);
    EXPECT_EQ(none.red + none.blue + none.white + none.other, 0);

    // The window is not cleared between the two calls. The count below still belongs to the second
    // call alone, because the first was just shown to draw nothing.
    glColor4f(1, 1, 1, 1);
    font.renderColored(BitmapFont::colorString(Vector3(1, 0, 0)) + BitmapFont::colorString(Vector3(0, 0, 1)),
                       Vector3(10, 100, 0));
    Counts shown = count(0, 80, 320, 160);
    EXPECT_GT(shown.red, 40) << "the second code is drawn as text in the first code's colour";
    EXPECT_EQ(shown.blue, 0);
}

TEST_F(TextGL, ShadowIsDrawnUnderTheTextAndTheColourIsKept) {
    BitmapFont font(r, "testfont.fnt", 2.0f);
    // A dark shadow would not show on black, so the frame is made white. The clear colour has to
    // be set before the clear that uses it.
    glClearColor(1, 1, 1, 1);
    r->clearScreen(true, false, false);
    glColor4f(1, 1, 0, 0.5f);
    renderShadowFont(&font, "HHHH", Vector2<float>(4, -4), Vector3(10, 100, 0));
    std::vector<float> c = currentColour();
    EXPECT_FLOAT_EQ(c[0], 1);
    EXPECT_FLOAT_EQ(c[1], 1);
    EXPECT_FLOAT_EQ(c[2], 0);
    EXPECT_FLOAT_EQ(c[3], 0.5f);

    // Text: yellow at half opacity over white; shadow: 0.05 grey at 0.2 opacity.
    int text = 0, shadow = 0;
    for (int y = 90; y < 150; ++y)
        for (int x = 10; x < 10 + 4 * (int)font.advance('H') + 6; ++x) {
            std::vector<int> p = pixel(x, y);
            // Over white, the text keeps red and green at 255 and halves blue to about 128.
            if (p[0] > 240 && p[1] > 240 && p[2] < 200) ++text;
            // The shadow gives 0.8 x 255 + 0.2 x 13, about 207, in every channel. Where text
            // covers shadow, red is about 231 and blue about 103, which counts as neither.
            if (p[0] < 225 && p[0] > 190 && std::abs(p[0] - p[2]) < 6) ++shadow;
        }
    EXPECT_GT(text, 40);
    EXPECT_GT(shadow, 20);
}

TEST_F(TextGL, CentredTextIsCentredOnItsPositionAfterScaling) {
    BitmapFont font(r, "testfont.fnt", 1.0f);
    glColor4f(1, 1, 1, 1);
    // The factor 2 comes with the call, not with the font. Centring by the unscaled width would
    // start the text at 160 - advance / 2 and end it at 160 + 1.5 x advance.
    renderCenteredShadowFont(&font, "HHHH", Vector2<float>(0, 0), Vector3(160, 100, 0), 2.0f);
    // The extremes start the wrong way round, so the first lit pixel replaces both; maxX stays -1
    // if nothing is lit.
    int minX = 1000, maxX = -1;
    for (int y = 95; y < 150; ++y)
        for (int x = 0; x < 320; ++x)
            if (lit(x, y)) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    float halfWidth = font.advance("HHHH");  // 0.5 x advance x scale 2
    ASSERT_GE(maxX, 0);
    // The tolerance allows for the blank margins inside the advance of the outer letters.
    EXPECT_NEAR(minX, 160 - halfWidth, 6);
    EXPECT_NEAR(maxX, 160 + halfWidth, 6);
    EXPECT_NEAR((minX + maxX) / 2.0, 160, 4);
}

TEST_F(TextGL, EmptyStringDrawsNothingAndLeavesTexturingOn) {
    BitmapFont font(r, "testfont.fnt", 1.0f);
    font.render("", Vector3(5, 5, 0));
    // Nothing is queued for an empty string, yet the texturing and blending state is the same as
    // after real text.
    EXPECT_TRUE(font.buffer.empty());
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(count(0, 0, 40, 40).white, 0);
}

TEST_F(TextGL, ScreenshotIsAnUprightBmpOfTheFrame) {
    // Drawn with alpha 0: the picture must show the colours, not the frame
    // buffer's alpha.
    glColor4f(1, 0, 0, 0);
    drawRectangle(Vector2<float>(0, 120), Vector2<float>(160, 240));  // top-left quarter
    std::string shot = path("shot.bmp");
    ASSERT_TRUE(glBufferToBMP(shot));
    SDL_Surface* s = SDL_LoadBMP(shot.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 320);
    EXPECT_EQ(s->h, 240);
    auto rgb = [&](int x, int y) {
        Uint32 v = 0;
        // Copied bytewise because a 3-byte pixel need not be aligned for a Uint32; v starts at 0
        // so that the unused byte is defined.
        std::memcpy(&v, (Uint8*)s->pixels + y * s->pitch + x * s->format->BytesPerPixel,
                    s->format->BytesPerPixel);
        Uint8 r, g, b;
        SDL_GetRGB(v, s->format, &r, &g, &b);
        return std::vector<int>{r, g, b, 0};
    };
    // GL's first row is the bottom one and SDL's is the top one. A picture saved without turning
    // it over would have its red at (10, 230).
    EXPECT_TRUE(near(rgb(10, 10), 255, 0, 0)) << "top-left, first row of the file's picture";
    EXPECT_TRUE(near(rgb(300, 230), 0, 0, 0));
    EXPECT_TRUE(near(rgb(300, 10), 0, 0, 0));
    SDL_FreeSurface(s);
}

TEST_F(TextGL, ScreenshotIntoAMissingFolderFailsAndWritesNothing) {
    EXPECT_FALSE(glBufferToBMP(path("no such folder/shot.bmp")));
    EXPECT_FALSE(fileExists(path("no such folder/shot.bmp")));

    // A failed save (here a full disk, which fails for root too) keeps the old
    // picture.
    ASSERT_TRUE(writeFile(path("old.bmp"), "old"));
    {
        // The headers of a BMP alone take 54 bytes, so the save must fail. The limit ends with
        // this block, before the old file is read again.
        vwtest::FileSizeLimit full(16);
        // Without a working limit the save would succeed and the test would prove nothing.
        ASSERT_TRUE(full.active());
        EXPECT_FALSE(glBufferToBMP(path("old.bmp")));
    }
    EXPECT_EQ(readFile(path("old.bmp")), "old");
}
