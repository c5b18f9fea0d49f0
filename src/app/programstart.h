#pragma once
// The program's start-up in pieces, shared by the main function and the
// benchmarks that time the real screens: the engine and its data package, the
// loading steps that build every screen object, and the orderly exit.
#include <memory>

#include "device.h"
#include "shell.h"  // also names the screen classes
#include "smartptr.h"

namespace Qor {
class PicturePrefetch;
}

// The screen objects, in the order they are created; members are destroyed in
// the reverse order, after the resource list is gone, so none of their
// destructors may use it.
struct ScreenObjects {
    ScreenObjects();
    ~ScreenObjects();

    std::unique_ptr<LevelRenderer> levelRenderer;  // keeps the level textures cached
    std::unique_ptr<Game> game;
    std::unique_ptr<LevelSelect> levelSelect;
    std::unique_ptr<Editor> editor;
    std::unique_ptr<MainMenu> mainMenu;
    std::unique_ptr<OptionsMenu> optionsMenu;
    std::unique_ptr<PlayerSelectMenu> playerSelectMenu;
    std::unique_ptr<PlayGameMenu> playGameMenu;
    std::unique_ptr<LevelEndMenu> levelEndMenu;
    std::unique_ptr<MainGame> mainGame;
    std::unique_ptr<GameEndScreen> gameEndScreen;
    std::unique_ptr<Credits> credits;
    std::unique_ptr<ContinueMenu> continueMenu;
    std::unique_ptr<VideoOptionsMenu> videoOptionsMenu;
    std::unique_ptr<TipTextBox> tipBox;
    std::unique_ptr<TipTextBox> noticeBox;
    // The loading steps' largest pictures, decoded ahead on a second thread.
    std::unique_ptr<Qor::PicturePrefetch> prefetch;

    Shell::Screens screens() const;
};

// Everything before the loading screen, in its fixed order: the resource list,
// the data folders (the current directory becomes the user data folder), the
// configuration, the log, the window and the data package. A missing data
// package ends the process with 1.
Qor::SmartPtr<Qor::Device> startEngine();

// The work of loading step k (0 .. LoadingScreen::NUM_STEPS - 1).
void loadStep(int k, ScreenObjects& o, Shell& shell);

// After loading: the caption, the menu music and the sound volumes.
void startMenus();

// Saves what the player made, frees the shared resources and writes the
// configuration.
void orderlyExit();
