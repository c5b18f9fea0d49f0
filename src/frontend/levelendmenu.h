#pragma once
// The screen over the game view after an attempt at a level, or after a replay
// chosen in the level browser has played out: the result, the level's name and
// times, and a menu (retry, continue the campaign, watch the replay, name,
// rename or delete it, leave). It touches no replay file: update returns a code
// and the shell carries the choice out, reading replayName and replayPath.
// The name entry and the questions "Overwrite?", "Delete Replay?" and
// "Save and Quit?" are states of the same screen.
#include <cstdint>
#include <string>
#include <vector>

#include "inputdelay.h"
#include "playernametextenter.h"
#include "shipmenu.h"
#include "smartptr.h"
#include "texture.h"

namespace Qor {
class BitmapFont;
}

class LevelEndMenu {
public:
    enum State : int32_t {
        MENU = 0,
        NAME_ENTRY = 1,
        OVERWRITE = 2,
        DELETE_REPLAY = 3,
        SAVE_AND_QUIT = 4,
    };
    // Results of update (-1: nothing to act on).
    enum Result : int32_t {
        NOTHING = -1,
        QUIT = 0,
        SAVE_QUIT = 1,
        RETRY = 2,
        CONTINUE = 3,
        VIEW_REPLAY = 4,
        NAME_LIVE_REPLAY = 5,  // save the attempt's replay as replayName
        WATCH_AGAIN = 6,
        DELETE = 7,               // delete the named replay replayName
        RENAME = 8,               // rename the file replayPath to replayName
        NAME_WATCHED_REPLAY = 9,  // save the watched replay as replayName
    };
    // An attempt this short (milliseconds) never started: no replay to show.
    static constexpr int NOT_STARTED_MS = 100;

    LevelEndMenu();

    void startLevelSelectWinMenu(const std::string& levelName, int levelTime, bool isReplay,
                                 const std::string& replayName);
    void startLevelSelectDeathMenu(const std::string& levelName, int levelTime, bool isReplay,
                                   const std::string& replayName);
    void startMainGameWinMenu(const std::string& levelName, int levelTime, int totalTime, int levelNumber,
                              int levelCount);
    void startMainGameDeathMenu(const std::string& levelName, int levelTime, int totalTime, int levelNumber,
                                int levelCount);

    // One frame; a Result.
    int update(float dt);
    void draw();

    // The file of a named replay: the named-replay folder, "/", name, ".rep".
    static std::string namedReplayPath(const std::string& name);
    // A name that may become a replay file: not empty, one path component (no
    // "/" or "\"), no "..", no control characters.
    static bool isValidReplayName(const std::string& name);

    // For the shell, right after it failed to carry out the code update just
    // returned: shows `message` in the box and, when that code accepted a name
    // (5, 8 or 9), puts the replay's name, file and menu back as they were.
    void replayActionFailed(const std::string& message);

    // Drawing maths, without a window. How far (0..1) title letter i of n has
    // fallen at `fade`; each letter falls while fade runs from i/n to (i+1)/n.
    static float letterProgress(float fade, int i, int n, bool skipAnimation);
    // The text box's height for a menu of height menuHeight, line height L.
    static float boxHeight(float menuHeight, float lineHeight, bool secondLine);
    // One line of the notice below the box, in screen units: its text, left end
    // and width as drawn.
    struct NoticeLine {
        std::string text;
        float x;
        float width;
    };
    // The notice as drawn in `font` on a screen `screenWidth` wide: broken at
    // spaces into lines that keep a margin from either edge (a word too wide
    // for that stands alone), each centred on the screen.
    static std::vector<NoticeLine> noticeLayout(const Qor::BitmapFont* font, const std::string& notice,
                                                float screenWidth);

    int32_t state = MENU;
    float fade = 0;
    float showDelay = 0;
    bool skipTitleAnimation = false;
    bool failed = false;
    std::string replayName;
    std::string replayPath;
    ShipMenu confirmMenu;
    PlayerNameTextEnter nameEntry;
    // Holds Escape, and Return in the name entry, while the panel is new to
    // the eye; the rows wait as long through the menu's own delay.
    InputDelay inputLock;
    int32_t levelNumber = 0;
    int32_t levelCount = -1;
    std::string totalTimeText;
    std::string levelTimeText;
    std::string levelName;
    ShipMenu menu;
    Qor::SmartPtr<Qor::Texture> textBox;
    Qor::SmartPtr<Qor::Texture> textBox2;
    std::string noticeText;  // a failure the shell reported; empty: none

private:
    // What accepting a name changed, kept for the frame it was returned in.
    struct NameUndo {
        std::string replayName;
        std::string replayPath;
        std::vector<ShipMenu::MenuItem> items;
        int32_t selection = 0;
    };
    NameUndo undo;
    bool hasUndo = false;

    void startLevelSelectMenu(const std::string& name, int levelTime, bool isReplay,
                              const std::string& replay, bool died);
    void startMainGameMenu(const std::string& name, int levelTime, int totalTime, int number, int count,
                           bool died);
    void setReplay(bool isReplay, const std::string& name);
    void finishStart();
    void lockInput();
    void openQuestion(const char* question, int32_t questionState);
    void backToMenu();
    bool menuHas(int32_t id) const;
    int saveAndQuit();
    int step(float dt);
    int updateMenu(float dt);
    int updateNameEntry(float dt);
    int acceptName();
    bool escape();
};
