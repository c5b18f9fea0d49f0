// Decoding and conversion of pictures: the four layouts, forced sizes, the
// bottom-up row order, 8-bit pictures with coloured or grey palettes, and the
// failures (no file, undecodable bytes).
#include "image.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "memoryreadfile.h"

using namespace Qor;

namespace {

std::string fixture(const std::string& name) {
    std::ifstream f(std::string(VW_TEST_DATA_DIR) + "/data/" + name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Loads bytes through a memory stream, as a data-package entry would arrive.
struct Loaded {
    Image image;
    bool ok = false;
    Loaded(const std::string& bytes, const std::string& ext, int bpp) {
        MemoryReadFile file(bytes.data(), (int)bytes.size());
        ok = image.loadFromFile(&file, ext, bpp);
    }
    ~Loaded() {
        if (image.surface) SDL_FreeSurface(image.surface);
    }
    // Bytes of pixel (x, y), y counted from the first stored row.
    std::vector<int> at(int x, int y) const {
        SDL_Surface* s = image.surface;
        const unsigned char* p =
            (const unsigned char*)s->pixels + y * s->pitch + x * s->format->BytesPerPixel;
        return std::vector<int>(p, p + s->format->BytesPerPixel);
    }
};

std::string saveBmp(SDL_Surface* s) {
    std::vector<char> buf(4096);
    SDL_RWops* rw = SDL_RWFromMem(buf.data(), (int)buf.size());
    SDL_SaveBMP_RW(s, rw, 0);
    int n = SDL_RWtell(rw);
    SDL_FreeRW(rw);
    return std::string(buf.data(), n);
}

// A 24-bit TGA, rows bottom-up (the format's default origin), pixels B, G, R.
std::string tga(int w, int h, const std::vector<unsigned char>& bgr) {
    std::string t(18, '\0');
    t[2] = 2;  // uncompressed true colour
    t[12] = (char)w;
    t[14] = (char)h;
    t[16] = 24;
    t.append((const char*)bgr.data(), bgr.size());
    return t;
}

}  // namespace

TEST(Image, RgbaPngKeepsAlphaAndIsStoredBottomRowFirst) {
    Loaded l(fixture("image_rgba_3x3.png"), "png", -1);
    ASSERT_TRUE(l.ok);
    ASSERT_NE(l.image.surface, nullptr);
    EXPECT_EQ(l.image.getPixelFormat(), RGBA);
    // The picture's top row (y 0 in the file) is now the last row.
    EXPECT_EQ(l.at(0, 2), (std::vector<int>{1, 2, 100, 200}));
    EXPECT_EQ(l.at(2, 2), (std::vector<int>{21, 2, 102, 202}));
    EXPECT_EQ(l.at(1, 1), (std::vector<int>{11, 12, 102, 201})) << "the middle row stays";
    EXPECT_EQ(l.at(0, 0), (std::vector<int>{1, 22, 102, 200}));
}

TEST(Image, ForcedSizesGiveTheirLayouts) {
    struct Case {
        int bpp;
        PixelFormat format;
    } cases[] = {{4, RGBA}, {3, RGB}, {2, LA}, {1, L}, {7, RGB}};
    for (const Case& c : cases) {
        Loaded l(fixture("image_rgba_3x3.png"), "png", c.bpp);
        ASSERT_TRUE(l.ok && l.image.surface) << c.bpp;
        EXPECT_EQ(l.image.getPixelFormat(), c.format) << c.bpp;
    }
    Loaded rgb(fixture("image_rgba_3x3.png"), "png", 3);
    EXPECT_EQ(rgb.at(0, 2), (std::vector<int>{1, 2, 100})) << "RGB drops the alpha";
    Loaded la(fixture("image_rgba_3x3.png"), "png", 2);
    EXPECT_EQ(la.at(0, 2)[1], 200) << "LA keeps the alpha in its high byte";
}

TEST(Image, ColourPaletteKeepsItsColours) {
    Loaded l(fixture("image_palette_colour.png"), "png", -1);
    ASSERT_TRUE(l.ok && l.image.surface);
    EXPECT_EQ(l.image.getPixelFormat(), RGB);
    EXPECT_EQ(l.at(0, 1), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(l.at(1, 1), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(l.at(0, 0), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(l.at(1, 0), (std::vector<int>{255, 255, 255}));
}

TEST(Image, ColourPaletteWithAColourKeyBecomesRgbaWithTheKeyTransparent) {
    Loaded l(fixture("image_palette_key.png"), "png", -1);
    ASSERT_TRUE(l.ok && l.image.surface);
    EXPECT_EQ(l.image.getPixelFormat(), RGBA);
    EXPECT_EQ(l.at(0, 1)[3], 0) << "the keyed red pixel";
    EXPECT_EQ(l.at(1, 1), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(l.at(0, 0), (std::vector<int>{0, 0, 255, 255}));
}

TEST(Image, GreyPicturesStayOneChannelLuminance) {
    Loaded pal(fixture("image_palette_grey.png"), "png", -1);
    ASSERT_TRUE(pal.ok && pal.image.surface);
    EXPECT_EQ(pal.image.getPixelFormat(), L);
    EXPECT_EQ(pal.at(0, 1)[0], 0);
    EXPECT_EQ(pal.at(1, 1)[0], 85);
    EXPECT_EQ(pal.at(0, 0)[0], 170);
    EXPECT_EQ(pal.at(1, 0)[0], 255);

    Loaded grey(fixture("image_grey.png"), "png", -1);
    ASSERT_TRUE(grey.ok && grey.image.surface);
    EXPECT_EQ(grey.image.getPixelFormat(), L);
    EXPECT_EQ(grey.at(0, 0)[0], 7);
    EXPECT_EQ(grey.at(1, 0)[0], 200);
}

TEST(Image, ForcedSizeWinsOverThePaletteRule) {
    Loaded l(fixture("image_palette_colour.png"), "png", 1);
    ASSERT_TRUE(l.ok && l.image.surface);
    EXPECT_EQ(l.image.getPixelFormat(), L);
}

TEST(Image, OddHeightFlipsAroundTheMiddleRowAndOneRowStaysAsItIs) {
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 3, 3, 24, 0xFF, 0xFF00, 0xFF0000, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            unsigned char* p = (unsigned char*)s->pixels + y * s->pitch + x * 3;
            p[0] = (unsigned char)(y * 10 + x);
            p[1] = p[2] = 0;
        }
    Loaded l(saveBmp(s), "bmp", -1);
    SDL_FreeSurface(s);
    ASSERT_TRUE(l.ok && l.image.surface);
    EXPECT_EQ(l.image.getPixelFormat(), RGB);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(l.at(x, 0)[0], 20 + x);
        EXPECT_EQ(l.at(x, 1)[0], 10 + x);
        EXPECT_EQ(l.at(x, 2)[0], x);
    }

    SDL_Surface* row = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 1, 24, 0xFF, 0xFF00, 0xFF0000, 0);
    for (int x = 0; x < 4; ++x) ((unsigned char*)row->pixels)[x * 3] = (unsigned char)(x + 1);
    Loaded one(saveBmp(row), "bmp", -1);
    SDL_FreeSurface(row);
    ASSERT_TRUE(one.ok && one.image.surface);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(one.at(x, 0)[0], x + 1);
}

TEST(Image, TgaIsDecodedByItsExtensionInAnyCase) {
    // Bottom row blue, top row red; no magic number, so only the type finds it.
    std::string bytes = tga(1, 2, {255, 0, 0, 0, 0, 255});
    for (const char* ext : {"tga", "TGA"}) {
        Loaded l(bytes, ext, -1);
        ASSERT_TRUE(l.ok && l.image.surface) << ext;
        EXPECT_EQ(l.at(0, 0), (std::vector<int>{0, 0, 255})) << "first row is the picture's bottom";
        EXPECT_EQ(l.at(0, 1), (std::vector<int>{255, 0, 0}));
    }
}

TEST(Image, JpegDecodesToRgbRightWayUp) {
    Loaded l(fixture("image_16x16.jpg"), "jpg", -1);
    ASSERT_TRUE(l.ok && l.image.surface);
    EXPECT_EQ(l.image.getPixelFormat(), RGB);
    auto close = [](const std::vector<int>& p, int r, int g, int b) {
        return std::abs(p[0] - r) < 12 && std::abs(p[1] - g) < 12 && std::abs(p[2] - b) < 12;
    };
    EXPECT_TRUE(close(l.at(8, 12), 250, 20, 20)) << "the picture's top half is red";
    EXPECT_TRUE(close(l.at(8, 3), 10, 200, 30)) << "its bottom half green";
}

TEST(Image, EmptyExtensionDetectsTheType) {
    Loaded l(fixture("image_rgba_3x3.png"), "", -1);
    EXPECT_TRUE(l.ok && l.image.surface);
}

TEST(Image, NoFileAndUndecodableBytesFail) {
    Image none;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(none.loadFromFile(nullptr, "png", -1));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(none.surface, nullptr);

    for (std::string bytes :
         {std::string("not a picture at all"), fixture("image_rgba_3x3.png").substr(0, 40), std::string()}) {
        testing::internal::CaptureStdout();
        Loaded l(bytes, "png", -1);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(l.ok);
        EXPECT_EQ(l.image.surface, nullptr);
        EXPECT_EQ(out.rfind("IMG_Load: ", 0), 0u) << out;
    }
}
