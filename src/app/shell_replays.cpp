// The level-end screen's replay choices: watch the last attempt or the replay
// again, and save, rename or delete a named replay.
#include <cstdio>

#include "game.h"
#include "levelendmenu.h"
#include "levelselect.h"
#include "maingame.h"
#include "resourcelist.h"
#include "shell.h"
#include "utils.h"

std::string Shell::namedReplayPath(const std::string& name) const {
    return globalResources()->namedReplaysRoot + "/" + name + ".rep";
}

bool Shell::usableReplayName(const std::string& name) const {
    // The name is typed by the player and becomes a file name: it must stay one
    // file inside the named-replay folder.
    if (LevelEndMenu::isValidReplayName(name)) return true;
    std::printf("Not a replay name: %s\n", name.c_str());
    return false;
}

namespace {

// A rename that changes only letter case: one rename of the file, since on a
// folder that ignores case both spellings are that one file. The index entry,
// shared by both spellings, is keyed anew under the new one.
bool renameLetterCase(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        std::printf("Couldn't rename named replay %s to %s\n", from.c_str(), to.c_str());
        return false;
    }
    removeOtherSpellings(to);
    auto& index = globalResources()->levelHashTable.namedReplays;
    const auto entry = index.find(from);
    if (entry != index.end()) {
        const NamedReplayInfo info = entry->second;
        index.erase(entry);
        index[to] = info;
    }
    return true;
}

}  // namespace

bool Shell::saveNamedReplay(const std::string& path) {
    // Only a file that was really written may be listed and scored.
    if (!s.game->replay.save(path, false)) {
        std::printf("Couldn't save named replay: %s\n", path.c_str());
        return false;
    }
    // A replay whose name differs only in letter case was the one the player
    // agreed to overwrite. The index entry, which is shared by spellings in
    // other letters, is keyed anew under this one.
    removeOtherSpellings(path);
    LevelHashTable& cache = globalResources()->levelHashTable;
    cache.namedReplays.erase(path);
    cache.addScoreFromReplay(s.game->replay, path);
    return true;
}

void Shell::replayAction(int result) {
    LevelEndMenu& menu = *s.levelEndMenu;
    LevelHashTable& cache = globalResources()->levelHashTable;
    switch (result) {
        case LevelEndMenu::VIEW_REPLAY: {
            // A replay that cannot be played (damaged or gone, or its level) is
            // reported on the panel instead of playing nothing. The level-end
            // screen comes back as it was left when this ends.
            const std::string path = globalResources()->namedReplaysRoot + "/Last Replay.rep";
            const ReplayCheck started = playWholeReplay(path);
            if (started != REPLAY_STARTS) {
                replayNotStartedFromLevelEnd(started, path);
                break;
            }
            prepareLevelEndScreen = false;
            returnScreen = SCREEN_LEVEL_END;
            goToScreen(SCREEN_GAME);
            break;
        }
        case LevelEndMenu::WATCH_AGAIN: {
            const ReplayCheck started = playWholeReplay(lastReplayPath);
            if (started != REPLAY_STARTS) {
                replayNotStartedFromLevelEnd(started, lastReplayPath);
                break;
            }
            prepareLevelEndScreen = true;
            goToScreen(SCREEN_GAME);
            break;
        }
        case LevelEndMenu::NAME_LIVE_REPLAY:
        case LevelEndMenu::NAME_WATCHED_REPLAY: {
            if (!usableReplayName(menu.replayName)) break;
            const std::string path = namedReplayPath(menu.replayName);
            if (!saveNamedReplay(path)) {
                menu.replayActionFailed("Couldn't save the replay.");
                break;
            }
            if (s.levelSelect) {
                s.levelSelect->updateItemList();
                if (result == LevelEndMenu::NAME_WATCHED_REPLAY && !(s.mainGame && s.mainGame->active))
                    s.levelSelect->selectFileWithinCurrentDirectory(path);
            }
            lastReplayPath = path;
            break;
        }
        case LevelEndMenu::RENAME: {
            if (!usableReplayName(menu.replayName)) break;
            const std::string newPath = namedReplayPath(menu.replayName);
            const std::string oldPath = menu.replayPath;
            if (newPath == oldPath) break;
            const bool caseOnly = equalIgnoringCase(oldPath, newPath);
            // Otherwise the new file first: a rename that cannot write keeps the
            // old replay.
            if (!(caseOnly ? renameLetterCase(oldPath, newPath) : saveNamedReplay(newPath))) {
                menu.replayActionFailed("Couldn't rename the replay.");
                break;
            }
            if (!caseOnly) {
                removeUnlessSameFile(oldPath, newPath);
                cache.namedReplays.erase(oldPath);
            }
            if (s.levelSelect) {
                s.levelSelect->updateItemList();
                s.levelSelect->selectFileWithinCurrentDirectory(newPath);
            }
            lastReplayPath = newPath;
            break;
        }
        case LevelEndMenu::DELETE: {
            if (!usableReplayName(menu.replayName)) break;
            const std::string path = namedReplayPath(menu.replayName);
            std::remove(path.c_str());
            std::printf("Deleting named replay: %s\n", path.c_str());
            cache.namedReplays.erase(path);
            goToScreen(SCREEN_LEVEL_SELECT);
            browserItemDeleted();
            break;
        }
        default:
            break;
    }
}
