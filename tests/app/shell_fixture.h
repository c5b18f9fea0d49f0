#pragma once
// The shell's rules without a window: the device of vwtest::HeadlessDeviceTest (no
// renderer; a fresh user data folder mounted, also the working directory) with
// keys fed straight into the input state, the global resource list without its
// media, sound off, and the screen objects that can be built without a window.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app_fixture.h"
#include "continuemenu.h"
#include "credits.h"
#include "device.h"
#include "editor.h"
#include "game.h"
#include "gameendscreen.h"
#include "headless_device_test.h"
#include "input.h"
#include "levelendmenu.h"
#include "levelselect.h"
#include "leveltext.h"
#include "maingame.h"
#include "mainmenu.h"
#include "multisound.h"
#include "optionsmenu.h"
#include "playerselectmenu.h"
#include "playgamemenu.h"
#include "quiblevel.h"
#include "resourcelist.h"
#include "shell.h"
#include "soundswitch.h"
#include "tiptextbox.h"

namespace apptest {

// Keys are set by the test; nothing is read from SDL.
class FedKeys : public Qor::Input {
public:
    void fillCurrentState() override {}
};

class ShellTest : public AppTestOn<vwtest::HeadlessDeviceTest> {
protected:
    FedKeys* keys = nullptr;  // owned by the device
    bool oldDisable = false;
    std::unique_ptr<Game> game;
    std::unique_ptr<LevelSelect> levelSelect;
    std::unique_ptr<Editor> editor;
    std::unique_ptr<MainMenu> mainMenu;
    std::unique_ptr<OptionsMenu> options;
    std::unique_ptr<PlayerSelectMenu> playerSelect;
    std::unique_ptr<PlayGameMenu> playGameMenu;
    std::unique_ptr<LevelEndMenu> levelEnd;
    std::unique_ptr<MainGame> run;
    std::unique_ptr<GameEndScreen> gameEnd;
    std::unique_ptr<Credits> credits;
    std::unique_ptr<ContinueMenu> continueMenu;
    std::unique_ptr<TipTextBox> noticeBox;
    std::unique_ptr<Shell> shell;

    void SetUp() override {
        oldDisable = disableAllSounds;
        AppTestOn::SetUp();
        if (HasFatalFailure()) return;
        disableAllSounds = true;
        keys = new FedKeys;
        device->input = keys;
        createGlobalResources();
        globalResources()->userDataRoot = tempDir();
        globalResources()->namedReplaysRoot = "lev/Named Replays";
        globalResources()->unnamedReplaysRoot = "unnamedreplays";
        ASSERT_TRUE(createDirectories("lev/Named Replays"));
        ASSERT_TRUE(createDirectories("unnamedreplays"));
        game.reset(new Game);
        levelSelect.reset(new LevelSelect);
        editor.reset(new Editor);
        mainMenu.reset(new MainMenu);
        options.reset(new OptionsMenu);
        playerSelect.reset(new PlayerSelectMenu);
        playGameMenu.reset(new PlayGameMenu);
        levelEnd.reset(new LevelEndMenu);
        run.reset(new MainGame);
        gameEnd.reset(new GameEndScreen);
        credits.reset(new Credits);
        continueMenu.reset(new ContinueMenu);
        noticeBox.reset(new TipTextBox);
        globalResources()->mainGame = run.get();
        Shell::Screens s;
        s.game = game.get();
        s.levelSelect = levelSelect.get();
        s.editor = editor.get();
        s.mainMenu = mainMenu.get();
        s.optionsMenu = options.get();
        s.playerSelectMenu = playerSelect.get();
        s.playGameMenu = playGameMenu.get();
        s.levelEndMenu = levelEnd.get();
        s.mainGame = run.get();
        s.gameEndScreen = gameEnd.get();
        s.credits = credits.get();
        s.continueMenu = continueMenu.get();
        s.noticeBox = noticeBox.get();
        shell.reset(new Shell(s));
    }
    void TearDown() override {
        shell.reset();
        noticeBox.reset();
        continueMenu.reset();
        credits.reset();
        gameEnd.reset();
        run.reset();
        levelEnd.reset();
        playGameMenu.reset();
        playerSelect.reset();
        options.reset();
        mainMenu.reset();
        editor.reset();
        levelSelect.reset();
        game.reset();
        if (globalResources()) freeGlobalResources();
        disableAllSounds = oldDisable;
        AppTestOn::TearDown();
    }

    // A level whose exit is where the ship starts: the first tick wins. Levels
    // of other depths differ in content, so each has its own identity.
    static void writeWinningLevel(const std::string& file, int depth = 0) {
        const std::string low = std::to_string(-3 - depth), high = std::to_string(-2 - depth);
        const std::string text = "polygon texture=0 properties=1\n  -5 " + low + "\n  5 " + low + "\n  5 " +
                                 high + "\n  -5 " + high +
                                 "\nend\nobject \"Start\" 0 0\nobject \"Exit\" 0 0\n";
        QuibLevel level;
        std::string error;
        ASSERT_TRUE(parseLevelText(text, level, error)) << error;
        ASSERT_TRUE(createDirectories(removeFilename(file)));
        ASSERT_EQ(level.save(file), 0);
    }

    // Frames of the game until its attempt is over.
    void playOut(float dt = 0.25f) {
        for (int i = 0; i < 400 && !game->levelOver; ++i) {
            device->frameLength = dt;
            game->update(dt);
        }
        ASSERT_TRUE(game->levelOver);
    }

    // The cross-over runs to its end.
    void settle() {
        for (int i = 0; i < 100 && shell->transition.running(); ++i) shell->advanceTransition(0.05f);
        ASSERT_FALSE(shell->transition.running());
    }

    void clearKeys() {
        for (auto& k : keys->currentState) k = 0;
        for (auto& k : keys->previousState) k = 0;
    }
};

}  // namespace apptest
