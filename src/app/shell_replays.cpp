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

bool Shell::saveNamedReplay(const std::string& path) {
    // Only a file that was really written may be listed and scored.
    if (!s.game->replay.save(path, false)) {
        std::printf("Couldn't save named replay: %s\n", path.c_str());
        return false;
    }
    // A replay whose name differs only in letter case was the one overwritten
    // (the player confirmed it): its file goes, unless the folder ignores case
    // and that spelling is the file just saved. The index entry, which is
    // shared by both spellings, is keyed anew under this one.
    for (const std::string& other : filesNamedIgnoringCase(path))
        if (other != path) removeUnlessSameFile(other, path);
    LevelHashTable& cache = globalResources()->levelHashTable;
    cache.namedReplays.erase(path);
    cache.addScoreFromReplay(s.game->replay, path);
    return true;
}

void Shell::replayAction(int result) {
    LevelEndMenu& menu = *s.levelEndMenu;
    LevelHashTable& cache = globalResources()->levelHashTable;
    switch (result) {
        case LevelEndMenu::VIEW_REPLAY:
            // The level-end screen comes back as it was left when this ends.
            prepareLevelEndScreen = false;
            returnScreen = SCREEN_LEVEL_END;
            s.game->playReplay(globalResources()->namedReplaysRoot + "/Last Replay.rep");
            goToScreen(SCREEN_GAME);
            break;
        case LevelEndMenu::WATCH_AGAIN:
            prepareLevelEndScreen = true;
            s.game->playReplay(lastReplayPath);
            goToScreen(SCREEN_GAME);
            break;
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
            // The new file first: a rename that cannot write keeps the old replay.
            if (!saveNamedReplay(newPath)) {
                menu.replayActionFailed("Couldn't rename the replay.");
                break;
            }
            // In other letters on a folder that ignores case, the old name is
            // the new file.
            removeUnlessSameFile(oldPath, newPath);
            // The same name in other letters shares the new entry.
            if (!equalIgnoringCase(oldPath, newPath)) cache.namedReplays.erase(oldPath);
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
