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
#include "readable_fixture.h"

using namespace readable;

namespace {

const char* const DARKEST = "lev/Gosu/Abyss Walk.quib";
const char* const LIGHTEST = "lev/Tutorials/Leap.quib";
const char* const SPIKE_BLOCK = "lev/Tutorials/Spike Block.quib";

// Where row i of the level-end screen's menu is, from the screen's own layout:
// the menu hangs below the box's last time line.
Box levelEndRow(const LevelEndMenu& m, int i) {
    const float cx = Qor::globalDevice()->fakeWidth / 2;
    const float L = globalResources()->allcapsSmallFont->charset.lineHeight;
    const bool second = !m.totalTimeText.empty();
    const float top = 280 + LevelEndMenu::boxHeight(m.menu.getHeight(), L, second) / 2;
    const float y = (second ? top - 8 - 2 * L : top - 4 - L) - 21 + m.menu.cursorHeight(i);
    return Box{cx - 170, y - 30, cx + 260, y + 30};
}

// A text judged against its own surroundings: 3 units around its letters,
// whatever the screen draws there.
Text local(const std::string& what, const Ink& ink, const Box& where) {
    return Text{what, ink, where, where, 3};
}

// The menu's rows: the selected first one in its full colour, the others at 80 %.
std::vector<Text> rows(const LevelEndMenu& m) {
    std::vector<Text> texts;
    for (size_t i = 0; i < m.menu.items.size(); ++i) {
        const ShipMenu::MenuItem& item = m.menu.items[i];
        const float k = i == 0 ? 255 : 204;
        texts.push_back(local(
            item.text, colour((int)(item.color.x * k), (int)(item.color.y * k), (int)(item.color.z * k), 30),
            levelEndRow(m, (int)i)));
    }
    return texts;
}

class ReadableOverLevels : public ReadableGL {
protected:
    // An attempt at a shipped level, a second into its run.
    void start(Game& g, const std::string& level) {
        g.playLevel(level, false);
        ASSERT_EQ(0, g.level.loadResult) << level;
        for (int i = 0; i < 20 && g.state == STATE_READY_GO; ++i) step(g, 0.25f);
        for (int i = 0; i < 20; ++i) step(g, 0.05f);
    }
    // The ship breaks up, and its pieces fly for half a second (the game moves
    // them as it draws them).
    void crash(Game& g) {
        g.ship->die();
        step(g, 0.05f);
        ASSERT_TRUE(g.died);
        for (int i = 0; i < 10; ++i) {
            device->frameLength = 0.05f;
            drawGame(g);
            g.update(0.05f);
        }
        device->frameLength = 0;
    }
    void step(Game& g, float dt) {
        device->frameLength = dt;
        g.update(dt);
        device->frameLength = 0;
    }
    // The halted game's 3-D view as the shell draws it behind a menu.
    void drawGame(Game& g) {
        glViewport(0, 0, width_, height_);
        r->setMatrix(Qor::PROJECTION, globalResources()->projection);
        r->setMatrix(Qor::MODELVIEW, Qor::Matrix4::makeIdentity());
        glClearColor(0, 0, 0, 1);
        r->clearScreen(true, true, false);
        glEnable(GL_DEPTH_TEST);
        g.draw(false, false);
    }
    // The shell's frame on the level-end screen: the halted game, its level
    // name and hint box, then the screen.
    void drawLevelEnd(Game& g, LevelEndMenu& menu) {
        drawGame(g);
        r->setMatrix(Qor::PROJECTION, globalResources()->ortho);
        r->setMatrix(Qor::MODELVIEW, Qor::Matrix4::makeIdentity());
        glDisable(GL_DEPTH_TEST);
        g.drawLevelName();
        g.drawTextboxes();
        menu.draw();
    }
    // Pixels of `box` whose colour differs between two frames.
    int differingPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
                        const vwtest::PixelRect& box) const {
        int n = 0;
        for (int y = std::max(0, box.y0); y <= std::min(height_ - 1, box.y1); ++y)
            for (int x = std::max(0, box.x0); x <= std::min(width_ - 1, box.x1); ++x) {
                const size_t i = ((size_t)y * width_ + x) * 4;
                if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 6)
                    ++n;
            }
        return n;
    }
    // The screen faded in, its title landed and the cursor on the first row.
    static void showFully(LevelEndMenu& menu) {
        for (int i = 0; i < 10 && menu.fade < 1; ++i) menu.update(0.25f);
    }
    // A campaign's level-end screen, just started: its rows and the counter
    // after the level's name.
    void checkCampaignEnd(const std::string& screen, Game& g, LevelEndMenu& menu, const std::string& counter) {
        showFully(menu);
        const float cx = device->fakeWidth / 2;
        std::vector<Text> texts = rows(menu);
        texts.push_back(local(counter + ", blue", colour(0, 0, 255, 30), Box{cx - 300, 470, cx + 300, 560}));
        check(screen, [&] { drawLevelEnd(g, menu); }, texts);
    }
};

}  // namespace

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
// level's name, and the menu on the lighter box.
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
            drawGame(g);
            r->setMatrix(Qor::PROJECTION, globalResources()->ortho);
            r->setMatrix(Qor::MODELVIEW, Qor::Matrix4::makeIdentity());
            glDisable(GL_DEPTH_TEST);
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
