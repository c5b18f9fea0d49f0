// Text a player can read on the media the build generates: each screen below is
// drawn with the real pictures, fonts and models from the staging folder. The
// text must stay inside the artwork drawn for it and reach a WCAG contrast
// ratio of 4.5:1 against that artwork.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "readable_fixture.h"

using namespace readable;

// The saved game's title and lines are light on the shared dark panel.
TEST_F(ReadableGL, SavedGamePanelReadsOnTheGeneratedPanel) {
    MainGame run;
    savedGame(run);
    const Box panel = savedGamePanel();
    check(
        "Saved Game panel", drawSavedGamePanel,
        {{"title, yellow", colour(255, 217, 51), panel}, {"lines, white", colour(255, 255, 255, 20), panel}});
    globalResources()->mainGame = nullptr;
}

// The panel picture is shared: the tip box, the server popup and the continue
// screen draw their light text on it too. The red titles of the tip box and
// the popup are the basic font at its smallest, in the menus' light red: pure
// red would reach 5.25:1 only on black, and only where the thin letters cover
// a pixel fully.
TEST_F(ReadableGL, SharedPanelReadsInTheTipBoxPopupAndContinueScreen) {
    const float w = device->fakeWidth;
    // Small text: its letters' cores are as dim as the glyph page's smaller
    // mip-map levels leave them, so hue decides what is text.
    const Ink red = [](const unsigned char* p) { return p[0] > 120 && p[0] - std::max(p[1], p[2]) >= 60; };
    const Ink white = [](const unsigned char* p) { return std::min({p[0], p[1], p[2]}) > 150; };
    const Ink green = [](const unsigned char* p) { return p[1] > 120 && p[0] < 60 && p[2] < 60; };
    // The tip's text starts 5 units in from the panel's left edge.
    const Box tip = Box{w - 305, 5, w - 5, 205}.inset(4.5f);
    check("Tip box", drawTipBox, {{"title, red", red, tip}, {"text, white", white, tip}});
    // The title and the status line, left of the propeller spinning in the
    // top right corner and above the key hint.
    g_syncScoresStatus.setStatus("Sending scores");
    const Box popup = Box{w / 2 - 277, 345, w / 2 + 203, 455}.inset(10);
    check("Server popup",
          [&] {
              PlayerSelectMenu menu;
              SyncScoresStatusRenderer status;
              status.alpha = 1;
              overlay();
              menu.draw(0);
              status.draw("Communicating with server...", 0);
          },
          {{"title, red", red, popup, popup}, {"status, white", white, popup, popup}});
    const Box box = Box{w / 2 - 200, 150, w / 2 + 200, 450}.inset(10);
    check("Continue screen",
          [&] {
              ContinueMenu menu;
              menu.restart(75250, 2);
              menu.state = ContinueMenu::MENU;
              menu.fade = 0.35f;
              overlay();
              menu.draw();
          },
          {{"Continue?, red", red, box}, {"times, green", green, box}});
}

// Rows of two kinds in one list: the player list draws its commands in the
// menus' blue and red and the names near white and yellow in one column, on
// the dark glass it shares with the option screens; the "Saved Game" panel
// draws its blue Continue / Start New rows on the dark picture the tip box,
// the server popup and the continue screen share. No row has a plate of its
// own: each is judged against its own surroundings, 3 units around its
// letters, which is the panel.
TEST_F(ReadableGL, PlayerNamesAndSavedGameRowsRead) {
    MainGame run;
    savedGame(run);
    const Box panel = savedGamePanel();
    const auto blue = [](float k) {
        return colour((int)(MENU_BLUE.x * k), (int)(MENU_BLUE.y * k), (int)(MENU_BLUE.z * k), 30);
    };
    check("Saved Game panel", drawSavedGamePanel,
          {{"Continue, blue", blue(255), panel, savedGameRow(0), 3},
           {"Start New, dimmed blue", blue(204), panel, savedGameRow(1), 3}});
    globalResources()->mainGame = nullptr;

    twoPlayers();
    // The glass panel of the options overlay: x 160-864, y 70-652 from the
    // top of its 1024 x 768 design.
    const float sx = device->fakeWidth / 1024, sy = 767.0f / 768;
    const Box pane{160 * sx, (768 - 652) * sy, 864 * sx, (768 - 70) * sy};
    // "Add Player" is selected; the names are drawn at 80 %.
    check("Player select",
          [&] {
              PlayerSelectMenu menu;
              overlay();
              menu.draw(0);
          },
          {{"local player, grey", colour(194, 194, 177, 25), pane, pane, 3},
           {"online player, yellow", colour(204, 184, 41, 30), pane, pane, 3}});
}

TEST_F(ReadableGL, TierLabelsStayOnTheirBoxes) {
    // Six tiers on three rows (1, 2 and 3 boxes), none chosen: each label in
    // its tier's colour.
    const float w = device->fakeWidth;
    const int perRow[3] = {1, 2, 3};
    const unsigned char labels[6][3] = {{255, 0, 255}, {255, 255, 0}, {0, 255, 0},
                                        {0, 0, 255},   {255, 0, 0},   {255, 255, 255}};
    std::vector<Text> texts;
    int tier = 0;
    for (int row = 0; row < 3; ++row) {
        const float y = 85.0f * 3 + 280 - 170.0f * row;
        const float firstX = (float)(int)(w / 2 + 130 - (115.0f * perRow[row] - 15));
        for (int k = 0; k < perRow[row]; ++k, ++tier) {
            const float x = firstX + 230.0f * k;
            const unsigned char* c = labels[tier];
            // Inside the card's rim, which keeps to the outer 2 units.
            texts.push_back({std::string("tier ") + std::to_string(tier), colour(c[0], c[1], c[2], 30),
                             Box{x - 100, y - 65, x + 100, y + 65}.inset(2.5f)});
        }
    }
    check(
        "Play game, tier page",
        [&] {
            PlayGameMenu menu;
            menu.setMaxDifficultyLevel(5);
            menu.state = PlayGameMenu::TIER_PAGE;
            menu.pageSlide = 1;
            menu.chosenDifficulty = -1;
            overlay();
            menu.draw(0);
        },
        texts);
}

TEST_F(ReadableGL, ModeLabelsReadBelowTheirPictures) {
    // The label not highlighted is drawn in its own colour; the highlighted
    // one in white at the pulse's opacity, at its brightest and at its
    // faintest. Each must keep inside its card's rim (7 units at the larger
    // scale) and off the picture above it.
    const float w = device->fakeWidth;
    // The lit label's grey at any opacity of the pulse.
    const Ink grey = [](const unsigned char* p) {
        return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) < 20 && p[0] > 90;
    };
    for (bool levelSelect : {false, true}) {
        const float mainScale = levelSelect ? 1.0f : 1.2f, selectScale = levelSelect ? 1.2f : 1.0f;
        const Box mainIcon = Box{w / 2 - 222 - 170 * mainScale, 400 - 110 * mainScale,
                                 w / 2 - 222 + 170 * mainScale, 400 + 110 * mainScale}
                                 .inset(9);
        const Box selectIcon = Box{w / 2 + 218 - 170 * selectScale, 400 - 110 * selectScale,
                                   w / 2 + 218 + 170 * selectScale, 400 + 110 * selectScale}
                                   .inset(9);
        for (float pulse : {1.0f, 0.0f}) {
            check(std::string(levelSelect ? "Play game, LEVEL SELECT lit" : "Play game, MAIN GAME lit") +
                      (pulse > 0 ? "" : ", faintest"),
                  [&] {
                      PlayGameMenu menu;
                      menu.levelSelectChosen = levelSelect;
                      menu.mainGameIconScale = mainScale;
                      menu.levelSelectIconScale = selectScale;
                      menu.pulse = pulse;
                      menu.pulseSpeed = 0;
                      overlay();
                      menu.draw(0);
                  },
                  {{"MAIN GAME", levelSelect ? colour(26, 179, 26, 30) : grey, mainIcon},
                   {"LEVEL SELECT", levelSelect ? grey : colour(202, 31, 249, 30), selectIcon}});
        }
    }
}

TEST_F(ReadableGL, CoinCounterReadsOnTheCoinAtEveryTurn) {
    // A wide cave of the Noob tier: the counter at (115, 722) is drawn on its
    // coin, over the sky and the rock.
    QuibLevel level;
    std::string error;
    ASSERT_TRUE(
        parseLevelText("polygon texture=0\n -30 -20\n 30 -20\n 30 20\n -30 20\nend\n"
                       "polygon texture=0\n -12 -6\n 12 -6\n 12 6\n -12 6\nend\n"
                       "object Start 0 -5\nobject Coin 3 0\nobject Coin 6 0\nobject Coin 9 0\n"
                       "object Exit -8 -5\n",
                       level, error))
        << error;
    ASSERT_TRUE(createDirectories("lev/Noob"));
    ASSERT_EQ(0, level.save("lev/Noob/coins.quib"));
    Game g;
    g.playLevel("lev/Noob/coins.quib", false);
    ASSERT_EQ(0, g.level.loadResult);
    for (int i = 0; i < 20 && g.state == STATE_READY_GO; ++i) {
        device->frameLength = 0.25f;
        g.update(0.25f);
    }
    device->frameLength = 0;
    // The digits are small: their brightest pixels stand for them. The coin
    // wobbles; its enamel face covers 8 units around the centre at any turn.
    const Ink light = [](const unsigned char* p) { return std::min({p[0], p[1], p[2]}) > 150; };
    // The text is what differs between two frames: the coin must not turn
    // between them, however long a loaded machine takes to draw them, so the
    // clock stands still at each of the times below.
    static uint64_t frozenNow;
    const uint64_t start = Qor::Device::readClock() - device->getTimeUS();
    struct FrozenClock {
        uint64_t (*const real)() = Qor::Device::readClock;
        FrozenClock() { Qor::Device::readClock = [] { return frozenNow; }; }
        ~FrozenClock() { Qor::Device::readClock = real; }
    } frozen;
    // The coin tips by up to 0.4 rad about x (at 0.79 s and 2.36 s) and 0.6 rad
    // about y (at 1.12 s and 3.37 s); the times cover face-on, each extreme, the
    // turns between them and, at 25.85 s, the lowest reading of a sweep through
    // the whole 31 s cycle.
    for (float seconds :
         {0.0f, 0.4f, 0.79f, 1.0f, 1.12f, 1.6f, 2.0f, 2.36f, 2.8f, 3.37f, 4.0f, 5.2f, 25.85f}) {
        frozenNow = start + (uint64_t)(seconds * 1e6f);
        char screen[48];
        std::snprintf(screen, sizeof screen, "HUD coin counter at %.2f s", seconds);
        check(screen,
              [&] {
                  glViewport(0, 0, width_, height_);
                  r->setMatrix(Qor::PROJECTION, globalResources()->projection);
                  r->setMatrix(Qor::MODELVIEW, Qor::Matrix4::makeIdentity());
                  glClearColor(0, 0, 0, 1);
                  r->clearScreen(true, true, false);
                  g.draw(true, true);
              },
              {{"coins left, white", light, Box{115 - 8, 722 - 8, 115 + 8, 722 + 8}}});
    }
}
