#include "shell.h"

#include <cstdio>

#include "game.h"
#include "levelselect.h"
#include "maingame.h"
#include "music.h"
#include "playgamemenu.h"
#include "resourcelist.h"
#include "serverworkers.h"
#include "shipmenu.h"
#include "soundregistry.h"
#include "utils.h"

LevelSelect* g_levelSelect = nullptr;
PlayGameMenu* g_playGameMenu = nullptr;

namespace {
const char* const MENU_MUSIC = "media/music/MainMenuMusic.ogg";

// The screens that belong to the menus: entering one ends the campaign run and
// brings the menu music back.
bool menuMusicScreen(ScreenId target) {
    switch (target) {
        case SCREEN_LEVEL_SELECT:
        case SCREEN_MAIN_MENU:
        case SCREEN_PLAYER_SELECT:
        case SCREEN_OPTIONS:
        case SCREEN_PLAY_GAME_MENU:
        case SCREEN_CREDITS:
        case SCREEN_VIDEO_OPTIONS:
            return true;
        default:
            return false;
    }
}
}  // namespace

Shell::Shell(const Screens& screens) : s(screens) {}

void Shell::goToScreen(ScreenId target) {
    if (!hasScreen(target)) {
        std::printf("No screen %d in this build; staying\n", (int)target);
        return;
    }
    if (menuMusicScreen(target)) {
        if (s.mainGame) s.mainGame->disable();
        playMusic(MENU_MUSIC);
    } else if (target == SCREEN_EDITOR || target == SCREEN_EXIT) {
        stopMusic();
    }
    if (target != SCREEN_PLAY_GAME_MENU) menuNotice.clear();
    transition.begin(target);
    if (target == SCREEN_LEVEL_SELECT && s.levelSelect) {
        // A key still held from the previous screen must not scroll the wheel.
        s.levelSelect->keysReleased = false;
        s.levelSelect->computeAllSelectionData();
    }
    if (target == SCREEN_PLAY_GAME_MENU && s.playGameMenu) s.playGameMenu->recalcDisplayScores(true);
}

void Shell::advanceTransition(float dt) {
    if (!transition.running()) return;
    transition.advance(dt);
    // The attract replay's sounds are cut on every frame of its fade-out.
    if (transition.previous == SCREEN_ATTRACT_REPLAY) stopObjectSounds();
}

void Shell::resetLives() {
    if (!s.game) return;
    s.game->lives = 2;
    s.game->lostLives.clear();
}

void Shell::backToDifficultyChoice() {
    if (!s.playGameMenu) return;
    s.playGameMenu->state = PlayGameMenu::TIER_PAGE;
    s.playGameMenu->startTimer = 0;
}

void Shell::writeProfiles() { globalResources()->profileManager.save("profiles.dat"); }

void Shell::closeRequested() {
    cancelServerWork();
    requestExit();
}
