// The shell's few direct reaches into the screen objects: their cursors, their
// waiting states, and which screens this build has at all.
#include "continuemenu.h"
#include "credits.h"
#include "editor.h"
#include "game.h"
#include "gameendscreen.h"
#include "input.h"
#include "keybindings.h"
#include "levelselect.h"
#include "maingame.h"
#include "mainmenu.h"
#include "optionsmenu.h"
#include "playerselectmenu.h"
#include "playgamemenu.h"
#include "resourcelist.h"
#include "shell.h"
#include "shipmenu.h"
#include "startuprecords.h"
#include "tiptextbox.h"
#include "videooptionsmenu.h"

// A screen counts as present when the objects its frames use exist. The exit screen needs none,
// and an id without a case counts as absent.
bool Shell::hasScreen(ScreenId id) const {
    switch (id) {
        case SCREEN_LEVEL_SELECT:
            return s.levelSelect != nullptr;
        case SCREEN_GAME:
        case SCREEN_ATTRACT_REPLAY:
            return s.game != nullptr;
        case SCREEN_EDITOR:
        case SCREEN_PLAYTEST:
            // editorResult starts the playtest through s.game without a null check, so an editor
            // alone is not enough for either screen.
            return s.editor != nullptr && s.game != nullptr;
        case SCREEN_MAIN_MENU:
            return s.mainMenu != nullptr;
        case SCREEN_PLAYER_SELECT:
            return s.playerSelectMenu != nullptr;
        case SCREEN_OPTIONS:
            return s.optionsMenu != nullptr;
        case SCREEN_EXIT:
            return true;
        case SCREEN_PLAY_GAME_MENU:
            return s.playGameMenu != nullptr;
        case SCREEN_LEVEL_END:
            return s.levelEndMenu != nullptr;
        case SCREEN_GAME_END:
            return s.gameEndScreen != nullptr;
        case SCREEN_CREDITS:
            return s.credits != nullptr;
        case SCREEN_CONTINUE:
            return s.continueMenu != nullptr;
        case SCREEN_VIDEO_OPTIONS:
            return s.videoOptionsMenu != nullptr;
        default:
            return false;
    }
}

// The tilt and its target are cleared together, so no difference is left between them for the ship
// to turn through.
void Shell::resetShipCursor(ShipMenu& menu) {
    menu.jumpToSelection();
    menu.tilt = 0;
    menu.tiltTarget = 0;
}

// Called just before the switch back to the main menu by optionsResult and editorResult. Without a
// main menu it does nothing.
void Shell::resetMainMenu() {
    if (!s.mainMenu) return;
    resetShipCursor(s.mainMenu->menu);
    // The logo rests at once instead of sliding in again.
    s.mainMenu->logoDrop = 0;
}

void Shell::resetOptionsCursor() {
    if (s.optionsMenu) resetShipCursor(s.optionsMenu->menu);
}

void Shell::resetPlayerSelectCursor() {
    if (s.playerSelectMenu) resetShipCursor(s.playerSelectMenu->menu);
}

void Shell::resetVideoOptionsCursor() {
    if (s.videoOptionsMenu) resetShipCursor(s.videoOptionsMenu->menu);
}

void Shell::restartCredits() {
    if (s.credits) s.credits->restart();
}

// An absent menu counts as not syncing, so callers need no null check of their own; the two
// queries below work the same way.
bool Shell::mainMenuSyncing() const { return s.mainMenu && s.mainMenu->state == MainMenu::SYNCING; }

bool Shell::playerSelectCommunicating() const {
    return s.playerSelectMenu && s.playerSelectMenu->state == PlayerSelectMenu::PLAYER_COMMUNICATING;
}

bool Shell::levelSelectDownloading() const {
    return s.levelSelect && s.levelSelect->state == LevelSelect::DOWNLOAD;
}

// Returns false, with the transition untouched, when there is no continue menu, so the caller can
// take another way. Otherwise s.mainGame must be set, as its time and continues are read
// unchecked. The menu is restarted with them before the cut makes it current.
bool Shell::showContinueScreen() {
    if (!s.continueMenu) return false;
    s.continueMenu->restart(s.mainGame->timeUsed, s.mainGame->continuesUsed);
    transition.cut(SCREEN_CONTINUE);
    return true;
}

// Without an end screen the campaign leads back to the play menu at its difficulty choice. With
// one, s.mainGame must be set, and setup comes before the switch because
// frameCampaignEndAndCredits updates the screen as soon as it is active.
void Shell::showGameEndScreen() {
    if (!s.gameEndScreen) {
        backToDifficultyChoice();
        goToScreen(SCREEN_PLAY_GAME_MENU);
        return;
    }
    s.gameEndScreen->setup(s.mainGame->difficulty, s.mainGame->timeUsed, s.mainGame->continuesUsed);
    goToScreen(SCREEN_GAME_END);
}

// replayAction calls this once the replay's file and index entry are gone, so the level list can
// drop the item too.
void Shell::browserItemDeleted() {
    if (s.levelSelect) s.levelSelect->currentItemDeleted();
}

void Shell::frameMainMenu(float dt) {
    if (s.mainMenu) {
        // Only the current screen is updated, so a menu that is merely fading yields no further
        // result. The draw test below comes after the result is handled and so sees a change of
        // screen it caused.
        if (transition.current == SCREEN_MAIN_MENU) mainMenuResult(s.mainMenu->update(dt));
        if (isScreenActive(SCREEN_MAIN_MENU)) s.mainMenu->draw(dt);
    }
    if (!s.tipBox || !isScreenActive(SCREEN_MAIN_MENU)) return;
    ProfileManager& pm = globalResources()->profileManager;
    // Either reason is enough: a waiting notice shows the box even to a player with a profile of
    // their own, and the default profile, recognised by its GUID, shows it without any notice.
    s.tipBox->shown = !userFilesNotice().empty() || pm.getCurrentProfile().GUID == pm.defaultProfile.GUID;
    s.tipBox->draw(dt);
}

void Shell::frameOptionScreens(float dt, Qor::Input& input) {
    if (s.playerSelectMenu) {
        if (transition.current == SCREEN_PLAYER_SELECT) playerSelectResult(s.playerSelectMenu->update(dt));
        if (isScreenActive(SCREEN_PLAYER_SELECT)) s.playerSelectMenu->draw(dt);
    }
    if (s.optionsMenu) {
        if (transition.current == SCREEN_OPTIONS) {
            // The update has its own statement because C++ does not fix the order in which
            // arguments are evaluated; this way Escape is read after the menu has updated.
            const int result = s.optionsMenu->update(dt);
            optionsResult(result, input.keyPressed(KEY_ESCAPE));
        }
        if (isScreenActive(SCREEN_OPTIONS)) s.optionsMenu->draw(dt);
    }
    if (s.videoOptionsMenu) {
        if (transition.current == SCREEN_VIDEO_OPTIONS) {
            const int result = s.videoOptionsMenu->update(dt);
            // Escape or result 6 returns to the options; a result such as 3 without Escape changes
            // nothing here.
            videoOptionsResult(result, input.keyPressed(KEY_ESCAPE));
        }
        if (isScreenActive(SCREEN_VIDEO_OPTIONS)) s.videoOptionsMenu->draw();
    }
}

void Shell::frameCampaignEndAndCredits(float dt) {
    // The campaign end screen is also updated while it fades in or out.
    if (s.gameEndScreen && isScreenActive(SCREEN_GAME_END)) {
        const int result = s.gameEndScreen->update(dt);
        s.gameEndScreen->draw();
        // Handled after the draw, so this frame is finished before the result can change the
        // screen. It is also passed on during fades, since the update runs then too.
        gameEndResult(result);
    }
    if (s.credits) {
        if (transition.current == SCREEN_CREDITS) creditsResult(s.credits->update(dt));
        if (isScreenActive(SCREEN_CREDITS)) s.credits->draw();
    }
}

void Shell::frameContinue(float dt) {
    if (!s.continueMenu) return;
    // continueResult gets a value only while this screen is current; during a fade the menu is
    // just drawn.
    if (transition.current == SCREEN_CONTINUE) continueResult(s.continueMenu->update(dt));
    if (isScreenActive(SCREEN_CONTINUE)) s.continueMenu->draw();
}

// Unlike the menus' results, the editor's is acted on during a fade as well.
void Shell::frameEditor(float dt) {
    // The editor draws itself in its update, and runs while it fades in or out.
    if (s.editor && isScreenActive(SCREEN_EDITOR)) editorResult(s.editor->update(dt));
}
