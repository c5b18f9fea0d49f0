// What the menus' results lead to.
#include "game.h"
#include "input.h"
#include "music.h"
#include "qrandom.h"
#include "shell.h"

void Shell::mainMenuResult(int result) {
    switch (result) {
        case 0:
            goToScreen(SCREEN_PLAY_GAME_MENU);
            break;
        case 2:
            resetOptionsCursor();
            goToScreen(SCREEN_OPTIONS);
            break;
        case 3:
            goToScreen(SCREEN_EDITOR);
            break;
        case 4:
            goToScreen(SCREEN_EXIT);
            break;
        default:  // 1: the menu runs the score sync itself
            break;
    }
}

void Shell::playerSelectResult(int result) {
    if (result != 0) return;
    resetOptionsCursor();
    goToScreen(SCREEN_OPTIONS);
}

void Shell::optionsResult(int result, bool escapePressed) {
    if (result == 0) {
        resetPlayerSelectCursor();
        goToScreen(SCREEN_PLAYER_SELECT);
    }
    if (result == 6) {
        goToScreen(SCREEN_CREDITS);
        restartCredits();
    }
    if (result == 1) {
        resetVideoOptionsCursor();
        goToScreen(SCREEN_VIDEO_OPTIONS);
    }
    // Escape in the same frame as a choice: both changes run, and the main menu
    // (the later one) wins.
    if (escapePressed || result == 5) {
        resetMainMenu();
        goToScreen(SCREEN_MAIN_MENU);
    }
}

void Shell::videoOptionsResult(int result, bool escapePressed) {
    if (result != 6 && !escapePressed) return;
    resetOptionsCursor();
    goToScreen(SCREEN_OPTIONS);
}

void Shell::creditsResult(int result) {
    if (result != 0) return;
    resetOptionsCursor();
    goToScreen(SCREEN_OPTIONS);
}

void Shell::editorResult(int result) {
    if (result == 1) {
        resetMainMenu();
        goToScreen(SCREEN_MAIN_MENU);
    } else if (result == 2) {
        goToScreen(SCREEN_PLAYTEST);
        stopMusic();
        // The editor has just saved the level under test there.
        s.game->playLevel("lev/Custom Levels/Playtest.quib", false);
        s.game->resetProps(Qor::qrand());
    }
}
