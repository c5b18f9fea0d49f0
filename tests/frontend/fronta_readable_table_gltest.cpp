// Every line a player must read, in one table per kind of ground: the screen,
// the text, where it is and the WCAG contrast it needs (4.5:1, or 3:1 for a
// screen's title, which is large text). Each text is judged against its own
// surroundings, 3 units around its letters, on the real screen: the menus over
// their moving backdrop at several scroll positions, the level end, the
// continue screen and the HUD over shipped levels behind them. The bound
// holds for the text's strongest pixel against every pixel of its ground,
// and for its typical pixel against the ground's mean, which thin small
// letters in a dark colour miss though a fully covered pixel reaches it. Inks are told
// by hue, so a text keeps its row when its shade changes. (The player names
// on Choose Profile and the Saved Game rows are measured beside the other
// panels' texts in fronta_readable_gltest.cpp.)
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "credits.h"
#include "editor.h"
#include "editordraw.h"
#include "gameendscreen.h"
#include "ktbasicdialog.h"
#include "ktfileselect.h"
#include "levelselect.h"
#include "mainmenu.h"
#include "menubackground.h"
#include "optionsmenu.h"
#include "profilelabel.h"
#include "readable_levels_fixture.h"
#include "videooptionsmenu.h"

using namespace readable;

namespace {

// A channel well above the other two, strong enough to be a letter's core.
Ink hue(int channel, int lead) {
    return [=](const unsigned char* p) {
        const int others = std::max(p[(channel + 1) % 3], p[(channel + 2) % 3]);
        return p[channel] >= 100 && p[channel] - others >= lead;
    };
}
const Ink RED = hue(0, 60);
const Ink GREEN = hue(1, 60);
const Ink BLUE = hue(2, 50);
const Ink YELLOW = [](const unsigned char* p) { return p[0] > 150 && p[1] > 120 && p[2] + 60 < std::min(p[0], p[1]); };
const Ink WHITE = [](const unsigned char* p) {
    return std::min({p[0], p[1], p[2]}) > 150 && std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) < 40;
};
const double TITLE = 3.0, LINE = 4.5;

struct Line {
    const char* what;
    Ink ink;
    Box where;  // holds the text and no other of its hue
    double bound;
};
std::vector<Text> texts(const std::vector<Line>& lines) {
    std::vector<Text> out;
    for (const Line& l : lines) {
        Text t = local(l.what, l.ink, l.where);
        t.bound = l.bound;
        t.typicalToo = true;
        out.push_back(t);
    }
    return out;
}

// Row i of a menu whose list starts at (x, y).
Box menuRow(float x, float y, int i) {
    const float c = y + ShipMenu().cursorHeight(i);
    return Box{x - 8, c - 28, x + 340, c + 28};
}

}  // namespace

class ReadableTable : public ReadableOverLevels {
protected:
    void TearDown() override {
        if (device) globalResources()->mainGame = nullptr;
        ReadableOverLevels::TearDown();
    }
    // A menu screen over its scrolling backdrop, at four places of its cycle:
    // the stars and glow behind the text change as it scrolls.
    void overBackdrop(const std::string& screen, const std::function<void()>& draw, const std::vector<Line>& lines) {
        for (int k = 0; k < 4; ++k) {
            texture_offset = device->fakeAspect * k / 4;
            check(screen + ", backdrop " + std::to_string(k), draw, texts(lines));
        }
    }
    // A menu screen whose text lies on the dark glass, away from the moving
    // backdrop: one place of its cycle is enough.
    void onGlass(const std::string& screen, const std::function<void()>& draw,
                 const std::vector<Line>& lines) {
        texture_offset = 0;
        check(screen, draw, texts(lines));
    }
    // The shell draws the current player's name over the menu screens.
    void withProfileLabel(const std::function<void()>& draw) {
        draw();
        glEnable(GL_TEXTURE_2D);
        drawProfileLabel(globalResources()->allcapsSmallFont.get(), r, device->fakeWidth);
    }
};

TEST_F(ReadableTable, MenuScreens) {
    const float w = device->fakeWidth;
    const Box profileLabel{w - 330, 715, w, 767};
    {
        MainMenu m;
        m.logoDrop = 0;
        overBackdrop("Main menu",
                     [&] {
                         overlay();
                         m.draw(0);
                     },
                     {{"Play Game, lit blue", BLUE, menuRow(110, 580, 0), LINE},
                      {"Exit, red", RED, menuRow(110, 580, 4), LINE}});
    }
    {
        OptionsMenu m;
        const float x = w * 411 / 1024;
        overBackdrop("Options",
                     [&] {
                         overlay();
                         m.draw(0);
                     },
                     {{"OPTIONS", RED, Box{360, 590, 800, 700}, TITLE},
                      {"Choose Profile, lit blue", BLUE, menuRow(x, 580, 0), LINE},
                      {"Go Back, red", RED, menuRow(x, 580, 5), LINE}});
    }
    {
        VideoOptionsMenu m;
        overBackdrop("Video Options",
                     [&] {
                         overlay();
                         m.draw();
                     },
                     {{"VIDEO OPTIONS", RED, Box{w / 2 - 350, 590, w / 2 + 350, 700}, TITLE}});
    }
    twoPlayers();
    for (int lit : {0, 4}) {
        PlayerSelectMenu m;
        m.menu.selection = lit;
        m.menu.jumpToSelection();
        const float x = w * 385 / 1024;
        overBackdrop(lit == 0 ? "Choose Profile" : "Choose Profile, Go Back lit",
                     [&] {
                         overlay();
                         m.draw(0);
                     },
                     {{"CHOOSE PROFILE", RED, Box{w / 2 - 330, 615, w / 2 + 330, 710}, TITLE},
                      {lit == 0 ? "Add Player, lit blue" : "Add Player, blue", BLUE, menuRow(x, 590, 0), LINE},
                      {lit == 4 ? "Go Back, lit red" : "Go Back, red", RED, menuRow(x, 590, 4), LINE}});
    }
    for (bool tiers : {false, true}) {
        PlayGameMenu m;
        m.setMaxDifficultyLevel(5);
        if (tiers) {
            m.state = PlayGameMenu::TIER_PAGE;
            m.pageSlide = 1;
            m.chosenDifficulty = -1;
        }
        overBackdrop(tiers ? "Main Game" : "Play Game",
                     [&] {
                         overlay();
                         withProfileLabel([&] { m.draw(0); });
                     },
                     {{tiers ? "MAIN GAME" : "PLAY GAME", RED, Box{w / 2 - 330, 600, w / 2 + 330, 710}, TITLE},
                      {"Profile: Alice", WHITE, profileLabel, LINE}});
    }
    {
        Credits c;
        overBackdrop("Credits",
                     [&] {
                         overlay();
                         c.draw();
                     },
                     {{"VAULTWING CREDITS", RED, Box{w / 2 - 450, 605, w / 2 + 450, 710}, TITLE}});
    }
    {
        // The question that deletes a profile: the list's title row above No and Yes.
        PlayerSelectMenu m;
        m.state = PlayerSelectMenu::PLAYER_CONFIRM_REMOVE;
        m.removeIndex = 1;
        m.reloadPlayers();
        m.menu.jumpToSelection();
        ASSERT_EQ("Really remove Bobby?", m.menu.title);
        const float x = w * 385 / 1024;
        // The list stands lower than the player list, its title a row above it.
        const Box no = menuRow(x, 500, 0);
        const Box question{no.x0, no.y0 + ShipMenu::ROW_PITCH, no.x1 + 200, no.y1 + ShipMenu::ROW_PITCH};
        onGlass("Choose Profile, remove question",
                [&] {
                    overlay();
                    m.draw(0);
                },
                {{"Really remove Bobby?", BLUE, question, LINE}, {"No, lit blue", BLUE, no, LINE}});
    }
    for (const auto state : {PlayerSelectMenu::PLAYER_ENTER_NAME, PlayerSelectMenu::PLAYER_ENTER_PASSWORD}) {
        // The prompts of a new online player, with what was typed under them.
        PlayerSelectMenu m;
        m.state = state;
        m.entry.text = "Bobby7";
        const float x = w * 385 / 1024;
        const bool name = state == PlayerSelectMenu::PLAYER_ENTER_NAME;
        onGlass(name ? "Choose Profile, name prompt" : "Choose Profile, password prompt",
                [&] {
                    overlay();
                    m.draw(0);
                },
                {{name ? "Enter Player Name" : "Enter Password", BLUE, Box{x - 10, 435, x + 560, 520}, LINE},
                 {"typed entry", BLUE, Box{x - 10, 345, x + 400, 430}, LINE}});
    }
    {
        LevelSelect ls;
        overBackdrop("Level browser",
                     [&] {
                         overlay();
                         ls.draw(0);
                     },
                     {{"SELECT LEVEL", RED, Box{w * 0.49f, 300, w * 0.97f, 690}, TITLE},
                      // The wheel's middle line, the selected entry, right of
                      // the arrow beside it (which moves with the clock and
                      // reaches x 80).
                      {"Go Back, lit red", RED, Box{82, 350, 330, 418}, LINE}});
    }
    {
        // The tip box's heading over the player list, the box fully in.
        PlayerSelectMenu m;
        m.onlineTip.shown = true;
        m.onlineTip.animation = 1;
        overBackdrop("Choose Profile, tip",
                     [&] {
                         overlay();
                         m.draw(0);
                     },
                     {{"Tip, red", RED, Box{w - 305, 150, w - 5, 205}, LINE}});
    }
    {
        // The server popup's heading on the same glass, over the player list.
        g_syncScoresStatus.setStatus("Sending scores");
        PlayerSelectMenu m;
        SyncScoresStatusRenderer status;
        status.alpha = 1;
        overBackdrop("Choose Profile, server popup",
                     [&] {
                         overlay();
                         m.draw(0);
                         status.draw("Communicating with server...", 0);
                     },
                     {{"popup heading, red", RED, Box{w / 2 - 267, 355, w / 2 + 193, 445}, LINE}});
    }
    {
        // The server popup asking for a password, as a login that failed does.
        PlayerSelectMenu m;
        SyncScoresStatusRenderer status;
        status.alpha = 1;
        status.textEntryShare = 1;
        status.textEntryLabel = "Password:";
        status.textEntry.text = "secret7";
        // Where the popup puts its label and the field, from its layout.
        const float left = w / 2 - SyncScoresStatusRenderer::BOX_WIDTH / 2;
        const float top = 360 + status.boxHeight() / 2, bottom = 360 - status.boxHeight() / 2;
        const float Lb = globalResources()->basicFont->charset.lineHeight;
        const float label = top - 185;
        onGlass("Choose Profile, server popup asking",
                [&] {
                    overlay();
                    m.draw(0);
                    status.draw("Log In", 0);
                },
                {{"Password:, white", WHITE, Box{left + 30, label - 8, left + 330, label + 0.7f * Lb}, LINE},
                 {"password typed, white", WHITE,
                  Box{left + 30, bottom + 60, left + 330, bottom + 70 + 1.5f * Lb}, LINE}});
    }
}

// The level-end screen over the halted game, failed and completed, in the
// level browser and in a campaign run, with its question and its name entry.
TEST_F(ReadableTable, LevelEndOverLevels) {
    const float cx = device->fakeWidth / 2;
    const float L = globalResources()->allcapsSmallFont->charset.lineHeight;
    const float Lb = globalResources()->basicFont->charset.lineHeight;
    // The box's first and last time lines, from the screen's layout.
    auto timeLine = [&](const LevelEndMenu& m, int line) {
        const float top = 280 + LevelEndMenu::boxHeight(m.menu.getHeight(), L, !m.totalTimeText.empty()) / 2;
        const float y = line == 0 ? top - 4 - L : top - 8 - 2 * L;
        return Box{cx - 185, y - 6, cx + 195, y + 0.65f * L + 6};
    };
    for (const char* level : {DARKEST, LIGHTEST}) {
        SCOPED_TRACE(level);
        Game g;
        start(g, level);
        const std::string name = displayName(level);
        LevelEndMenu m;
        auto draw = [&] { drawLevelEnd(g, m); };

        m.startLevelSelectDeathMenu(name, 61250, false, "");
        showFully(m);
        check("Level Failed, browser, " + name, draw,
              texts({{"LEVEL FAILED", RED, Box{cx - 420, 540, cx + 420, 660}, TITLE},
                     {"Level Time", RED, timeLine(m, 0), LINE}}));
        m.startLevelSelectDeathMenu(name, 0, false, "");
        showFully(m);
        check("Level Failed, not started, " + name, draw,
              texts({{"Level Not Started", RED, timeLine(m, 0), LINE}}));

        // A failed level of a run shows the run's time alone.
        m.startMainGameDeathMenu(name, 61250, 95000, 2, 20);
        showFully(m);
        check("Level Failed, campaign, " + name, draw, texts({{"Total Time", RED, timeLine(m, 0), LINE}}));
        // Save and Quit asks first: the question is the list's title row.
        m.state = LevelEndMenu::SAVE_AND_QUIT;
        m.confirmMenu.title = "Save and Quit?";
        {
            const float top = 280 + LevelEndMenu::boxHeight(m.menu.getHeight(), L, false) / 2;
            const float b = top - 4 - L - 96 - m.confirmMenu.rowHeight() + ShipMenu::ROW_PITCH;
            check("Level Failed, Save and Quit?, " + name, draw,
                  texts({{"Save and Quit?", RED, Box{cx - 108, b - 6, cx + 250, b + m.confirmMenu.rowHeight() + 6},
                          LINE}}));
        }

        // Naming a replay with a name in use asks first, in the same place.
        m.startLevelSelectWinMenu(name, 61250, false, "");
        showFully(m);
        m.state = LevelEndMenu::OVERWRITE;
        {
            const float top = 280 + LevelEndMenu::boxHeight(m.menu.getHeight(), L, false) / 2;
            const float b = top - 4 - L - 96 - m.confirmMenu.rowHeight() + ShipMenu::ROW_PITCH;
            check("Level Complete, Overwrite?, " + name, draw,
                  texts({{"Overwrite?", RED,
                          Box{cx - 108, b - 6, cx + 250, b + m.confirmMenu.rowHeight() + 6}, LINE}}));
        }

        m.startMainGameWinMenu(name, 61250, 95000, 1, 20);
        showFully(m);
        check("Level Complete, campaign, " + name, draw,
              texts({{"Level Time", RED, timeLine(m, 0), LINE}, {"Total Time", RED, timeLine(m, 1), LINE}}));

        // Naming the replay: the prompt and the name being typed under it.
        m.startLevelSelectWinMenu(name, 61250, false, "");
        showFully(m);
        m.state = LevelEndMenu::NAME_ENTRY;
        m.nameEntry.text = "Best run";
        {
            const float top = 280 + LevelEndMenu::boxHeight(m.menu.getHeight(), L, false) / 2;
            const float prompt = top - 4 - L - 16 - L;
            const float typed = prompt - 0.65f * L - 32;
            check("Level end, name entry, " + name, draw,
                  texts({{"Enter Replay Name", BLUE, Box{cx - 185, prompt - 6, cx + 195, prompt + 0.65f * L + 6},
                          LINE},
                         {"replay name typed", BLUE, Box{cx - 190, typed - 8, cx + 195, typed + 1.5f * Lb + 6},
                          LINE}}));
        }
    }
}

// The HUD of a campaign run over the levels lightest and darkest at the top
// of the screen: the timer, the level's name and its number in the run.
TEST_F(ReadableTable, HudOverBrightSky) {
    const float w = device->fakeWidth;
    MainGame run;
    run.active = true;
    globalResources()->mainGame = &run;
    for (const char* level : {"lev/Psycho/Inverted Spire.quib", "lev/Noob/Long Hall.quib", LIGHTEST}) {
        SCOPED_TRACE(level);
        Game g;
        start(g, level);
        g.levelNumber = 1;
        ASSERT_EQ(STATE_RUNNING, g.state);
        // A tutorial's hint box, slid fully in.
        const bool hint = level == LIGHTEST;
        g.hintBox.animation = 1;
        std::vector<Line> lines{{"timer, white", WHITE, Box{w / 2 - 120, 665, w / 2 + 120, 745}, LINE},
                                {"level name, yellow", YELLOW, Box{w / 2 + 40, 698, w - 2, 765}, LINE},
                                {"level number, blue", BLUE, Box{w / 2 + 40, 695, w - 2, 765}, LINE}};
        if (hint) lines.push_back({"hint's Tip, red", RED, Box{w - 305, 150, w - 5, 205}, LINE});
        check(
            "HUD, " + displayName(level),
            [&] {
                drawGameThen2D(g);
                g.drawOrtho(true);
                if (hint) g.drawTextboxes();
            },
            texts(lines));
    }
}

// The continue screen over the campaign level restarted behind it, as the
// shell draws it: the game, the level's name, then the screen, settled in its
// menu state. One level of each tier's sky: in each, the level where the
// screen's lines read lowest when every shipped level was measured (Bedlam
// behind the title, Needle Row and Leap behind the warning line).
TEST_F(ReadableTable, ContinueOverLevels) {
    const float cx = device->fakeWidth / 2;
    MainGame run;
    run.active = true;
    globalResources()->mainGame = &run;
    const std::vector<std::string> levels{
        LIGHTEST, "lev/Noob/Echo Loop.quib",    "lev/Medium/Needle Row.quib",
        DARKEST,  "lev/Zesty/Storm Drain.quib", "lev/Psycho/Bedlam.quib"};
    for (const std::string& level : levels) {
        SCOPED_TRACE(level);
        Game g;
        start(g, level);
        g.levelNumber = 3;
        ContinueMenu m;
        m.restart(75250, 2);
        m.state = ContinueMenu::MENU;
        m.fade = 0.35f;
        const float listY = 294;  // where the screen draws its Yes / No list from
        check(
            "Continue, " + displayName(level),
            [&] {
                drawGameThen2D(g);
                g.drawLevelName();
                m.draw();
            },
            texts({{"GAME OVER", RED, Box{cx - 360, 545, cx + 360, 690}, TITLE},
                   {"Continue?, red", RED, Box{cx - 190, 365, cx + 190, 445}, LINE},
                   {"times, green", GREEN, Box{cx - 150, 300, cx + 190, 385}, LINE},
                   {"Yes, lit blue", BLUE, menuRow(cx - 50, listY, 0), LINE},
                   {"No, blue", BLUE, menuRow(cx - 50, listY, 1), LINE},
                   {"15 seconds warning, white", WHITE, Box{cx - 330, 25, cx + 330, 100}, LINE}}));
    }
}

// The level editor's questions: white on its grey dialog, over the level's grid.
TEST_F(ReadableTable, EditorQuestions) {
    Editor ed;
    for (const char* question :
         {"If you exit you will lose any unsaved changes. Do you want to exit?", "Overwrite?"}) {
        SCOPED_TRACE(question);
        ed.questionDialog(question, Editor::DIALOG_EXIT);
        // The dialog's text box, above its Ok and Cancel buttons.
        const Qor::Vector2<float> at = ed.messageDialog->position, size = ed.messageDialog->size;
        check(
            std::string("Editor, ") + question,
            [&] {
                glClearColor(0, 0, 0, 1);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                ed.update(0);
            },
            texts({{question, WHITE, Box{at.x + 4, at.y + 50, at.x + size.x - 4, at.y + size.y - 4}, LINE}}));
    }
}

// The editor's file list on its grey dialog: the row back up, a folder and a
// level, each in its own colour.
TEST_F(ReadableTable, EditorFileList) {
    ASSERT_TRUE(createDirectories(path("levels/Sub")));
    ASSERT_TRUE(writeFile(path("levels/mine.quib"), "x"));
    Editor ed;
    ed.fileDialog->visible = true;
    ed.fileDialog->setBaseDir(path("levels"));
    ed.dialog = Editor::DIALOG_OPEN;
    ASSERT_EQ(3u, ed.fileDialog->entries.size());
    // The list's rows from the top of its area, in the dialog's place.
    const Qor::Vector2<float> at = ed.fileDialog->position;
    const float* area = ed.fileDialog->listArea;
    const float top = at.y + area[1] + area[3], lineHeight = editordraw::lineHeight();
    auto row = [&](int i) {
        return Box{at.x + area[0] + 2, top - (i + 1) * lineHeight, at.x + area[0] + area[2] - 2,
                   top - i * lineHeight - 1};
    };
    const Ink MAGENTA = [](const unsigned char* p) {
        return p[0] >= 100 && p[2] >= 100 && std::min(p[0], p[2]) - p[1] >= 60;
    };
    check(
        "Editor, file list",
        [&] {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            ed.update(0);
        },
        texts({{"Back, red", RED, row(0), LINE},
               {"Sub, magenta", MAGENTA, row(1), LINE},
               {"mine.quib, white", WHITE, row(2), LINE}}));
}
