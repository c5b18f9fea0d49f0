#include "levelendmenu.h"

#include <cstdio>

#include "device.h"
#include "draw2d.h"
#include "frontendsound.h"
#include "frontendtextures.h"
#include "input.h"
#include "inputdelay.h"
#include "keybindings.h"
#include "maingame.h"
#include "resourcelist.h"
#include "utils.h"

namespace {

const Qor::Vector3 BLUE = MENU_BLUE;
const Qor::Vector3 RED = MENU_RED;
const float FAILED_SHOW_DELAY = 0.2f;  // seconds

bool pressed(int key) { return Qor::globalDevice()->input->keyPressed(key); }

void enterSound() { frontendMenuSound(1, 1.0f); }

}  // namespace

LevelEndMenu::LevelEndMenu() {
    textBox = frontend::texture("media/textures/textbox.png");
    textBox2 = frontend::texture("media/textures/textbox2.png");
    confirmMenu.title = "Overwrite?";
    confirmMenu.titleColor = MENU_RED;
    confirmMenu.addMenuItem("Yes", 1, BLUE);
    confirmMenu.addMenuItem("No", 0, BLUE);
}

std::string LevelEndMenu::namedReplayPath(const std::string& name) {
    ResourceList* r = globalResources();
    return (r ? r->namedReplaysRoot : std::string("lev/Named Replays")) + "/" + name + ".rep";
}

bool LevelEndMenu::isValidReplayName(const std::string& name) {
    if (name.empty() || name.find("..") != std::string::npos) return false;
    for (unsigned char c : name)
        if (c < 32 || c == 127 || c == '/' || c == '\\') return false;
    return true;
}

void LevelEndMenu::setReplay(bool isReplay, const std::string& name) {
    if (isReplay) {
        replayName = name;
        replayPath = namedReplayPath(name);
        nameEntry.text = name;
    } else {
        replayName.clear();
        replayPath.clear();
        nameEntry.text.clear();
    }
}

void LevelEndMenu::finishStart() {
    state = MENU;
    fade = 0;
    skipTitleAnimation = false;
    noticeText.clear();
    hasUndo = false;
    lockInput();
}

void LevelEndMenu::lockInput() {
    // Counted from the frame the panel appears in (after showDelay), on the
    // frames that show it: Escape and the name entry's Return through
    // inputLock, the rows through the menu's own delay.
    inputLock.start();
    menu.inputDelay.start();
}

void LevelEndMenu::startLevelSelectMenu(const std::string& name, int levelTime, bool isReplay,
                                        const std::string& replay, bool died) {
    menu.items.clear();
    menu.disabled.clear();
    const bool notStarted = levelTime <= NOT_STARTED_MS;
    if (!isReplay) {
        menu.addMenuItem("Retry", RETRY, BLUE);
        menu.addMenuItem("View Replay", VIEW_REPLAY, BLUE);
        menu.addMenuItem("Name Replay", NAME_LIVE_REPLAY, BLUE);
        menu.addMenuItem("Quit", QUIT, RED);
        if (died && notStarted) menu.disabled = {1, 2};
    } else if (replay.empty()) {
        menu.addMenuItem("Watch Again", WATCH_AGAIN, BLUE);
        menu.addMenuItem("Name Replay", NAME_WATCHED_REPLAY, BLUE);
        menu.addMenuItem("Go Back", QUIT, RED);
    } else {
        menu.addMenuItem("Watch Again", WATCH_AGAIN, BLUE);
        menu.addMenuItem("Rename Replay", RENAME, BLUE);
        menu.addMenuItem("Delete Replay", DELETE, BLUE);
        menu.addMenuItem("Go Back", QUIT, RED);
    }
    setReplay(isReplay, replay);
    menu.reset();
    levelName = name;
    levelCount = -1;
    levelTimeText = died && notStarted ? "Level Not Started" : "Level Time: " + timeStr(levelTime);
    totalTimeText.clear();
    failed = died;
    showDelay = died ? FAILED_SHOW_DELAY : 0;
    finishStart();
}

void LevelEndMenu::startLevelSelectWinMenu(const std::string& name, int levelTime, bool isReplay,
                                           const std::string& replay) {
    startLevelSelectMenu(name, levelTime, isReplay, replay, false);
}

void LevelEndMenu::startLevelSelectDeathMenu(const std::string& name, int levelTime, bool isReplay,
                                             const std::string& replay) {
    startLevelSelectMenu(name, levelTime, isReplay, replay, true);
}

void LevelEndMenu::startMainGameMenu(const std::string& name, int levelTime, int totalTime, int number,
                                     int count, bool died) {
    menu.items.clear();
    menu.disabled.clear();
    if (!died) {
        menu.addMenuItem("Continue", CONTINUE, BLUE);
        menu.addMenuItem("View Replay", VIEW_REPLAY, BLUE);
        menu.addMenuItem("Name Replay", NAME_LIVE_REPLAY, BLUE);
        ResourceList* r = globalResources();
        const bool finished = r && r->mainGame && r->mainGame->finished;
        if (!finished) menu.addMenuItem("Save and Quit", SAVE_QUIT, RED);
    } else {
        menu.addMenuItem("Retry", RETRY, BLUE);
        menu.addMenuItem("View Replay", VIEW_REPLAY, BLUE);
        menu.addMenuItem("Name Replay", NAME_LIVE_REPLAY, BLUE);
        if (number > 1)
            menu.addMenuItem("Save and Quit", SAVE_QUIT, RED);
        else
            menu.addMenuItem("Quit", QUIT, RED);
        if (levelTime <= NOT_STARTED_MS) menu.disabled = {1, 2};
    }
    setReplay(false, std::string());
    menu.reset();
    levelName = name;
    levelNumber = number;
    levelCount = count;
    if (!died) {
        levelTimeText = "Level Time: " + timeStr(levelTime);
        totalTimeText = "Total Time: " + timeStr(totalTime);
    } else {
        levelTimeText = "Total Time: " + timeStr(totalTime);
        totalTimeText.clear();
    }
    failed = died;
    showDelay = died ? FAILED_SHOW_DELAY : 0;
    finishStart();
}

void LevelEndMenu::startMainGameWinMenu(const std::string& name, int levelTime, int totalTime, int number,
                                        int count) {
    startMainGameMenu(name, levelTime, totalTime, number, count, false);
}

void LevelEndMenu::startMainGameDeathMenu(const std::string& name, int levelTime, int totalTime, int number,
                                          int count) {
    startMainGameMenu(name, levelTime, totalTime, number, count, true);
}

bool LevelEndMenu::menuHas(int32_t id) const {
    for (const ShipMenu::MenuItem& item : menu.items)
        if (item.id == id) return true;
    return false;
}

void LevelEndMenu::openQuestion(const char* question, int32_t questionState) {
    confirmMenu.title = question;
    if (confirmMenu.items.size() > 1) confirmMenu.selection = 1;  // "No"
    confirmMenu.jumpToSelection();
    state = questionState;
}

void LevelEndMenu::backToMenu() {
    menu.jumpToSelection();
    state = MENU;
}

bool LevelEndMenu::escape() { return !inputLock.holding() && pressed(KEY_ESCAPE); }

int LevelEndMenu::saveAndQuit() {
    // Outside a campaign there is no run to save.
    if (levelCount == -1) return QUIT;
    openQuestion("Save and Quit?", SAVE_AND_QUIT);
    return NOTHING;
}

int LevelEndMenu::update(float dt) {
    hasUndo = false;  // only the code of the previous frame can be undone
    const int r = step(dt);
    // A new choice replaces the report of the last one.
    if (r != NOTHING) noticeText.clear();
    return r;
}

int LevelEndMenu::step(float dt) {
    showDelay -= dt;
    if (showDelay > 0) return NOTHING;
    fade += dt;
    if (fade > 1) fade = 1;
    showDelay = 0;
    // The keys wait for frames that have shown the panel. Nothing on it marks
    // when they begin to act, so that is said on standard output for whoever
    // drives the program from outside.
    const bool locked = inputLock.holding();
    if (inputLock.over(dt) && locked) std::printf("level end takes keys\n");

    switch (state) {
        case MENU:
            return updateMenu(dt);
        case NAME_ENTRY:
            return updateNameEntry(dt);
        case OVERWRITE: {
            if (escape()) {
                enterSound();
                state = NAME_ENTRY;
                return NOTHING;
            }
            const int r = confirmMenu.update(dt);
            if (r == 1) return acceptName();
            if (r == 0) state = NAME_ENTRY;
            return NOTHING;
        }
        case DELETE_REPLAY:
        case SAVE_AND_QUIT: {
            if (escape()) {
                enterSound();
                backToMenu();
                return NOTHING;
            }
            const int r = confirmMenu.update(dt);
            if (r == 1) return state == DELETE_REPLAY ? DELETE : SAVE_QUIT;
            if (r == 0) backToMenu();
            return NOTHING;
        }
        default:
            return NOTHING;
    }
}

int LevelEndMenu::updateMenu(float dt) {
    if (escape()) {
        if (menuHas(SAVE_QUIT) && saveAndQuit() == QUIT) return QUIT;
        if (menuHas(QUIT)) return QUIT;
    }
    const int r = menu.update(dt);
    switch (r) {
        case SAVE_QUIT:
            return saveAndQuit();
        case NAME_LIVE_REPLAY:
        case NAME_WATCHED_REPLAY:
            replayPath.clear();
            state = NAME_ENTRY;
            return NOTHING;
        case RENAME:
            replayPath = namedReplayPath(replayName);
            state = NAME_ENTRY;
            return NOTHING;
        case DELETE:
            openQuestion("Delete Replay?", DELETE_REPLAY);
            return NOTHING;
        case VIEW_REPLAY:
            // Back from the replay, the screen fades in again with its title in
            // place, and is new to the eye again.
            fade = 0;
            skipTitleAnimation = true;
            lockInput();
            return VIEW_REPLAY;
        default:
            return r;
    }
}

int LevelEndMenu::updateNameEntry(float dt) {
    if (escape()) {
        enterSound();
        backToMenu();
        return NOTHING;
    }
    // The keys typed before a Return of this frame are part of the name.
    nameEntry.update(dt);
    if (!inputLock.holding() && pressed(KEY_RETURN)) {
        enterSound();
        const std::string& candidate = nameEntry.text;
        // A name that cannot be one file in the named-replay folder is refused
        // like an empty one: the entry stays open.
        if (!isValidReplayName(candidate)) return NOTHING;
        const std::string path = namedReplayPath(candidate);
        if (path == replayPath) {
            backToMenu();  // the replay's own name, as it stands
            return NOTHING;
        }
        // A name differing only in letter case is the same name: the score
        // cache keeps one entry for both, whatever the disk does. So another
        // replay under it in any letters is replaced only once the player
        // says so; this replay's own file is simply renamed, also when only
        // the letter case changes.
        for (const std::string& file : filesNamedIgnoringCase(path)) {
            if (file == replayPath) continue;
            openQuestion("Overwrite?", OVERWRITE);
            return NOTHING;
        }
        return acceptName();
    }
    return NOTHING;
}

int LevelEndMenu::acceptName() {
    undo.replayName = replayName;
    undo.replayPath = replayPath;
    undo.items = menu.items;
    undo.selection = menu.selection;
    hasUndo = true;

    backToMenu();
    confirmMenu.reset();
    replayName = nameEntry.text;
    if (!replayPath.empty()) return RENAME;
    replayPath = namedReplayPath(replayName);
    for (ShipMenu::MenuItem& item : menu.items) {
        if (item.id == NAME_LIVE_REPLAY) {
            item.text = "Rename Replay";
            item.id = RENAME;
            return NAME_LIVE_REPLAY;
        }
    }
    for (ShipMenu::MenuItem& item : menu.items) {
        if (item.id == NAME_WATCHED_REPLAY) {
            item.text = "Rename Replay";
            item.id = RENAME;
            menu.insertItemAfter(RENAME, "Delete Replay", DELETE, BLUE);
            return NAME_WATCHED_REPLAY;
        }
    }
    return NOTHING;
}

void LevelEndMenu::replayActionFailed(const std::string& message) {
    noticeText = message;
    if (!hasUndo) return;
    replayName = undo.replayName;
    replayPath = undo.replayPath;
    menu.items = undo.items;
    menu.selection = undo.selection;
    hasUndo = false;
    backToMenu();
}
