// Decoding and conversion of pictures: the four layouts, forced sizes, the
// bottom-up row order, 8-bit pictures with coloured or grey palettes, and the
// failures (no file, undecodable bytes).
#include "image.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixture_bytes.h"
#include "memoryreadfile.h"

using namespace Qor;

namespace {

// Loads bytes through a memory stream, as a data-package entry would arrive.
struct Loaded {
    // The whole load runs in the constructor, so a test that wants the printed message has to
    // start capturing stdout before it makes one of these. A bpp of -1 leaves the layout to the
    // picture; other values force one.
    Image image;
    bool ok = false;
    Loaded(const std::string& bytes, const std::string& ext, int bpp) {
        // The stream lasts only for the constructor, while the decoded surface stays in `image`
        // until the destructor frees it.
        MemoryReadFile file(bytes.data(), (int)bytes.size());
        ok = image.loadFromFile(&file, ext, bpp);
    }
    ~Loaded() {
        if (image.surface) SDL_FreeSurface(image.surface);
    }
    // Bytes of pixel (x, y), y counted from the first stored row.
    std::vector<int> at(int x, int y) const {
        // Needs a surface, so tests assert the load first; x and y are not checked. Rows are
        // stepped by pitch because SDL pads them: a 24-bit row of 3 pixels holds 9 bytes but takes
        // 12, so pixel (1, 1) starts at 12 + 3 = 15.
        SDL_Surface* s = image.surface;
        const unsigned char* p =
            (const unsigned char*)s->pixels + y * s->pitch + x * s->format->BytesPerPixel;
        return std::vector<int>(p, p + s->format->BytesPerPixel);
    }
};

// The file must fit the 4096-byte buffer, so this is for tiny pictures only: 3x3 at 24 bits takes
// 54 header bytes plus 3 rows of 12, 90 in all.
std::string saveBmp(SDL_Surface* s) {
    std::vector<char> buf(4096);
    SDL_RWops* rw = SDL_RWFromMem(buf.data(), (int)buf.size());
    // The 0 keeps the stream open after saving, because its position is still needed: it stands at
    // the end of the file and so gives the length.
    SDL_SaveBMP_RW(s, rw, 0);
    int n = SDL_RWtell(rw);
    SDL_FreeRW(rw);
    return std::string(buf.data(), n);
}

// A 24-bit TGA, rows bottom-up (the format's default origin), pixels B, G, R.
std::string tga(int w, int h, const std::vector<unsigned char>& bgr) {
    // The header is 18 bytes, zero wherever nothing is set. Width and height are two bytes each,
    // low byte first, and only the low ones are filled in here, so a side can be 255 at most.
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

// 7 has no layout of its own and is expected to fall back to RGB.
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

TEST(Image, OnlyADecodedSurfaceInTheWantedLayoutIsUsedWithoutConverting) {
    struct Case {
        const char* file;
        int bpp;
        bool asItIs;
    } cases[] = {{"image_rgba_3x3.png", 4, true},           {"image_rgba_3x3.png", 3, false},
                 {"image_rgba_3x3.png", 2, false},          {"image_rgba_3x3.png", 1, false},
                 {"image_palette_colour.png", 3, false},    {"image_palette_colour.png", 1, false}};
    for (const Case& c : cases) {
        const std::string bytes = fixture(c.file);
        // The stream reads straight out of `bytes`, which therefore has to outlive the decoding.
        // IMG_Load_RW closes the stream itself because of its 1.
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), (int)bytes.size());
        SDL_Surface* decoded = IMG_Load_RW(rw, 1);
        ASSERT_NE(decoded, nullptr) << c.file;
        EXPECT_EQ(Image::hasLayout(decoded, c.bpp), c.asItIs) << c.file << " " << c.bpp;
        // A colour key must be applied by converting, never skipped.
        if (c.asItIs) {
            // The same surface passed the check just above, so the colour key alone must turn the
            // answer to false.
            SDL_SetColorKey(decoded, SDL_SRCCOLORKEY, 0);
            EXPECT_FALSE(Image::hasLayout(decoded, c.bpp)) << c.file;
        }
        SDL_FreeSurface(decoded);
    }
}

// Row 1 is the picture's top row, as rows are stored bottom first: red and green above, blue and
// white below.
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
    // Only the alpha of the keyed pixel is pinned down; its colour bytes are left open.
    EXPECT_EQ(l.at(0, 1)[3], 0) << "the keyed red pixel";
    EXPECT_EQ(l.at(1, 1), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(l.at(0, 0), (std::vector<int>{0, 0, 255, 255}));
}

// A picture whose palette holds only greys goes to L where a coloured one goes to RGB. The four
// levels lie 85 apart, so a swapped row or column would show.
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

// With -1 this same file gives RGB, so the L here can only come from the forced size.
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
            // Each pixel carries its own position: row 2, column 1 holds 21. After the flip that
            // value is expected in row 0, while row 1 keeps 10 to 12.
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
    // No pitch is needed here, as there is only row 0.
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
        // Pixels go in as B, G, R and come out as R, G, B: the file's first pixel, 255 0 0, is
        // blue and reads back as 0 0 255.
        EXPECT_EQ(l.at(0, 0), (std::vector<int>{0, 0, 255})) << "first row is the picture's bottom";
        EXPECT_EQ(l.at(0, 1), (std::vector<int>{255, 0, 0}));
    }
}

TEST(Image, JpegDecodesToRgbRightWayUp) {
    Loaded l(fixture("image_16x16.jpg"), "jpg", -1);
    ASSERT_TRUE(l.ok && l.image.surface);
    EXPECT_EQ(l.image.getPixelFormat(), RGB);
    // JPEG is lossy, so each channel may be off by up to 11.
    auto close = [](const std::vector<int>& p, int r, int g, int b) {
        return std::abs(p[0] - r) < 12 && std::abs(p[1] - g) < 12 && std::abs(p[2] - b) < 12;
    };
    // Stored row 12 of 16 is the picture's row 15 - 12 = 3. Both samples lie well inside their
    // halves, away from the edge where the colours blur.
    EXPECT_TRUE(close(l.at(8, 12), 250, 20, 20)) << "the picture's top half is red";
    EXPECT_TRUE(close(l.at(8, 3), 10, 200, 30)) << "its bottom half green";
}

// PNG bytes can be recognised by their signature; a TGA has none and depends on its extension.
TEST(Image, EmptyExtensionDetectsTheType) {
    Loaded l(fixture("image_rgba_3x3.png"), "", -1);
    EXPECT_TRUE(l.ok && l.image.surface);
}

TEST(Image, NoFileAndUndecodableBytesFail) {
    Image none;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(none.loadFromFile(nullptr, "png", -1));
    // A missing file fails silently, unlike undecodable bytes, which print a message.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(none.surface, nullptr);

    // 40 bytes keep the 8-byte signature and the 25-byte header chunk, then stop 7 bytes into the
    // next chunk, before its type is complete.
    for (std::string bytes :
         {std::string("not a picture at all"), fixture("image_rgba_3x3.png").substr(0, 40), std::string()}) {
        testing::internal::CaptureStdout();
        Loaded l(bytes, "png", -1);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(l.ok);
        EXPECT_EQ(l.image.surface, nullptr);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(out.rfind("IMG_Load: ", 0), 0u) << out;
    }
}

namespace {

// PNG numbers are stored high byte first: 8000 is 0x1F40 and becomes 00 00 1F 40. Four bytes are
// overwritten in place, so at + 3 must lie inside the string. The chunk's checksum is not updated.
void putBe32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (char)(v >> (24 - 8 * i));
}

// A one-colour BMP of the given size as SDL writes it.
std::string flatBmp(int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xFF, 0xFF00, 0xFF0000, 0);
    std::string b = saveBmp(s);
    SDL_FreeSurface(s);
    return b;
}

struct HostileImage {
    const char* what;
    std::string bytes;
    const char* ext;
    // A part of the expected message, not all of it. It ties each refusal to its own cause, so a
    // file turned down for another reason fails the test.
    const char* reason;
};

}  // namespace

// Files that used to cost gigabytes, hang the PNG decoder for ever or reach
// flipRows with no pixels are refused before decoding, each with its reason.
TEST(Image, HeadersThatDoNotFitTheBytesOrTheBoundAreRefusedBeforeDecoding) {
    const std::string png = fixture("image_rgba_3x3.png");
    // A chunk's four length bytes come just before its type, hence the - 4.
    const size_t idat = png.find("IDAT") - 4;
    std::string runsPast = png, noWidth = png, huge = png, notLast = png;
    putBe32(runsPast, idat, 0x00100000);
    // Width sits at 16, after the 8-byte signature and the header chunk's length and type; height
    // follows at 20.
    putBe32(noWidth, 16, 0);
    putBe32(huge, 16, 8000);
    putBe32(huge, 20, 8000);
    notLast.resize(idat + 10);  // cut inside the image data, no IEND
    std::string tgaHuge = tga(1, 1, {0, 0, 0});
    // tga() writes only low bytes, so both are patched here: 8195 is 0x2003, giving 03 20, and
    // 64786 is 0xFD12, giving 12 FD.
    tgaHuge[12] = (char)(8195 & 0xFF);
    tgaHuge[13] = (char)(8195 >> 8);
    tgaHuge[14] = (char)(64786 & 0xFF);
    tgaHuge[15] = (char)(64786 >> 8);
    // 18 header bytes and one 3-byte pixel make 21; zeros fill up the rest.
    tgaHuge.resize(24);
    std::string tgaShort = tga(4, 4, std::vector<unsigned char>(4 * 3 * 3));  // a row short
    std::string bmpNoWidth = flatBmp(4, 4);
    // The width of 4 has only its lowest byte set, so clearing two of the four bytes makes it 0.
    bmpNoWidth[18] = bmpNoWidth[19] = 0;
    std::string bmpTall = flatBmp(4, 4);
    bmpTall[22] = (char)0x10;  // 16 rows declared, 4 stored
    std::string jpeg = fixture("image_16x16.jpg");
    // The frame header: two marker bytes, two of length, one of precision, then height at + 5 and
    // width at + 7, high byte first.
    const size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    std::string jpegNoHeight = jpeg, jpegHuge = jpeg;
    jpegNoHeight[sof + 5] = jpegNoHeight[sof + 6] = 0;
    // Only the high bytes change. The low ones keep the fixture's 16, so each side becomes 0x6010,
    // which is 24592.
    jpegHuge[sof + 5] = jpegHuge[sof + 7] = (char)0x60;  // 24592 x 24592

    // The GIF is built with an explicit length of 14, since its zero bytes would otherwise end the
    // string early.
    const HostileImage cases[] = {
        {"24-byte TGA declaring 8195x64786", tgaHuge, "tga", "larger than"},
        {"TGA with fewer pixels than declared", tgaShort, "tga", "fewer pixels"},
        {"PNG chunk length past the file", runsPast, "png", "runs past the end"},
        {"PNG cut before its last chunk", notLast, "png", "runs past the end"},
        {"PNG 0 pixels wide", noWidth, "png", "no pixels"},
        {"PNG declaring 8000x8000 in a few bytes", huge, "png", "larger than"},
        {"BMP 0 pixels wide", bmpNoWidth, "bmp", "no pixels"},
        {"BMP with rows missing", bmpTall, "bmp", "fewer pixels"},
        {"JPEG 0 rows high", jpegNoHeight, "jpg", "no pixels"},
        {"JPEG larger than the side bound", jpegHuge, "jpg", "larger than"},
        {"GIF", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14), "gif", "not a PNG"},
    };
    for (const HostileImage& c : cases) {
        testing::internal::CaptureStdout();
        Loaded l(c.bytes, c.ext, -1);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(l.ok) << c.what;
        EXPECT_EQ(l.image.surface, nullptr) << c.what;
        EXPECT_EQ(out.rfind("IMG_Load: ", 0), 0u) << c.what << ": " << out;
        EXPECT_NE(out.find(c.reason), std::string::npos) << c.what << ": " << out;
    }
    // The honest forms of the same files decode.
    for (const auto& ok : {std::make_pair(png, "png"), std::make_pair(jpeg, "jpg"),
                           std::make_pair(flatBmp(4, 4), "bmp"),
                           std::make_pair(tga(2, 2, std::vector<unsigned char>(12)), "tga")}) {
        Loaded l(ok.first, ok.second, -1);
        EXPECT_TRUE(l.ok && l.image.surface) << ok.second;
    }
}

TEST(Image, FlipRowsOfAPictureWithoutPixelsDoesNothing) {
    for (auto wh : {std::make_pair(0, 4), std::make_pair(4, 0), std::make_pair(0, 0)}) {
        SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, wh.first, wh.second, 24, 0xFF, 0xFF00, 0xFF0000, 0);
        ASSERT_NE(s, nullptr);
        // Having nothing to flip counts as success, whether the width, the height or both are 0.
        EXPECT_TRUE(Image::flipRows(s));
        SDL_FreeSurface(s);
    }
}
