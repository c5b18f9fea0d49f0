// One frame of the main loop: the 3-D game view, the game's update, each
// screen's drawing and update in a fixed order, the overlays, the screenshot key
// and the end of the frame. A screen is drawn while it is active (also during a
// cross-over) and updated while it is current.
#include <GL/gl.h>
#include <SDL/SDL.h>

#include "bitmapfont.h"
#include "device.h"
#include "draw2d.h"
#include "fastlightning.h"
#include "game.h"
#include "input.h"
#include "keybindings.h"
#include "levelendmenu.h"
#include "levelselect.h"
#include "maingame.h"
#include "music.h"
#include "playgamemenu.h"
#include "profilelabel.h"
#include "renderer.h"
#include "resourcelist.h"
#include "scoredatalock.h"
#include "screenshot.h"
#include "shell.h"
#include "soundregistry.h"
#include "tiptextbox.h"

#ifndef VW_NOTICE_TEXT
#define VW_NOTICE_TEXT ""
#endif
#ifndef VW_WEB_ADDRESS
#define VW_WEB_ADDRESS ""
#endif

namespace {

// Both matrices are replaced outright, so nothing left on them by an earlier pass carries over.
// frame() calls this once for the 3-D game view and again for the flat screens.
void setMatrices(Qor::Renderer* r, const Qor::Matrix4& projection) {
    r->setMatrix(Qor::MODELVIEW, Qor::Matrix4::makeIdentity());
    r->setMatrix(Qor::PROJECTION, projection);
}

void drawNoticeLines(Qor::BitmapFont* font, Qor::Renderer* r) {
    glColor4f(1, 1, 1, 1);
    r->pushMatrix(Qor::MODELVIEW);
    r->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Qor::Vector3(10, 3, 0)));
    r->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeScale(Qor::Vector3(0.6f, 0.6f, 1)));
    renderShadowFont(font, VW_NOTICE_TEXT, Qor::Vector2<float>(3, -3), Qor::Vector3(0, 0, 0));
    r->pushMatrix(Qor::MODELVIEW);
    r->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Qor::Vector3(0, 60, 0)));
    renderShadowFont(font, VW_WEB_ADDRESS, Qor::Vector2<float>(3, -3), Qor::Vector3(0, 0, 0));
    r->popMatrix(Qor::MODELVIEW);
    r->popMatrix(Qor::MODELVIEW);
}

}  // namespace

// Screen results are acted on in the middle of the frame, and each test below reads the transition
// afresh. When a handler calls goToScreen(), current usually becomes -1, so no later screen is
// updated in this frame, while the screen being left is still drawn because progress is 0.
bool Shell::frame() {
    Qor::Device* dev = Qor::globalDevice();
    Qor::Renderer* r = dev->renderer;
    Qor::Input& input = *dev->input;
    ResourceList* res = globalResources();
    const float dt = dev->frameLength;
    const bool runActive = s.mainGame && s.mainGame->active;

    musicUpdate();
    if (isScreenActive(SCREEN_EDITOR)) {
        glClearColor(0.06f, 0.06f, 0.07f, 1.0f);
        r->clearScreen(true, true, false);
        FastLightning::updateRandVars(dt);
    } else {
        // Every other screen covers the window with its background or the game.
        r->clearScreen(false, true, false);
    }

    setMatrices(r, res->projection);
    glEnable(GL_DEPTH_TEST);
    glColor4f(1, 1, 1, 1);
    // Runs before any drawing. A change begun further down therefore stays at progress 0 until the
    // next frame; a frame of 0.02 s then adds 0.04.
    advanceTransition(dt);

    if (s.game) {
        if (isScreenActive(SCREEN_GAME) || isScreenActive(SCREEN_PLAYTEST) ||
            isScreenActive(SCREEN_ATTRACT_REPLAY))
            s.game->draw(true, runActive);
        // The halted game behind the menus after a level.
        if (isScreenActive(SCREEN_LEVEL_END)) s.game->draw(false, runActive);
        if (isScreenActive(SCREEN_CONTINUE)) s.game->draw(false, runActive);
        // Comes after the 3-D drawing, so the picture shows the previous update. An attempt that
        // ends here cuts to the level-end screen, and the flat passes below already belong to that
        // screen.
        updateGames(dt, input);
    }

    setMatrices(r, res->ortho);
    glDisable(GL_DEPTH_TEST);

    if (s.levelSelect) {
        if (isScreenActive(SCREEN_LEVEL_SELECT)) s.levelSelect->draw(dt);
        // Tested on current, not on being active: a browser that is fading in or out is drawn but
        // takes no input.
        if (transition.current == SCREEN_LEVEL_SELECT) {
            s.levelSelect->update(dt);
            levelSelectResult();
        }
    }

    if (s.game) {
        if (isScreenActive(SCREEN_GAME) || isScreenActive(SCREEN_PLAYTEST)) s.game->drawOrtho(true);
        if (isScreenActive(SCREEN_LEVEL_END) || isScreenActive(SCREEN_CONTINUE)) s.game->drawLevelName();
        if (isScreenActive(SCREEN_ATTRACT_REPLAY)) s.game->drawOrtho(false);
        if (isScreenActive(SCREEN_GAME) || isScreenActive(SCREEN_PLAYTEST) ||
            isScreenActive(SCREEN_LEVEL_END))
            s.game->drawTextboxes();
    }

    idleWatch(dt, input);

    frameMainMenu(dt);

    if (s.playGameMenu && isScreenActive(SCREEN_PLAY_GAME_MENU)) {
        int highest;
        {
            // The lock covers only the profile read. The number is copied out and the block closed
            // before the menu draws.
            ScoreDataLock lock;
            highest = res->profileManager.getCurrentProfile().highestDifficultyUnlocked();
        }
        s.playGameMenu->setMaxDifficultyLevel(highest);
        s.playGameMenu->draw(dt);
        if (s.noticeBox) {
            // goToScreen() clears the notice on the way to any other screen, so the panel is told
            // to hide while the menu is still fading out.
            s.noticeBox->shown = !menuNotice.empty();
            s.noticeBox->draw(dt);
        }
    }
    if (s.playGameMenu && transition.current == SCREEN_PLAY_GAME_MENU)
        playGameMenuResult(s.playGameMenu->update(dt));

    frameOptionScreens(dt, input);

    if ((isScreenActive(SCREEN_MAIN_MENU) || isScreenActive(SCREEN_CREDITS)) && res->allcapsSmallFont)
        drawNoticeLines(res->allcapsSmallFont.get(), r);

    frameCampaignEndAndCredits(dt);

    if (s.levelEndMenu) {
        // Updated before it is drawn, unlike the browser and the play-game menu. A level end
        // reached in updateGames() thus gets its first update ahead of its first picture.
        if (transition.current == SCREEN_LEVEL_END) levelEndResult(s.levelEndMenu->update(dt));
        if (isScreenActive(SCREEN_LEVEL_END)) s.levelEndMenu->draw();
    }

    frameContinue(dt);

    // The exit screen is never drawn: reaching it ends the program.
    if (isScreenActive(SCREEN_EXIT)) return false;

    frameEditor(dt);

    // Object sounds are stopped on every frame in which none of these screens is active. Leaving
    // the game for the main menu, they can last until the midpoint of the cross-over.
    if (!(isScreenActive(SCREEN_PLAYTEST) || isScreenActive(SCREEN_GAME) ||
          isScreenActive(SCREEN_LEVEL_END) || isScreenActive(SCREEN_OPTIONS) ||
          isScreenActive(SCREEN_CREDITS) || isScreenActive(SCREEN_CONTINUE) ||
          isScreenActive(SCREEN_ATTRACT_REPLAY)))
        stopObjectSounds();

    glColor4f(1, 1, 1, 1);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    if ((isScreenActive(SCREEN_MAIN_MENU) || isScreenActive(SCREEN_OPTIONS) ||
         isScreenActive(SCREEN_PLAYER_SELECT) || isScreenActive(SCREEN_LEVEL_SELECT) ||
         isScreenActive(SCREEN_PLAY_GAME_MENU)) &&
        res->allcapsSmallFont)
        drawProfileLabel(res->allcapsSmallFont.get(), r, dev->fakeWidth);

    // Without texturing the rectangle below is plain white. It is drawn over everything else, with
    // an alpha of about 0.71 at progress 0.25 and 1 at 0.5.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    const float flash = transition.flashAlpha();
    if (flash > 0) {
        // The screens leave blending as they like; the flash needs it.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, flash);
        drawRectangle(Qor::Vector2<float>(0, 0), Qor::Vector2<float>(dev->fakeWidth, dev->fakeHeight));
    }

    if (dev->fps != captionFps) {
        SDL_WM_SetCaption("Vaultwing", nullptr);
        captionFps = dev->fps;
    }

    // Taken before endFrame() swaps the buffers, once the label and the flash have been drawn.
    if (input.keyPressed(KEY_F8)) takeScreenshot(res->userDataRoot);

    // A close request does not end the loop here. It starts the change to the exit screen, and a
    // later frame() returns false when that screen becomes active, past the midpoint.
    if (!dev->endFrame()) closeRequested();
    // At least a millisecond's rest, as ever; longer only under a test's cap.
    const uint64_t waitUS = frameCap.waitAfterFrame(dev->getTimeUS());
    // Whole milliseconds, rounded down: 2500 microseconds give a delay of 2, and 1000 or less give
    // 1.
    SDL_Delay(waitUS > 1000 ? (Uint32)(waitUS / 1000) : 1);
    return true;
}
