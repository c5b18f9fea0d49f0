// Text drawn over a level: the level-end screen over the halted game, and the
// pause hint over the level. Each is measured on the real screen, over the
// shipped levels that are darkest and lightest behind it (chosen by the mean
// luminance of their opening view behind the level-end box): "Abyss Walk" of
// the Gosu tier, a night cave, and the tutorial "Leap", sand and bright sky;
// and over the tutorial "Spike Block", whose failed attempt ends among the
// ship's debris.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "input.h"
#include "keybindings.h"
#include "readable_levels_fixture.h"

using namespace readable;

// A failed attempt, in the level browser and in a campaign run, the menu over
// the ship's debris. Nothing of the level or the debris may come between a
// row and the player: around each row's letters the screen is the same over
// every level. (The run's one explosion keeps the debris models of the
// resource list it was first built from, so one test alone crashes the ship.)
TEST_F(ReadableOverLevels, LevelFailed) {
    std::vector<unsigned char> firstGround;
    for (const char* level : {SPIKE_BLOCK, DARKEST, LIGHTEST}) {
        SCOPED_TRACE(level);
        Game g;
        start(g, level);
        crash(g);
        LevelEndMenu menu;
        menu.startLevelSelectDeathMenu(displayName(level), g.timeMs, false, "");
        showFully(menu);
        const std::vector<Text> browserRows = rows(menu);
        const Frames frames = check(
            "Level Failed, browser, " + displayName(level), [&] { drawLevelEnd(g, menu); }, browserRows);
        if (firstGround.empty()) firstGround = frames.ground;
        for (const Text& row : browserRows) {
            const vwtest::PixelRect around = vwtest::inkBounds(
                {&frames.shown, &frames.ground, width_, height_}, pixels(row.search), row.ink, 3);
            EXPECT_EQ(0, differingPixels(firstGround, frames.ground, around))
                << row.what << ": the screen around the row shows what lies behind the menu";
        }

        menu.startMainGameDeathMenu(displayName(level), g.timeMs, 95000, 2, 20);
        checkCampaignEnd("Level Failed, campaign, " + displayName(level), g, menu, "(2 of 20)");
    }
}

// A completed level of a campaign run: the heading's counter after the
// level's name, and the menu on the box with the golden rim.
TEST_F(ReadableOverLevels, LevelCompleteInACampaign) {
    for (const char* level : {DARKEST, LIGHTEST}) {
        SCOPED_TRACE(level);
        Game g;
        start(g, level);
        LevelEndMenu menu;
        menu.startMainGameWinMenu(displayName(level), 61250, 95000, 1, 20);
        checkCampaignEnd("Level Complete, campaign, " + displayName(level), g, menu, "(1 of 20)");
    }
}

// The hint of a paused level, at the top right over the level: white lines
// with key pictures. Over the Psycho tier's bright bricks, the shipped levels
// lightest and darkest at that corner, each line keeps 12 units or more from
// the screen's edge, and the words after its last key picture read against
// what is around their letters.
TEST_F(ReadableOverLevels, PauseHintFitsAndReads) {
    const float w = device->fakeWidth;
    const Ink white = [](const unsigned char* p) { return std::min({p[0], p[1], p[2]}) > 200; };
    for (const char* level : {"lev/Psycho/Inverted Spire.quib", "lev/Noob/Long Hall.quib", DARKEST}) {
        SCOPED_TRACE(level);
        Game g;
        start(g, level);
        device->input->currentState[KEY_RETURN] = 1;
        device->input->previousState[KEY_RETURN] = 0;
        step(g, 0.02f);
        device->input->currentState[KEY_RETURN] = 0;
        ASSERT_EQ(STATE_PAUSED, g.state);
        const std::string screen = "Paused, " + displayName(level);
        const Frames frames = drawTwice(screen, [&] {
            drawGameThen2D(g);
            g.drawOrtho(true);
            g.drawTextboxes();
        });
        // The lines are drawn at heights 730 and 708; each ends in words.
        struct Line {
            const char* what;
            float y;
            const TextWithImages& run;
        };
        std::vector<Text> texts;
        for (const Line& line :
             {Line{"scroll line", 730, g.pauseScrollHelp}, Line{"zoom line", 708, g.pauseZoomHelp}}) {
            const Box band{w / 2, line.y - 2, w, line.y + 20};
            const vwtest::PixelRect ink =
                vwtest::inkBounds({&frames.shown, &frames.ground, width_, height_}, pixels(band), white, 0);
            ASSERT_GE(ink.x1, ink.x0) << line.what << " was drawn";
            EXPECT_LE(ink.x1, pixels(Box{0, 0, w - 12, 0}).x1) << line.what << " runs into the screen's edge";
            // The words after the last picture, which the picture's right edge
            // and a space keep apart from it.
            const float end = (ink.x1 + 1) * w / width_;
            const Box words{end - line.run.layout().back().width + 1, band.y0, w, band.y1};
            texts.push_back(local(line.what, white, words));
        }
        measure(screen, frames, texts);
    }
}
