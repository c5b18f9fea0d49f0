// The level-end screen's notice of a file the game could not write (a full
// disk, say): every notice it can show stays whole on the screen, drawn with
// the fonts the build generates.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "readable_fixture.h"

using namespace readable;

namespace {

class LevelEndNotice : public ReadableGL {
protected:
    // Every notice the level-end screen is given: the game's about the
    // attempt's own replay, and the shell's about a replay the player named.
    static std::vector<std::string> notices() {
        std::set<std::string> all;
        Game g;
        for (int flags = 0; flags < 8; ++flags) {
            g.replaySaveFailed = flags & 1;
            g.lastReplaySaveFailed = flags & 2;
            g.completed = flags & 4;
            if (!g.replaySaveNotice().empty()) all.insert(g.replaySaveNotice());
        }
        all.insert("Couldn't save the replay.");
        all.insert("Couldn't rename the replay.");
        return std::vector<std::string>(all.begin(), all.end());
    }
    // The won level's screen, faded in, with `notice` below its box.
    static void show(LevelEndMenu& m, const std::string& notice) {
        m.startLevelSelectWinMenu("Simple", 75250, false, "");
        for (int i = 0; i < 10 && m.fade < 1; ++i) m.update(0.25f);
        m.noticeText = notice;
    }
};

}  // namespace

// Measured with the generated font's own metrics: every line of every notice
// lies within the screen, and the lines together are the whole notice.
TEST_F(LevelEndNotice, EveryNoticeFitsTheScreenInTheRealFont) {
    const float w = device->fakeWidth;
    for (const std::string& notice : notices()) {
        SCOPED_TRACE(notice);
        const auto lines = LevelEndMenu::noticeLayout(globalResources()->allcapsSmallFont.get(), notice, w);
        ASSERT_FALSE(lines.empty());
        std::string whole;
        for (const LevelEndMenu::NoticeLine& line : lines) {
            EXPECT_GE(line.x, 0) << line.text;
            EXPECT_LE(line.x + line.width, w) << line.text;
            EXPECT_GT(line.width, 0) << line.text;
            whole += (whole.empty() ? "" : " ") + line.text;
        }
        EXPECT_EQ(notice, whole);
    }
}

TEST_F(LevelEndNotice, EveryNoticeIsDrawnWholeOnTheScreen) {
    const std::vector<std::string> all = notices();
    ASSERT_EQ(5u, all.size());
    for (const std::string& notice : all) {
        SCOPED_TRACE(notice);
        LevelEndMenu m;
        show(m, notice);
        const Frames frames = drawTwice("level end notice " + notice, [&] {
            overlay();
            m.draw();
        });
        // The notice is the only text below the box.
        const float L = globalResources()->allcapsSmallFont->charset.lineHeight;
        const float bottom = 280 - LevelEndMenu::boxHeight(m.menu.getHeight(), L, false) / 2;
        const vwtest::PixelRect below = pixels(Box{0, 0, device->fakeWidth, bottom - 1});
        const vwtest::TextFrame frame{&frames.shown, &frames.ground, width_, height_};
        const vwtest::PixelRect ink = vwtest::inkBounds(
            frame, below, [](const unsigned char*) { return true; }, 0);
        ASSERT_LE(ink.x0, ink.x1) << "no notice drawn";
        EXPECT_GT(ink.x0, 0) << "the notice runs past the left edge";
        EXPECT_LT(ink.x1, width_ - 1) << "the notice runs past the right edge";
        EXPECT_GT(ink.y0, 0) << "the notice runs past the bottom";
        // All of the widest line is there.
        float widest = 0;
        for (const auto& line :
             LevelEndMenu::noticeLayout(globalResources()->allcapsSmallFont.get(), notice, device->fakeWidth))
            widest = std::max(widest, line.width);
        EXPECT_GE(ink.x1 - ink.x0, 0.9f * widest * width_ / device->fakeWidth);
    }
}
