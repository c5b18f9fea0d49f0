// The end of an attempt: the result, the replay's header, "Last Replay.rep", the
// won replay under its identity with its score, and the start of the explosion.
#include <cstdio>

#include "explodingship.h"
#include "game.h"
#include "levelhashtable.h"
#include "profilemanager.h"
#include "resourcelist.h"
#include "utils.h"

namespace {

// Lasting longer than this keeps a lost attempt as the last replay.
const int KEEP_LAST_REPLAY_MS = 100;

}  // namespace

void Game::endAttempt() {
    timeMs = ticksToMs(ship->tickCount);
    completed = ship->playState == Player::WON;

    ResourceList* resources = globalResources();
    replay.completed = completed;
    replay.time = timeMs;
    replay.levelHash = level.hash;
    if (resources) {
        const PlayerProfile& player = resources->profileManager.getCurrentProfile();
        replay.playerName = player.name;
        replay.playerGUID = player.GUID;
    }
    replay.reserved = ship->reserved;

    const std::string namedRoot = resources ? resources->namedReplaysRoot : "lev/Named Replays";
    const std::string unnamedRoot = resources ? resources->unnamedReplaysRoot : "unnamedreplays";

    // A score is filed only for a replay file that was written: a failed save
    // (a full disk) leaves the old files and their entries as they were, and
    // its prune would delete a real replay for a score that has none.
    replaySaveFailed = false;
    lastReplaySaveFailed = false;
    if (completed || timeMs > KEEP_LAST_REPLAY_MS) {
        const std::string lastReplay = namedRoot + "/Last Replay.rep";
        if (!replay.save(lastReplay, false))
            lastReplaySaveFailed = true;
        else if (resources) resources->levelHashTable.addScoreFromReplay(replay, lastReplay);
    }
    if (completed) {
        createDirectory(unnamedRoot);
        if (!replay.save(unnamedRoot + "/", true)) {
            replaySaveFailed = true;
        } else if (resources) {
            printf("added score\n");
            resources->levelHashTable.addScoreFromReplay(replay, "");
            resources->levelHashTable.pruneLevel(replay.levelHash);
        }
    }
    if (lastReplaySaveFailed) printf("Last Replay.rep could not be saved\n");
    if (replaySaveFailed) printf("the replay could not be saved; no score filed\n");
    state = STATE_FINISHED;
}

void Game::startExplosion() {
    const Qor::Vector2<float> v = ship->ship.getVel();
    const float r = ship->ship.getRot();
    const Qor::Vector2<float> p = ship->ship.getPos(0);
    ExplodingShip& explosion = globalExplodingShip();
    // Built once from the loaded debris models; a shell that built it already
    // makes this a no-op.
    if (!explosion.built()) explosion.buildTrimeshes();
    explosion.reset(p, v, r, 0);
    deathPos = p;
    deathVel = v;
    deathZoom = ship->zoom;
    explosion.setLevel(level, Qor::Vector2<float>(0, 0), Qor::Vector2<float>(0, 0));
}

std::string Game::replaySaveNotice() const {
    if (replaySaveFailed) return "The replay could not be saved (is the disk full?); no time was recorded.";
    if (!lastReplaySaveFailed) return std::string();
    // The won time is filed under the attempt's own replay all the same.
    if (completed) return "Last Replay could not be saved (is the disk full?); the time was recorded.";
    return "Last Replay could not be saved (is the disk full?).";
}
