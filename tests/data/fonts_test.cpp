// The four bitmap fonts read back through the game's font reader, with pages
// that match their descriptors and metrics that fit where the program draws.
#include <sstream>

#include "bitmapfont.h"
#include "manifest.h"
#include "package_fixture.h"
#include "picture.h"

using namespace datatest;

namespace {

struct LoadedFont {
    Qor::BitmapFont font{1.0f};
    Picture page;
    std::string text;
};

float advanceOf(const Qor::BitmapFont& f, const std::string& s) { return f.advance(s); }

}  // namespace

class Fonts : public PackageTest {
protected:
    bool load(const std::string& name, LoadedFont& out) {
        out.text = bytes("media/fonts/" + name + ".fnt");
        if (out.text.empty()) return false;
        std::istringstream in(out.text);
        out.font.parseFont(in, out.font.charset);
        Qor::SmartPtr<Qor::ReadFile> f = package_->open("media/fonts/" + name + "_00.png");
        return f && decodePicture(f.get(), "x.png", out.page);
    }
};

TEST_F(Fonts, DescriptorsMatchTheirPagesAndCoverPrintableAscii) {
    for (const FontEntry& item : fonts()) {
        SCOPED_TRACE(item.name);
        LoadedFont lf;
        ASSERT_TRUE(load(item.name, lf));
        const Qor::BitmapFont::Charset& cs = lf.font.charset;
        EXPECT_EQ(cs.scaleW, lf.page.w);
        EXPECT_EQ(cs.scaleH, lf.page.h);
        EXPECT_TRUE(isPowerOfTwo(lf.page.w) && isPowerOfTwo(lf.page.h));
        EXPECT_GE(cs.lineHeight, item.minLine);
        EXPECT_LE(cs.lineHeight, item.maxLine);
        EXPECT_LT(lf.text.find("common "), lf.text.find("char ")) << "common must come before the chars";
        for (int c = 32; c <= 126; ++c) {
            const Qor::BitmapFont::Glyph& g = cs.glyphs[c];
            EXPECT_GT(g.xadvance, 0) << "byte " << c;
            if (c == 32) continue;
            EXPECT_GT(g.quadRight, g.quadLeft) << "byte " << c << " has no ink";
            EXPECT_GE(g.texLeft, 0);
            EXPECT_LE(g.texRight, 1);
            EXPECT_GE(g.texBottom, 0);
            EXPECT_LE(g.texTop, 1);
        }
        // White glyphs, coverage in alpha: the program tints and shadows them itself.
        int coloured = 0, inked = 0;
        for (size_t i = 0; i < lf.page.rgba.size(); i += 4) {
            if (lf.page.rgba[i + 3] == 0) continue;
            ++inked;
            if (lf.page.rgba[i] < 250 || lf.page.rgba[i + 1] < 250 || lf.page.rgba[i + 2] < 250) ++coloured;
        }
        EXPECT_GT(inked, 1000);
        EXPECT_EQ(coloured, 0);
    }
}

TEST_F(Fonts, MetricsFitWhereTheProgramDrawsThem) {
    LoadedFont basic, aircut, caps, small;
    ASSERT_TRUE(load("basic", basic) && load("aircut", aircut) && load("allcaps", caps) && load("allcapssmall", small));
    // A replay name of 32 average letters fits 230 units at 0.45; 32 W's do not.
    float lower = advanceOf(basic.font, "abcdefghijklmnopqrstuvwxyz") / 26;
    EXPECT_LE(lower * 32 * 0.45f, 230);
    EXPECT_GT(advanceOf(basic.font, std::string(32, 'W')) * 0.45f, 230);
    // The level name at y 710, scaled 0.8, stays below the top of the screen.
    EXPECT_LE(710 + aircut.font.charset.lineHeight * 0.8f, 767);
    // Large titles: capitals about 72 units wide, "LEVEL COMPLETE" fits the screen at 0.85.
    float capital = advanceOf(caps.font, "ABCDEFGHIJKLMNOPQRSTUVWXYZ") / 26;
    EXPECT_GT(capital, 55);
    EXPECT_LT(capital, 90);
    EXPECT_LE(advanceOf(caps.font, "LEVEL COMPLETE") * 0.85f, 1023);
    EXPECT_LE(advanceOf(small.font, "Level Time: 0:10:23") * 0.65f, 350);
}

TEST_F(Fonts, CapitalFontsDrawLowerCaseAsCapitals) {
    LoadedFont caps, small;
    ASSERT_TRUE(load("allcaps", caps) && load("allcapssmall", small));
    for (int c = 'a'; c <= 'z'; ++c) {
        const Qor::BitmapFont::Glyph &lo = caps.font.charset.glyphs[c], &up = caps.font.charset.glyphs[c - 32];
        EXPECT_EQ(lo.texLeft, up.texLeft) << (char)c;
        EXPECT_EQ(lo.texTop, up.texTop) << (char)c;
        EXPECT_EQ(lo.xadvance, up.xadvance) << (char)c;
        // Small capitals: the same letters, shorter, standing on the same baseline.
        const Qor::BitmapFont::Glyph &sl = small.font.charset.glyphs[c], &su = small.font.charset.glyphs[c - 32];
        EXPECT_LT(sl.quadTop - sl.quadBottom, su.quadTop - su.quadBottom) << (char)c;
        EXPECT_GT(sl.quadTop - sl.quadBottom, 0.6f * (su.quadTop - su.quadBottom)) << (char)c;
        if (c != 'q' && c != 'j') EXPECT_NEAR(sl.quadBottom, su.quadBottom, 1.5f) << (char)c;
    }
}
