// The screens that open straight after a game or after a Return (the level-end
// screen in each variant, the screen coming back after its replay was viewed,
// the continue screen and the campaign end screen) choose nothing with a press
// made before they were shown or in their first moments, and act at once on a
// fresh press after that. Their first moments are the time they have been in
// sight, however long or short the frames: a slow machine's long frames must
// not end them before the panel was drawn and could be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "continuemenu.h"
#include "fronta_fixture.h"
#include "gameendscreen.h"
#include "globalconfig.h"
#include "inputdelay.h"
#include "levelendmenu.h"
#include "maingame.h"

using fronta::ESC;
using fronta::RET;

namespace {

// A frame length that adds up exactly, so the first moments have no rounding
// at their end.
constexpr float DT = 1.0f / 16;
// The most a frame shows a panel for, as a player sees it: a frame at about 30
// a second. A longer frame (a stall, a slow machine) is not longer sight.
constexpr double NORMAL_FRAME = 1.0 / 32;
// The level-end rows fade in over a second; from half strength they can be read.
constexpr float READABLE_FADE = 0.5f;

void noMusic(float) {}

// One screen under test: how it is opened, one frame of it, whether it is shown
// yet, and what the first row (or its key) gives when taken.
struct Screen {
    const char* what;
    std::function<void()> open;
    std::function<int(float)> update;
    std::function<bool()> shown;
    int nothing;
    int chosen;
    // Whether its rows are drawn strong enough to be read (the screens without
    // a fade of their own always are).
    std::function<bool()> readable = [] { return true; };
};

class ShownLockTest : public fronta::FrontTest {
protected:
    void SetUp() override {
        FrontTest::SetUp();
        if (HasFatalFailure()) return;
        globalResources()->mainGame = &run;
        savedMusic = ContinueMenu::setMusic;
        ContinueMenu::setMusic = noMusic;
    }
    void TearDown() override {
        ContinueMenu::setMusic = savedMusic;
        g_config.restoreDefault("Sound", "musicvolume");
        FrontTest::TearDown();
    }

    std::vector<Screen> screens() {
        std::vector<Screen> list;
        auto levelEnd = [&](const char* what, std::function<void()> open, int chosen) {
            list.push_back({what, open, [this](float dt) { return end.update(dt); },
                            [this] { return end.showDelay <= 0 && end.fade > 0; }, LevelEndMenu::NOTHING,
                            chosen, [this] { return end.fade >= READABLE_FADE; }});
        };
        levelEnd(
            "browser level complete", [this] { end.startLevelSelectWinMenu("intro", 5000, false, ""); },
            LevelEndMenu::RETRY);
        levelEnd(
            "browser level failed", [this] { end.startLevelSelectDeathMenu("intro", 5000, false, ""); },
            LevelEndMenu::RETRY);
        levelEnd(
            "watched replay ended", [this] { end.startLevelSelectWinMenu("intro", 5000, true, ""); },
            LevelEndMenu::WATCH_AGAIN);
        levelEnd(
            "watched named replay ended",
            [this] { end.startLevelSelectDeathMenu("intro", 5000, true, "run1"); },
            LevelEndMenu::WATCH_AGAIN);
        levelEnd(
            "campaign level complete", [this] { end.startMainGameWinMenu("intro", 5000, 9000, 2, 5); },
            LevelEndMenu::CONTINUE);
        levelEnd(
            "campaign level failed", [this] { end.startMainGameDeathMenu("intro", 5000, 9000, 2, 5); },
            LevelEndMenu::RETRY);
        // "View Replay" leaves the screen; when the replay is over it comes back
        // as it was left, fading in again. The Return that chose it may still
        // be down.
        levelEnd(
            "back from View Replay",
            [this] {
                end.startLevelSelectWinMenu("intro", 5000, false, "");
                keysDown({});
                for (int i = 0; i < 20; ++i) idle([this] { end.update(DT); });
                end.menu.selection = 1;
                keysDown({RET});
                ASSERT_EQ(LevelEndMenu::VIEW_REPLAY, end.update(DT));
                end.menu.selection = 0;
            },
            LevelEndMenu::RETRY);
        list.push_back({"continue screen",
                        [this] {
                            cont.restart(9000, 0);
                            for (int i = 0; i < 100 && cont.state == ContinueMenu::FADING_IN; ++i)
                                idle([this] { cont.update(DT); });
                            ASSERT_EQ(ContinueMenu::MENU, cont.state);
                        },
                        [this](float dt) { return cont.update(dt); }, [] { return true; }, ContinueMenu::NOTHING,
                        ContinueMenu::YES});
        list.push_back({"campaign end screen", [this] { gameEnd.setup(2, 9000, 0); },
                        [this](float dt) { return gameEnd.update(dt); }, [] { return true; }, 0, 1});
        return list;
    }

    // A frame in which the same keys stay down as in the one before.
    template <class F>
    void idle(F&& step) {
        keys->endFrame();
        step();
    }

    MainGame run;
    LevelEndMenu end;
    ContinueMenu cont;
    GameEndScreen gameEnd;
    void (*savedMusic)(float) = nullptr;
};

}  // namespace

TEST_F(ShownLockTest, APressHeldFromBeforeTheScreenChoosesNothing) {
    for (const Screen& s : screens()) {
        SCOPED_TRACE(s.what);
        // Return goes down in the frame the screen opens, and stays down.
        keysDown({RET});
        s.open();
        for (int i = 0; i < 40; ++i) {
            EXPECT_EQ(s.nothing, s.update(DT)) << "frame " << i;
            keysDown({RET});
        }
        keysDown({});
    }
}

// Frames of 1/16 s; of 0.3 s, as on a slow machine drawing in software at a
// high resolution; and many short ones.
TEST_F(ShownLockTest, APressInTheFirstMomentsChoosesNothingAFreshOneAfterActsAtOnce) {
    for (const float dt : {DT, 0.3f, 1.0f / 256}) {
        for (const Screen& s : screens()) {
            SCOPED_TRACE(std::string(s.what) + ", frames of " + std::to_string(dt) + " s");
            auto update = [&] { return s.update(dt); };
            s.open();
            keysDown({});
            // Return tapped in every frame until the screen shows, and in the
            // frame it appears: that frame passed before it was first drawn.
            do {
                EXPECT_EQ(s.nothing, tap({RET}, update));
            } while (!s.shown());
            // Escape and Return in every frame until the panel has been in
            // sight for its first moments.
            double sight = 0;
            int frame = 0;
            for (; frame < 1000; ++frame) {
                sight += std::min<double>(dt, NORMAL_FRAME);
                if (sight >= SHOWN_INPUT_DELAY) break;
                ASSERT_EQ(s.nothing, tap({frame % 2 ? ESC : RET}, update)) << "frame " << frame << ", " << sight << " s";
            }
            // The next press is taken in the frame it comes, the rows readable.
            EXPECT_EQ(s.chosen, tap({RET}, update)) << "frame " << frame;
            EXPECT_TRUE(s.readable());
        }
    }
}

// Frames of 150 ms and presses of 40 ms, each between two frames: a Return
// tapped as the screen opens chooses nothing, and one tapped well after its
// first moments chooses once, in the frame after it.
TEST_F(ShownLockTest, AQuickTapIsLockedOutEarlyAndTakenOnceLater) {
    const int frameMs = 150;
    const int lateMs = 6000;  // past the first moments at any frame length
    for (const Screen& s : screens()) {
        SCOPED_TRACE(s.what);
        keysDown({});
        s.open();
        std::vector<int> chosenAt;
        int now = 0;
        keys->play({{RET, 10, 50}, {RET, 70, 110}, {RET, lateMs + 10, lateMs + 50}}, frameMs, [&] {
            now += frameMs;
            if (s.update(frameMs / 1000.0f) != s.nothing) chosenAt.push_back(now);
        });
        EXPECT_EQ(std::vector<int>{lateMs + frameMs}, chosenAt);
    }
}
