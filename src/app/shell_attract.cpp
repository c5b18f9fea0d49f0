// Attract mode: after half a minute without input on a menu, up to three random
// local replays play on screen 15, and any new key press ends it.
#include "game.h"
#include "input.h"
#include "qrandom.h"
#include "resourcelist.h"
#include "shell.h"
#include "soundregistry.h"
#include "utils.h"

namespace {
// The menus watched for idleness, unless they wait for the score server.
bool watchedState(const Shell& sh) {
    switch (sh.transition.current) {
        case SCREEN_MAIN_MENU:
            return !sh.mainMenuSyncing();
        case SCREEN_PLAYER_SELECT:
            return !sh.playerSelectCommunicating();
        case SCREEN_OPTIONS:
        case SCREEN_VIDEO_OPTIONS:
            return true;
        default:
            return false;
    }
}
}  // namespace

bool Shell::loadRandomReplay() {
    for (int tries = 0; tries < ATTRACT_TRIES; ++tries) {
        const std::string path = globalResources()->levelHashTable.randomReplay();
        if (path.empty()) return false;
        // An unreadable replay, or one whose level no longer loads, leaves the
        // game as it was, perhaps a live attempt that would play on without
        // input and overwrite the last replay.
        const ReplayCheck started = playWholeReplay(path);
        if (started == REPLAY_STARTS) {
            s.game->resetProps(Qor::qrand());
            return true;
        }
        printAndLog("The %s %s could not be read; attract mode skips it", failedPartOf(started),
                    path.c_str());
    }
    return false;
}

bool Shell::startAttractReplay() {
    if (!loadRandomReplay()) return false;
    attractTimer = ATTRACT_PLAYING;
    attractReturnScreen = transition.current;
    goToScreen(SCREEN_ATTRACT_REPLAY);
    return true;
}

void Shell::idleWatch(float dt, Qor::Input& input) {
    if (!s.game || !watchedState(*this)) {
        idleTime = 0;
        return;
    }
    if (input.keyDown())
        idleTime = 0;
    else
        idleTime += dt;
    if (idleTime > ATTRACT_IDLE_SECONDS) {
        idleTime = 0;
        startAttractReplay();
    }
}

void Shell::attractStep(float dt, Qor::Input& input) {
    // The press is consumed here, so the menu returned to does not also act on it.
    if (input.keyPressed() || attractReplayCount >= ATTRACT_REPLAYS) {
        stopObjectSounds();
        goToScreen(attractReturnScreen);
        attractReplayCount = 0;
        return;
    }
    s.game->update(dt);
    if (s.game->levelOver && attractTimer > 1.0f) {
        ++attractReplayCount;
        attractTimer = 1.0f;
    }
    if (attractTimer <= 1.0f) attractTimer -= dt;
    if (attractReplayCount < ATTRACT_REPLAYS && attractTimer <= 0) {
        stopObjectSounds();
        if (!loadRandomReplay()) {
            goToScreen(attractReturnScreen);
            attractReplayCount = 0;
        }
        attractTimer = ATTRACT_PLAYING;
    }
}
