#pragma once
// The readability fixture over shipped levels: an attempt at a level, the
// ship's crash, and the shell's frame of the level-end screen over the halted
// game; where the level-end screen's rows lie.
#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "readable_fixture.h"

namespace readable {


inline const char* const DARKEST = "lev/Gosu/Abyss Walk.quib";
inline const char* const LIGHTEST = "lev/Tutorials/Leap.quib";
inline const char* const SPIKE_BLOCK = "lev/Tutorials/Spike Block.quib";

// Where row i of the level-end screen's menu is, from the screen's own layout:
// the menu hangs below the box's last time line.
inline Box levelEndRow(const LevelEndMenu& m, int i) {
    const float cx = Qor::globalDevice()->fakeWidth / 2;
    const float L = globalResources()->allcapsSmallFont->charset.lineHeight;
    const bool second = !m.totalTimeText.empty();
    const float top = 280 + LevelEndMenu::boxHeight(m.menu.getHeight(), L, second) / 2;
    const float y = (second ? top - 8 - 2 * L : top - 4 - L) - 21 + m.menu.cursorHeight(i);
    return Box{cx - 170, y - 30, cx + 260, y + 30};
}

// A text judged against its own surroundings: 3 units around its letters,
// whatever the screen draws there.
inline Text local(const std::string& what, const Ink& ink, const Box& where) {
    return Text{what, ink, where, where, 3};
}

// The menu's rows: the selected first one in its full colour, the others at 80 %.
inline std::vector<Text> rows(const LevelEndMenu& m) {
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
    // The game's 3-D view, then the 2-D pass set up over it, as the shell does.
    void drawGameThen2D(Game& g) {
        drawGame(g);
        r->setMatrix(Qor::PROJECTION, globalResources()->ortho);
        r->setMatrix(Qor::MODELVIEW, Qor::Matrix4::makeIdentity());
        glDisable(GL_DEPTH_TEST);
    }
    // The shell's frame on the level-end screen: the halted game, its level
    // name and hint box, then the screen.
    void drawLevelEnd(Game& g, LevelEndMenu& menu) {
        drawGameThen2D(g);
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
        texts.push_back(local(counter + ", blue",
                              colour((int)(MENU_BLUE.x * 255), (int)(MENU_BLUE.y * 255), (int)(MENU_BLUE.z * 255), 30),
                              Box{cx - 300, 470, cx + 300, 560}));
        check(screen, [&] { drawLevelEnd(g, menu); }, texts);
    }
};

}  // namespace readable
