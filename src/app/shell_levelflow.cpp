// Starting levels, replays and campaign runs, and what the end of an attempt
// leads to.
#include "device.h"
#include "game.h"
#include "globalconfig.h"
#include "input.h"
#include "levelendmenu.h"
#include "levelselect.h"
#include "maingame.h"
#include "music.h"
#include "playgamemenu.h"
#include "qrandom.h"
#include "quiblevel.h"
#include "resourcelist.h"
#include "shell.h"
#include "tiptextbox.h"
#include "utils.h"

void Shell::startFromBrowser(const std::string& chosenPath, int propSeed) {
    const std::string ext = getExtension(removePath(chosenPath));
    if (ext == "quib") {
        // Read apart first. A level that no longer loads (damaged or removed
        // since the browser previewed it) would otherwise be played as an empty
        // attempt under the last level's identity; checked this way it leaves the
        // game and the music as they were. The browser stays, its preview, loaded
        // anew, shows the level as one that cannot be opened, and the file is left
        // for the player to deal with.
        if (!Game::levelLoads(chosenPath)) {
            notStartedFromBrowser("level", chosenPath);
            return;
        }
        s.game->playLevel(chosenPath, true);
        prepareLevelEndScreen = true;
        goToScreen(SCREEN_GAME);
        playingReplay = false;
    } else if (ext == "rep") {
        const ReplayCheck started = playWholeReplay(chosenPath);
        if (started != REPLAY_STARTS) {
            // The replay or its level changed since the browser previewed it.
            // The browser stays, and its preview, loaded anew, shows the replay
            // as bad or its level as one that cannot be opened; the files are
            // left for the player to deal with.
            notStartedFromBrowser(failedPartOf(started), chosenPath);
            return;
        }
        lastReplayPath = chosenPath;
        returnScreen = SCREEN_LEVEL_SELECT;
        prepareLevelEndScreen = true;
        goToScreen(SCREEN_GAME);
        playingReplay = true;
    }
    // The game's scenery is laid out as in the preview the player just saw.
    s.game->resetProps(propSeed);
}

ReplayCheck Shell::playWholeReplay(const std::string& path) {
    // Checked apart first: a replay played on a level that does not load would
    // be an empty attempt, and by then the game's replay, level and music would
    // already be replaced.
    const ReplayCheck check = Game::checkReplay(path);
    if (check != REPLAY_STARTS) return check;
    return s.game->playReplay(path) ? REPLAY_STARTS : REPLAY_NOT_LOADED;
}

const char* Shell::failedPartOf(ReplayCheck failed) {
    return failed == REPLAY_NOT_LOADED ? "replay" : "level of the replay";
}

void Shell::notStarted(const char* what, const std::string& path) {
    printAndLog("Couldn't load the %s %s; not started", what, path.c_str());
}

void Shell::notStartedFromBrowser(const char* what, const std::string& chosenPath) {
    notStarted(what, chosenPath);
    if (s.levelSelect) s.levelSelect->computeAllSelectionData();
}

void Shell::notStartedFromLevelEnd(const char* notice, const char* what, const std::string& path) {
    notStarted(what, path);
    if (s.levelEndMenu) s.levelEndMenu->replayActionFailed(notice);
}

void Shell::replayNotStartedFromLevelEnd(ReplayCheck failed, const std::string& path) {
    const char* notice =
        failed == REPLAY_NOT_LOADED ? "Couldn't load the replay." : "Couldn't load the replay's level.";
    notStartedFromLevelEnd(notice, failedPartOf(failed), path);
}

std::string Shell::campaignLevelPath() const {
    const MainGame& run = *s.mainGame;
    const auto& items = run.levelOrder.items;
    // A tier folder with fewer levels than the run expects (emptied by hand, or a
    // saved run from a longer folder) gives no path: the game then reports the
    // level as missing instead of reading past the list.
    if (run.levelIndex < 0 || (size_t)run.levelIndex >= items.size()) return std::string();
    return items[run.levelIndex].path;
}

bool Shell::startCampaignLevel() {
    s.game->levelNumber = s.mainGame->levelIndex + 1;
    const std::string path = campaignLevelPath();
    s.game->playLevel(path, true);
    if (s.game->level.loadResult == QuibLevel::LOAD_OK) return true;
    s.mainGame->disable();
    backToCampaignMenuTelling("Campaign level " + path + " could not be loaded; back to the menu.");
    return false;
}

void Shell::backToCampaignMenuTelling(const std::string& why) {
    printAndLog("%s", why.c_str());
    backToDifficultyChoice();
    goToScreen(SCREEN_PLAY_GAME_MENU);
    // After the change of screen, which puts any earlier notice away.
    menuNotice = why;
    if (s.noticeBox) {
        s.noticeBox->title = "Warning";
        s.noticeBox->text = why;
    }
}

void Shell::startCampaign(int difficulty, bool loadSave) {
    resetLives();
    s.mainGame->setDifficultyLevel(difficulty);
    const size_t levels = s.mainGame->levelOrder.items.size();
    const std::string tier = s.mainGame->getDifficultyName(s.mainGame->difficulty);
    if (levels == 0) {
        s.mainGame->disable();
        backToCampaignMenuTelling("The " + tier + " tier has no levels; the campaign cannot start.");
        return;
    }
    if (loadSave) {
        PlayerProfile& p = globalResources()->profileManager.getCurrentProfile();
        const MainGameSave& saved = p.saves[s.mainGame->difficulty];
        if (saved.levelIndex < 0 || (size_t)saved.levelIndex >= levels) {
            // A tier folder that lost levels since the run was saved. Starting
            // afresh would let the next save of the run replace the player's
            // progress; the run stays saved for the day the levels come back.
            s.mainGame->disable();
            backToCampaignMenuTelling(
                "The saved " + tier + " run is at level " + std::to_string(saved.levelIndex + 1) + " of " +
                std::to_string(levels) +
                "; the tier has fewer levels now. The saved run is kept; choose Start New "
                "to play the tier from its first level.");
            return;
        }
        s.mainGame->load(saved);
        s.game->lives = s.mainGame->lives;
        s.game->lostLives.clear();
    }
    prepareLevelEndScreen = true;
    if (!startCampaignLevel()) return;
    playingReplay = false;
    goToScreen(SCREEN_GAME);
    s.game->resetProps(Qor::qrand());
}

void Shell::levelSelectResult() {
    LevelSelect& ls = *s.levelSelect;
    if (ls.returnRequested) goToScreen(SCREEN_PLAY_GAME_MENU);
    if (!ls.chosenPath.empty()) startFromBrowser(ls.chosenPath, ls.previewSeed);
}

void Shell::playGameMenuResult(int result) {
    if (result == -2) {
        resetMainMenu();
        goToScreen(SCREEN_MAIN_MENU);
    } else if (result == -3) {
        if (s.mainGame) s.mainGame->disable();
        if (s.levelSelect) {
            s.levelSelect->updateItemList();
            goToScreen(SCREEN_LEVEL_SELECT);
        }
    } else if (result >= 0 && result <= 5 && s.mainGame) {
        startCampaign(result, s.playGameMenu->loadSave());
    }
}

void Shell::updateGames(float dt, Qor::Input& input) {
    if (transition.current == SCREEN_ATTRACT_REPLAY)
        attractStep(dt, input);
    else if (isScreenActive(SCREEN_ATTRACT_REPLAY))
        s.game->update(dt);

    if (isScreenActive(SCREEN_GAME)) {
        s.game->update(dt);
        if (s.game->levelOver) gameEnded();
    }
    if (isScreenActive(SCREEN_PLAYTEST)) {
        s.game->update(dt);
        // Back to the editor, which has kept its state; once, not on every frame
        // of the fade-out.
        const bool leaving = transition.running() && transition.next == SCREEN_EDITOR;
        if (s.game->levelOver && !leaving) goToScreen(SCREEN_EDITOR);
    }
}

std::string Shell::selectedBrowserPath() const {
    if (!s.levelSelect) return std::string();
    const LevelSelect& ls = *s.levelSelect;
    if (ls.selectedIndex < 0 || (size_t)ls.selectedIndex >= ls.items.size()) return std::string();
    return ls.items[ls.selectedIndex].path;
}

void Shell::gameEnded() {
    Game& g = *s.game;
    const bool runActive = s.mainGame && s.mainGame->active;
    const int levelTime = g.timeMs;
    int totalTime = s.mainGame ? s.mainGame->timeUsed : 0;
    const int levelNumber = s.mainGame ? s.mainGame->levelIndex + 1 : 0;
    const int levelCount = s.mainGame ? (int)s.mainGame->levelOrder.items.size() : 0;
    const std::string levelName = g.level.name;
    const std::string itemPath = selectedBrowserPath();

    std::string replayName;
    if ((g.died || g.won) && !runActive) {
        // A replay chosen from the named-replay folder keeps its name on the
        // level-end screen.
        if (removeFilename(itemPath).find("Named Replays") != std::string::npos)
            replayName = removePath(removeExtension(itemPath));
    }

    if (!g.died && !g.won) {
        goToScreen(returnScreen);
        return;
    }
    if (!s.levelEndMenu) {
        // Nothing to show the result on in this build: back where the game came from.
        goToScreen(runActive ? SCREEN_PLAY_GAME_MENU : returnScreen);
        return;
    }
    // The screen changes at once, and the level-end screen is updated later in
    // this frame: the keys pressed in it were meant for the game, so they go
    // now (a won browser level or replay takes its first item at once).
    Qor::Input* in = Qor::globalDevice() ? Qor::globalDevice()->input : nullptr;
    while (in && in->keyPressed()) {
    }
    transition.cut(SCREEN_LEVEL_END);
    LevelEndMenu& menu = *s.levelEndMenu;

    // The start of the menu clears its notice, so this comes after it.
    struct ToldOfLostReplay {
        const Game& g;
        LevelEndMenu& menu;
        ~ToldOfLostReplay() {
            if (g.mode == MODE_LIVE && !g.replaySaveNotice().empty()) menu.noticeText = g.replaySaveNotice();
        }
    } tell{g, menu};

    if (g.won && !g.died) {
        totalTime += levelTime;
        if (runActive) {
            if (g.mode == MODE_LIVE) {
                PlayerProfile& p = globalResources()->profileManager.getCurrentProfile();
                p.unlockLevel(s.mainGame->difficulty, s.mainGame->levelIndex + 1);
                writeProfiles();
                s.mainGame->nextLevel(g.replay);
            }
            if (prepareLevelEndScreen)
                menu.startMainGameWinMenu(levelName, levelTime, totalTime, levelNumber, levelCount);
        } else if (prepareLevelEndScreen) {
            menu.startLevelSelectWinMenu(levelName, levelTime, playingReplay, replayName);
        }
        return;
    }

    // Died.
    if (runActive) {
        if (g.lives < 0 && showContinueScreen()) return;
        if (prepareLevelEndScreen)
            menu.startMainGameDeathMenu(levelName, levelTime, totalTime, levelNumber, levelCount);
    } else if (prepareLevelEndScreen) {
        menu.startLevelSelectDeathMenu(levelName, levelTime, playingReplay, replayName);
    }
}

void Shell::levelEndResult(int result) {
    const bool runActive = s.mainGame && s.mainGame->active;
    switch (result) {
        case LevelEndMenu::QUIT:
        case LevelEndMenu::SAVE_QUIT:
            if (!runActive) {
                goToScreen(SCREEN_LEVEL_SELECT);
                break;
            }
            {
                MainGameSave& saved = savedRunOfDifficulty();
                if (result == LevelEndMenu::SAVE_QUIT) {
                    s.mainGame->lives = s.game->lives;
                    s.mainGame->save(saved);
                } else {
                    saved.levelIndex = -1;
                }
            }
            writeProfiles();
            backToDifficultyChoice();
            goToScreen(SCREEN_PLAY_GAME_MENU);
            break;
        case LevelEndMenu::RETRY:
            if (!runActive) {
                // The level may have been removed or damaged during the attempt.
                // The player stays here, told why nothing started, with the
                // attempt just played, which can still be named.
                const std::string path = selectedBrowserPath();
                if (!Game::levelLoads(path)) {
                    notStartedFromLevelEnd("Couldn't load the level.", "level", path);
                    break;
                }
                prepareLevelEndScreen = true;
                goToScreen(SCREEN_GAME);
                s.game->playLevel(path, true);
            } else {
                prepareLevelEndScreen = true;
                if (startCampaignLevel()) goToScreen(SCREEN_GAME);
            }
            break;
        case LevelEndMenu::CONTINUE:
            if (!runActive) break;
            s.game->resetProps(Qor::qrand());
            if (!s.mainGame->finished) {
                prepareLevelEndScreen = true;
                if (startCampaignLevel()) goToScreen(SCREEN_GAME);
            } else {
                showGameEndScreen();
                savedRunOfDifficulty().levelIndex = -1;
                writeProfiles();
            }
            break;
        default:
            replayAction(result);
            break;
    }
}

MainGameSave& Shell::savedRunOfDifficulty() {
    PlayerProfile& p = globalResources()->profileManager.getCurrentProfile();
    int d = s.mainGame->difficulty;
    if (d < 0 || d >= MainGame::NUM_TIERS) d = 0;
    return p.saves[d];
}

void Shell::continueResult(int result) {
    MainGame& run = *s.mainGame;
    switch (result) {
        case 2:  // faded in: the level restarts behind the screen
            startCampaignLevel();
            break;
        case 0:  // yes
            run.timeUsed += CONTINUE_PENALTY_MS;
            run.continuesUsed += 1;
            resetLives();
            break;
        case 3:  // faded out: the restarted level's countdown begins at once
            prepareLevelEndScreen = true;
            goToScreen(SCREEN_GAME);
            break;
        case 1:  // no, or Escape
            setMusicVolume(g_config.getFloat("Sound", "musicvolume"));
            run.timeUsed += CONTINUE_PENALTY_MS;
            run.continuesUsed += 1;
            prepareLevelEndScreen = true;
            resetLives();
            run.lives = MainGame::START_LIVES;
            if (run.levelIndex <= 0) {
                // Kept in memory; the next profile save (at the latest, the exit's)
                // writes it.
                savedRunOfDifficulty().levelIndex = -1;
            } else {
                run.save(savedRunOfDifficulty());
                writeProfiles();
            }
            backToDifficultyChoice();
            goToScreen(SCREEN_PLAY_GAME_MENU);
            break;
        default:
            break;
    }
}

void Shell::gameEndResult(int result) {
    if (result == 0) return;
    backToDifficultyChoice();
    goToScreen(SCREEN_PLAY_GAME_MENU);
}
