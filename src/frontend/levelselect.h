#pragma once
// The level browser: walks the level folders under "lev/" on a selection wheel,
// picks a level or a replay to play, and opens a level's replay list (its
// scores and named replays). A live preview of the selected entry plays in a
// box on the right, with an info panel beside the wheel. Locked levels of a
// tier follow the current player's progress.
//
// One browser lives for the whole run. The shell calls update while it is the
// current screen and then reads chosenPath and returnRequested; draw while it
// is visible.
//
// The list, the frame state machine, construction and drawing live in
// levelselect.cpp, levelselect_update.cpp and levelselect_draw.cpp; the wheel,
// the preview and the info panel in levelselect_wheel.cpp,
// levelselect_preview.cpp and levelselect_info.cpp. Members added for those
// three are announced by a comment line where they are added.
#include <cstdint>
#include <string>
#include <vector>

#include "game.h"
#include "leveldata.h"
#include "md5hash.h"
#include "selectitem.h"
#include "smartptr.h"
#include "syncscoresstatusrenderer.h"
#include "textwithimages.h"
#include "texture.h"
#include "vector2.h"

// The preview box in a 1024 x 768 frame: lower-left corner and size.
extern const Qor::Vector2<float> levelBoxCorner;
extern const Qor::Vector2<float> levelBoxSize;

// One level of the folder stack.
struct DirItem {
    std::string name;   // the folder's own name, or REPLAY_LIST_MARKER
    int32_t index = 0;  // the parent list's selection when this level was entered
};

class LevelSelect {
public:
    // Frame states (no state has the value 1).
    enum State : int32_t {
        IDLE = 0,
        JUMP = 2,       // scrolling by itself to "Go Back", then opening it
        OPEN = 3,       // settling on the selection, then acting on it
        ENTER = 4,      // fading out, then the folder's or replay list comes in
        LEAVE = 5,      // fading out, then the parent list comes in
        FADE_IN = 6,
        STEP = 7,       // one wheel step under way
        DOWNLOAD = 8,   // a replay download runs under its popup
    };
    // What the preview shows.
    enum PreviewState : int32_t {
        PREVIEW_LEVEL = 0,
        PREVIEW_REPLAY = 1,
        PREVIEW_NONE = 2,
        PREVIEW_LOCKED = 3,
        PREVIEW_BAD_LEVEL = 4,
        PREVIEW_BAD_REPLAY = 5,
    };

    static constexpr float WHEEL_SPEED = 8;   // entries per second
    static constexpr float JUMP_SPEED = 16;   // entries per second
    static constexpr float FADE_SPEED = 3.5f; // per second
    static constexpr float REPLAY_RESTART_DELAY = 2;  // seconds
    // The dirStack name of an open replay list.
    static const char* const REPLAY_LIST_MARKER;

    // Needs the resource list and the current profile; the renderer when there
    // is one. Shows the top level with "Go Back" selected.
    LevelSelect();
    ~LevelSelect();
    LevelSelect(const LevelSelect&) = delete;
    LevelSelect& operator=(const LevelSelect&) = delete;

    // One frame of input and list changes; the results are in chosenPath and
    // returnRequested.
    void update(float dt);
    // One frame of drawing; ends a download once its popup has closed.
    void draw(float dt);

    // Rebuilds items (and the download queue) for the list dirStack names,
    // selects "Go Back", then the previously selected path when still listed.
    void updateItemList();
    // Selects the entry whose path equals `path`, ignoring the case of a to z.
    bool selectFileWithinCurrentDirectory(const std::string& path);
    // Back to rest at the current list.
    void reset();

    // The unlocked value of the list being built: the current player's value
    // for the tier dirStack starts in, else 100000.
    int unlockedLimit() const;
    // The folder path of the list dirStack names: "lev/" then "<name>/" per level.
    std::string folderPath() const;

    // The help line shown at a point of the help cycle (0..1) when `lines`
    // lines take turns, and its alpha (fading over 0.03 of the cycle).
    static int helpLineAt(float switcher, int lines, float& alpha);
    // The position in the help cycle, shared by every visit.
    static float helpSwitcher;

    // Preview, info panel and wheel.
    void loadPreviewGame();
    void computeItemInfo();
    void computeAllSelectionData();
    void drawItemInfo();
    void drawSelectionWheel();
    void renderLevelToScreen();
    // The preview's window in pixels (x, y, width, height, as glViewport takes
    // them); false when no preview is drawn.
    bool previewWindow(int window[4]);
    // Added for the wheel: the entry index i wrapped into the list, and the
    // opacity of the line i places after the selection (before it: negative).
    int getTrueIndex(int i) const;
    float getDrawAlpha(int i) const;
    // Added for the preview: after the shell deleted the selected entry's
    // file, removes the entry (never the last one left) and refreshes.
    void currentItemDeleted();

    SyncScoresStatusRenderer statusPopup;
    int32_t selectedIndex = 0;
    float wheelOffset = 0;
    std::vector<SelectItem> items;
    float jumpTravelled = 0;
    float jumpDistance = 0;
    float listFade = 1;
    int32_t state = IDLE;
    int32_t jumpTarget = 0;
    bool openForReplays = false;
    MD5Hash replayListLevel;
    std::vector<DirItem> dirStack;
    std::string chosenPath;        // output: the file to play this frame
    bool returnRequested = false;  // output: leave the browser this frame
    bool keysReleased = false;
    Game previewGame;
    int32_t previewState = PREVIEW_NONE;
    std::string lastSelectedPath;
    std::vector<std::string> infoLines;
    Qor::SmartPtr<Qor::Texture> backgroundTexture;
    Qor::SmartPtr<Qor::Texture> foregroundTexture;
    float spinSpeed = 0;
    int32_t stepsQueued = 0;  // entries tapped for while a step was under way (signed)
    int32_t previewSeed = 0;
    std::vector<ReplayUploadInfo> downloadQueue;
    float replayRestartTimer = 0;
    std::vector<TextWithImages> helpLines;
    bool globalScores = false;

private:
    void buildReplayList();
    void buildFolderList();
    void openSelected();
    void stepJump(float dt);
    // One frame of a step: towards the next entry, never past it.
    void stepToNextEntry(float dt);
    void drawHelpLine(float dt);
    void drawNotice();
};
