// One frame of the shell on the real device: the cross-over's flash and the
// frame that reaches the exit screen.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>

#include "app_fixture.h"
#include "device.h"
#include "game.h"
#include "gl_test.h"
#include "loadingscreen.h"
#include "playgamemenu.h"
#include "renderer.h"
#include "resourcelist.h"
#include "shell.h"
#include "soundswitch.h"
#include "startuprecords.h"
#include "tiptextbox.h"

namespace {

class ShellFrameGLTest : public apptest::AppTest {
protected:
    Qor::SmartPtr<Qor::Device> device;
    std::unique_ptr<Game> game;
    std::unique_ptr<Shell> shell;

    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(writeFile(path("config.ini"), "[Video]\nfullscreen=0\nwidth=320\nheight=240\nvsync=0\n"));
        loadConfig();
        createGlobalResources();
        globalResources()->userDataRoot = tempDir();
        vwtest::pinSoftwareGLDriver();
        device = Qor::createDevice(320, 240, false);
        globalResources()->calcMatrices();
        game.reset(new Game);
        Shell::Screens s;
        s.game = game.get();
        shell.reset(new Shell(s));
    }
    void TearDown() override {
        shell.reset();
        game.reset();
        freeGlobalResources();
        device = Qor::SmartPtr<Qor::Device>();
        AppTest::TearDown();
    }

    // The frame just shown. Mesa's software driver keeps the back buffer's
    // contents across the swap (its front buffer cannot be read back here).
    static std::vector<unsigned char> shownPixel(int x, int y) {
        std::vector<unsigned char> p(4);
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }
};

// At the midpoint no screen is drawn and the flash covers the window in white.
TEST_F(ShellFrameGLTest, MidpointIsAllWhite) {
    glDisable(GL_BLEND);  // whatever a screen left behind
    shell->transition.current = SCREEN_TRANSITION;
    shell->transition.previous = SCREEN_MAIN_MENU;
    shell->transition.next = SCREEN_ATTRACT_REPLAY;
    shell->transition.progress = 0.5f;
    device->frameLength = 0;
    ASSERT_TRUE(shell->frame());
    for (auto xy : {std::make_pair(1, 1), std::make_pair(160, 120), std::make_pair(318, 238)}) {
        std::vector<unsigned char> p = shownPixel(xy.first, xy.second);
        EXPECT_GE(p[0], 250) << xy.first << "," << xy.second;
        EXPECT_GE(p[1], 250);
        EXPECT_GE(p[2], 250);
    }
}

// Before the midpoint the flash is translucent, whatever blending state the
// screens left behind.
TEST_F(ShellFrameGLTest, FlashBlendsOverTheScreen) {
    glClearColor(0, 0, 0, 1);
    device->renderer->clearScreen(true, true, false);
    glDisable(GL_BLEND);
    shell->transition.current = SCREEN_TRANSITION;
    shell->transition.previous = SCREEN_MAIN_MENU;  // nothing to draw in this build
    shell->transition.next = SCREEN_ATTRACT_REPLAY;
    shell->transition.progress = 1.0f / 6;  // sin(pi / 6) = 0.5
    device->frameLength = 0;
    ASSERT_TRUE(shell->frame());
    std::vector<unsigned char> p = shownPixel(160, 120);
    EXPECT_NEAR(p[0], 128, 3);
    EXPECT_NEAR(p[1], 128, 3);
    EXPECT_NEAR(p[2], 128, 3);
}

// The frame in which the change to the exit screen passes its midpoint ends
// early: the caller then runs the orderly exit.
TEST_F(ShellFrameGLTest, ExitScreenEndsTheLoop) {
    shell->goToScreen(SCREEN_EXIT);
    device->frameLength = 0.1f;
    EXPECT_TRUE(shell->frame());  // progress 0.2: the main menu still shows
    device->frameLength = 0.2f;
    EXPECT_FALSE(shell->frame());  // progress 0.6: the exit screen is active
    EXPECT_TRUE(shell->isScreenActive(SCREEN_EXIT));
}

// The loading screen's row of ten boxes: boxes 0..k lit, the rest dark red, the
// row ending 35 units from the right edge, 25 to 35 units above the bottom.
TEST_F(ShellFrameGLTest, ProgressBarLightsBoxesUpToTheStep) {
    Qor::Renderer* r = device->renderer;
    r->setMatrix(Qor::PROJECTION, globalResources()->ortho);
    r->setMatrix(Qor::MODELVIEW, Qor::Matrix4::makeIdentity());
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glClearColor(0, 0, 0, 1);
    r->clearScreen(true, true, false);
    drawProgressBar(3, 10, 1.0f);
    const float w = device->fakeWidth, h = device->fakeHeight;
    auto at = [&](int box) {
        const float x = w - 10 - 300 + 30 * box;
        std::vector<unsigned char> p(4);
        glReadBuffer(GL_BACK);
        glReadPixels((int)(x / w * 320), (int)(30 / h * 240), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    };
    for (int box = 0; box < 10; ++box) {
        std::vector<unsigned char> p = at(box);
        if (box <= 3) {
            EXPECT_GE(p[0], 250) << box;
            EXPECT_NEAR(p[1], 77, 3) << box;
        } else {
            EXPECT_NEAR(p[0], 102, 3) << box;
            EXPECT_EQ(p[1], 0) << box;
        }
    }

    // The fade-out: all lit, dimmed together.
    r->clearScreen(true, true, false);
    drawProgressBar(10, 10, 0.5f);
    for (int box = 0; box < 10; ++box) {
        std::vector<unsigned char> p = at(box);
        EXPECT_NEAR(p[0], 128, 3) << box;
        EXPECT_NEAR(p[1], 38, 3) << box;
    }
}

}  // namespace

namespace {

// Trouble with the player's files (a damaged file kept aside, a folder that
// cannot be written) shows in the main menu's tip box, also to a player with a
// profile of his own, who otherwise gets no tip.
TEST_F(ShellFrameGLTest, MainMenuTellsOfTroubleWithThePlayersFiles) {
    TipTextBox tip;
    Shell::Screens s;
    s.game = game.get();
    s.tipBox = &tip;
    shell.reset(new Shell(s));
    PlayerProfile kim;
    kim.name = "kim";
    kim.buildGUID();
    globalResources()->profileManager.checkAddProfileCaseInsensitive(kim.GUID);  // added and current
    shell->transition.cut(SCREEN_MAIN_MENU);
    device->frameLength = 0.1f;
    clearUserFilesNotice();
    EXPECT_TRUE(shell->frame());
    EXPECT_FALSE(tip.shown);
    addUserFilesNotice("profiles.dat was damaged; it is kept as profiles.dat.damaged.");
    EXPECT_TRUE(shell->frame());
    EXPECT_TRUE(tip.shown);
    clearUserFilesNotice();
}

}  // namespace

namespace {

// A campaign that could not start tells why in a panel on the play-game menu,
// which goes away with the menu.
TEST_F(ShellFrameGLTest, PlayGameMenuTellsWhyTheCampaignDidNotStart) {
    TipTextBox notice;
    PlayGameMenu menu;
    Shell::Screens s;
    s.game = game.get();
    s.playGameMenu = &menu;
    s.noticeBox = &notice;
    shell.reset(new Shell(s));
    shell->transition.cut(SCREEN_PLAY_GAME_MENU);
    device->frameLength = 0.1f;
    EXPECT_TRUE(shell->frame());
    EXPECT_FALSE(notice.shown);
    shell->backToCampaignMenuTelling("The Noob tier has no levels; the campaign cannot start.");
    shell->transition.cut(SCREEN_PLAY_GAME_MENU);
    EXPECT_TRUE(shell->frame());
    EXPECT_TRUE(notice.shown);
    EXPECT_EQ(notice.title, "Warning");
}

}  // namespace
