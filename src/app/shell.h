#pragma once
// The program's screen state machine: which screen is shown, what entering a
// screen brings with it, what each screen's result leads to, the level flow
// around an attempt (browser starts, campaign runs, level end, continue), the
// named-replay actions and attract mode. The screen objects belong to the main
// function; the shell only points at them, and a null pointer is a screen this
// build does not have (nothing leads there).
//
// The rules run without a window; the frame (shell_frame.cpp) adds the drawing
// and the order of work in one frame.
#include <string>

#include "framecap.h"
#include "replaycheck.h"
#include "screenid.h"
#include "screentransition.h"

class Game;
class LevelRenderer;
class LevelSelect;
class Editor;
class MainMenu;
class OptionsMenu;
class PlayerSelectMenu;
class PlayGameMenu;
class LevelEndMenu;
class MainGame;
class GameEndScreen;
class Credits;
class ContinueMenu;
class VideoOptionsMenu;
class TipTextBox;
class ShipMenu;
struct MainGameSave;

namespace Qor {
class Input;
}

class Shell {
public:
    // The screen objects (not owned).
    struct Screens {
        Game* game = nullptr;
        LevelSelect* levelSelect = nullptr;
        Editor* editor = nullptr;
        MainMenu* mainMenu = nullptr;
        OptionsMenu* optionsMenu = nullptr;
        PlayerSelectMenu* playerSelectMenu = nullptr;
        PlayGameMenu* playGameMenu = nullptr;
        LevelEndMenu* levelEndMenu = nullptr;
        MainGame* mainGame = nullptr;
        GameEndScreen* gameEndScreen = nullptr;
        Credits* credits = nullptr;
        ContinueMenu* continueMenu = nullptr;
        VideoOptionsMenu* videoOptionsMenu = nullptr;
        TipTextBox* tipBox = nullptr;
        // The panel that tells of menuNotice on the play-game menu.
        TipTextBox* noticeBox = nullptr;
    };

    static constexpr float ATTRACT_IDLE_SECONDS = 30.0f;
    static constexpr int ATTRACT_REPLAYS = 3;
    static constexpr float ATTRACT_PLAYING = 9999.0f;
    // Time added to a campaign run for each continue, in milliseconds.
    static constexpr int CONTINUE_PENALTY_MS = 15000;

    explicit Shell(const Screens& screens);

    // Every change of screen: the side effects of entering the target (menu music
    // and the campaign run ended, or the music stopped), then the cross-over or
    // cut-over, then the browser's or the play-game menu's refresh.
    void goToScreen(ScreenId target);
    bool isScreenActive(ScreenId s) const { return transition.isActive(s); }
    // Once a frame: the cross-over advances; the fading attract replay is silenced.
    void advanceTransition(float dt);

    // One frame of the main loop, ending with the buffer swap and the event pump.
    // False, with nothing more drawn, once the exit screen has become active: the
    // caller then runs the orderly exit.
    bool frame();

    // The game updates of a frame: the attract step or the fading attract game,
    // the game and its end, the playtest and its end.
    void updateGames(float dt, Qor::Input& input);
    // The end of an attempt on the game screen (the game's levelOver is set).
    void gameEnded();

    // Level and campaign starts.
    void startFromBrowser(const std::string& chosenPath, int propSeed);
    // An empty tier is not started, nor a saved run whose level index lies
    // outside the tier (that run stays saved). Both are told on the menu.
    void startCampaign(int difficulty, bool loadSave);
    // Loads the run's level; when it cannot be loaded the run ends with a
    // message and the menu comes back, and the result is false.
    bool startCampaignLevel();
    // Back to the tier page of the play-game menu, which tells the player why
    // (menuNotice); the line is logged too.
    void backToCampaignMenuTelling(const std::string& why);
    // The run's level at its level index; empty outside the sequence.
    std::string campaignLevelPath() const;
    void resetLives();
    void backToDifficultyChoice();
    void writeProfiles();

    // The results of each screen's update.
    void mainMenuResult(int result);
    void playGameMenuResult(int result);
    void playerSelectResult(int result);
    void optionsResult(int result, bool escapePressed);
    void videoOptionsResult(int result, bool escapePressed);
    void creditsResult(int result);
    void levelSelectResult();
    void editorResult(int result);
    void levelEndResult(int result);
    void continueResult(int result);
    void gameEndResult(int result);

    // Attract mode: the idle watch on the menus, and the step while it plays.
    void idleWatch(float dt, Qor::Input& input);
    void attractStep(float dt, Qor::Input& input);
    // A random local replay on screen 15; false (nothing changed) when the
    // score cache has none that loads.
    bool startAttractReplay();
    // Loads a random local replay into the game, skipping unreadable ones (a
    // few tries); false, with the game unchanged, when none loaded.
    bool loadRandomReplay();
    static constexpr int ATTRACT_TRIES = 5;

    // The window's close request (SIGTERM arrives as one), as the frame's end
    // reports it: obeyed on every screen. A score sync, login or replay
    // download still running is cancelled, and the orderly exit waits for its
    // worker (bounded) before it saves the records.
    void closeRequested();
    // The waits for the score server that block the idle watch.
    bool mainMenuSyncing() const;
    bool playerSelectCommunicating() const;
    bool levelSelectDownloading() const;
    // The close request obeyed: on to the exit screen.
    void requestExit() { goToScreen(SCREEN_EXIT); }

    // The named-replay path of the level-end screen's typed name.
    std::string namedReplayPath(const std::string& name) const;

    Screens s;
    ScreenTransition transition;
    ScreenId returnScreen = SCREEN_LEVEL_SELECT;
    bool prepareLevelEndScreen = true;
    bool playingReplay = false;
    std::string lastReplayPath;
    // Why a campaign could not start or go on, shown on the play-game menu the
    // player is sent back to; empty: nothing to tell. Entering any other screen
    // puts it away.
    std::string menuNotice;
    ScreenId attractReturnScreen = SCREEN_MAIN_MENU;
    int attractReplayCount = 0;
    float attractTimer = 99999.0f;
    float idleTime = 0;
    float captionFps = 0;
    // None for a player; the end-to-end tests set one (FrameCap).
    FrameCap frameCap{FrameCap::rateFromEnvironment()};

    // A screen this build has an object for; changes to any other are refused.
    bool hasScreen(ScreenId id) const;

private:
    // Plays the replay at `path` only when it and the level it was recorded on
    // both load; otherwise the game is left as it was. What failed is returned.
    ReplayCheck playWholeReplay(const std::string& path);
    // The part of a replay that did not load, as the log names it.
    static const char* failedPartOf(ReplayCheck failed);
    // A file that does not load when it is to be started: logged. From the
    // browser, which stays, its preview and panel are loaded anew; from the
    // level-end screen, which stays, `notice` is shown on it.
    static void notStarted(const char* what, const std::string& path);
    void notStartedFromBrowser(const char* what, const std::string& chosenPath);
    void notStartedFromLevelEnd(const char* notice, const char* what, const std::string& path);
    // The same for a replay, by what failed of it.
    void replayNotStartedFromLevelEnd(ReplayCheck failed, const std::string& path);
    // The frame's drawing and updates of the menu screens.
    void frameMainMenu(float dt);
    void frameOptionScreens(float dt, Qor::Input& input);
    void frameCampaignEndAndCredits(float dt);
    void frameContinue(float dt);
    void frameEditor(float dt);
    // The ship cursor of a menu placed on its selected row at once, untilted.
    static void resetShipCursor(ShipMenu& menu);
    // The main menu's cursor, and its logo at rest instead of sliding in.
    void resetMainMenu();
    void resetOptionsCursor();
    void resetPlayerSelectCursor();
    void resetVideoOptionsCursor();
    void restartCredits();
    bool saveNamedReplay(const std::string& path);
    // Codes 4 to 9 of the level-end screen.
    void replayAction(int result);
    // False (and a printed line) for a typed name that is not one plain file
    // name: such a name never reaches the disk.
    bool usableReplayName(const std::string& name) const;
    // The browser's selected entry, or "" when nothing valid is selected.
    std::string selectedBrowserPath() const;
    // The current profile's saved run of the campaign's difficulty.
    MainGameSave& savedRunOfDifficulty();
    // The continue screen over the game after the campaign's last life; false
    // when this build has none.
    bool showContinueScreen();
    void showGameEndScreen();
    // The browser drops the deleted replay's entry and refreshes its preview.
    void browserItemDeleted();
};

// Set while loading; the level browser and the play-game menu of the run.
extern LevelSelect* g_levelSelect;
extern PlayGameMenu* g_playGameMenu;
