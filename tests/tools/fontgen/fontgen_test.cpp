// tools/fontgen end to end: DejaVu through FreeType into a descriptor and a page
// that the game's own font reader and image loader accept, and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "bitmapfont.h"
#include "image.h"
#include "memoryreadfile.h"
#include "run_program.h"
#include "temp_dir_test.h"

using namespace Qor;

namespace {

class FontGen : public vwtest::TempDirTest {
protected:
    // Runs fontgen with the arguments; its messages go to out.txt.
    int run(const std::vector<std::string>& args) {
        return vwtest::runProgram(FONTGEN_EXE, args, path("out.txt"), path("out.txt"));
    }
};

bool powerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace

TEST_F(FontGen, WritesADescriptorAndPageTheGameReads) {
    ASSERT_EQ(run({DEJAVU_TTF, "20", path("f.fnt"), "65-70,97"}), 0) << readFile(path("out.txt"));
    BitmapFont font(1.0f);
    std::istringstream in(readFile(path("f.fnt")));
    font.parseFont(in, font.charset);
    const BitmapFont::Charset& cs = font.charset;
    EXPECT_GT(cs.lineHeight, 20);
    EXPECT_TRUE(powerOfTwo(cs.scaleW));
    EXPECT_TRUE(powerOfTwo(cs.scaleH));
    for (int c = 0; c < 256; ++c) {
        bool wanted = (c >= 65 && c <= 70) || c == 97;
        EXPECT_EQ(cs.glyphs[c].xadvance > 0, wanted) << c;
        if (!wanted) continue;
        EXPECT_GE(cs.glyphs[c].texLeft, 0) << c;
        EXPECT_LE(cs.glyphs[c].texRight, 1) << c;
        EXPECT_GE(cs.glyphs[c].texBottom, 0) << c;
        EXPECT_LE(cs.glyphs[c].texTop, 1) << c;
        EXPECT_GT(cs.glyphs[c].quadTop, cs.glyphs[c].quadBottom) << c;
    }

    std::string png = readFile(path("f_00.png"));
    MemoryReadFile file(png.data(), (int)png.size());
    Image image;
    ASSERT_TRUE(image.loadFromFile(&file, "png", -1));
    ASSERT_NE(image.surface, nullptr);
    EXPECT_EQ(image.getPixelFormat(), RGBA);
    EXPECT_EQ(image.surface->w, cs.scaleW);
    EXPECT_EQ(image.surface->h, cs.scaleH);
    // White everywhere; the coverage of 'A' shows in the alpha inside its box.
    const BitmapFont::Glyph& a = cs.glyphs[(int)'A'];
    int x0 = (int)(a.texLeft * cs.scaleW), x1 = (int)(a.texRight * cs.scaleW);
    int y0 = (int)(a.texBottom * cs.scaleH), y1 = (int)(a.texTop * cs.scaleH);
    int covered = 0, notWhite = 0;
    for (int y = 0; y < image.surface->h; ++y)
        for (int x = 0; x < image.surface->w; ++x) {
            const unsigned char* p =
                (const unsigned char*)image.surface->pixels + y * image.surface->pitch + x * 4;
            if (p[0] != 255 || p[1] != 255 || p[2] != 255) ++notWhite;
            if (x >= x0 && x < x1 && y >= y0 && y < y1 && p[3] > 128) ++covered;
        }
    EXPECT_EQ(notWhite, 0);
    EXPECT_GT(covered, 20);
    SDL_FreeSurface(image.surface);

    std::string fnt = readFile(path("f.fnt"));
    EXPECT_NE(fnt.find("page id=0 file=\"f_00.png\""), std::string::npos);
}

// A font stretched over a box gets room around each glyph: --side widens every
// cell on both sides, --raise lifts every glyph within its line.
TEST_F(FontGen, SideRoomAndRaiseMoveEveryGlyphWithinItsCell) {
    auto read = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> args = {DEJAVU_TTF, "40", path("f.fnt"), "65-90"};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(run(args), 0) << readFile(path("out.txt"));
        BitmapFont font(1.0f);
        std::istringstream in(readFile(path("f.fnt")));
        font.parseFont(in, font.charset);
        return font.charset;
    };
    const BitmapFont::Charset plain = read({});
    const BitmapFont::Charset roomy = read({"--side", "6", "--raise", "4"});
    EXPECT_EQ(plain.lineHeight, roomy.lineHeight);
    for (int c = 'A'; c <= 'Z'; ++c) {
        const BitmapFont::Glyph &p = plain.glyphs[c], &g = roomy.glyphs[c];
        EXPECT_EQ(g.xadvance, p.xadvance + 12) << (char)c;
        EXPECT_EQ(g.quadLeft, p.quadLeft + 6) << (char)c;
        EXPECT_EQ(g.quadRight, p.quadRight + 6) << (char)c;
        EXPECT_EQ(g.quadBottom, p.quadBottom + 4) << (char)c;
        EXPECT_EQ(g.quadTop, p.quadTop + 4) << (char)c;
    }
}

// A font drawn far below its design size needs heavier strokes to show its
// full colour anywhere: --bold thickens each glyph about its own middle and
// leaves the advances, so lines keep their lengths.
TEST_F(FontGen, BoldThickensEveryGlyphInPlaceAndKeepsItsAdvance) {
    struct Rendered {
        BitmapFont::Charset charset;
        std::vector<int> ink;        // coverage summed per glyph
        std::vector<double> middle;  // across each glyph, where its coverage balances
        int stem = 0;                // fully covered texels across the middle of 'l'
    };
    auto read = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> args = {DEJAVU_TTF, "28", path("f.fnt"), "33-126"};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(run(args), 0) << readFile(path("out.txt"));
        Rendered out;
        BitmapFont font(1.0f);
        std::istringstream in(readFile(path("f.fnt")));
        font.parseFont(in, font.charset);
        out.charset = font.charset;
        std::string png = readFile(path("f_00.png"));
        MemoryReadFile file(png.data(), (int)png.size());
        Image image;
        EXPECT_TRUE(image.loadFromFile(&file, "png", -1));
        out.ink.assign(256, 0);
        out.middle.assign(256, 0);
        if (!image.surface) return out;
        const BitmapFont::Charset& cs = out.charset;
        for (int c = 33; c <= 126; ++c) {
            const BitmapFont::Glyph& g = cs.glyphs[c];
            const int x0 = (int)std::lround(g.texLeft * cs.scaleW),
                      x1 = (int)std::lround(g.texRight * cs.scaleW);
            const int y0 = (int)std::lround(g.texBottom * cs.scaleH),
                      y1 = (int)std::lround(g.texTop * cs.scaleH);
            auto alpha = [&](int x, int y) {
                return ((const unsigned char*)image.surface->pixels)[y * image.surface->pitch + x * 4 + 3];
            };
            double moment = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    out.ink[c] += alpha(x, y);
                    moment += alpha(x, y) * (x - x0 + 0.5);
                }
            if (out.ink[c] > 0) out.middle[c] = g.quadLeft + moment / out.ink[c];
            if (c == 'l')
                for (int x = x0; x < x1; ++x) out.stem += alpha(x, (y0 + y1) / 2) == 255;
        }
        SDL_FreeSurface(image.surface);
        return out;
    };
    const Rendered plain = read({});
    const Rendered bold = read({"--bold", "2.5"});
    EXPECT_EQ(plain.charset.lineHeight, bold.charset.lineHeight);
    double shift = 0;
    for (int c = 33; c <= 126; ++c) {
        const BitmapFont::Glyph &p = plain.charset.glyphs[c], &b = bold.charset.glyphs[c];
        EXPECT_EQ(b.xadvance, p.xadvance) << (char)c;
        // 2.5 pixels wider and taller, with the partly covered pixels at each
        // edge; sharp corners reach a little further.
        for (float grown : {(b.quadRight - b.quadLeft) - (p.quadRight - p.quadLeft),
                            (b.quadTop - b.quadBottom) - (p.quadTop - p.quadBottom)}) {
            EXPECT_GE(grown, 2) << (char)c;
            EXPECT_LE(grown, 6) << (char)c;
        }
        // Uneven shapes gain unevenly, but none moves off its place.
        EXPECT_NEAR(bold.middle[c], plain.middle[c], 1.0) << (char)c << " stays where it was";
        shift += bold.middle[c] - plain.middle[c];
        EXPECT_GT(bold.ink[c], plain.ink[c] * 5 / 4) << (char)c << " is heavier";
    }
    EXPECT_NEAR(shift / (126 - 33 + 1), 0, 0.2) << "the glyphs grow as much to the left as to the right";
    // The stem of an 'l' is solid across more texels, 2 or 3 more.
    EXPECT_GE(bold.stem, plain.stem + 2);
    EXPECT_LE(bold.stem, plain.stem + 3);
}

TEST_F(FontGen, RefusesBadArgumentsAndMissingFonts) {
    struct Case {
        std::vector<std::string> args;
        int rc;
    } cases[] = {
        {{}, 2},
        {{DEJAVU_TTF, "20"}, 2},
        {{DEJAVU_TTF, "0", path("f.fnt")}, 2},
        {{DEJAVU_TTF, "20", path("f.txt")}, 2},
        {{DEJAVU_TTF, "20", path("f.fnt"), "200-300"}, 2},
        {{DEJAVU_TTF, "20", path("f.fnt"), "70-65"}, 2},
        {{DEJAVU_TTF, "20", path("f.fnt"), "abc"}, 2},
        {{path("none.ttf"), "20", path("f.fnt")}, 1},
        {{DEJAVU_TTF, "20", path("no folder/f.fnt")}, 1},
        {{DEJAVU_TTF, "20", path("f.fnt"), "65-70", "--side", "-1"}, 2},
        {{DEJAVU_TTF, "20", path("f.fnt"), "65-70", "--side", "x"}, 2},
        {{DEJAVU_TTF, "20", path("f.fnt"), "65-70", "--wide", "3"}, 2},
        {{DEJAVU_TTF, "20", path("f.fnt"), "--raise"}, 2},
        {{DEJAVU_TTF, "20", path("f.fnt"), "65-70", "--bold", "-0.5"}, 2},
        {{DEJAVU_TTF, "20", path("f.fnt"), "65-70", "--bold", "17"}, 2},
        {{DEJAVU_TTF, "20", path("f.fnt"), "65-70", "--bold", "2px"}, 2},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += " " + a;
        EXPECT_EQ(run(c.args), c.rc) << "fontgen" << line << "\n" << readFile(path("out.txt"));
    }
}
