// The program's main function: start-up in its fixed order, the loading screen
// that builds every screen object, the frame loop and the orderly exit.
#include "vaultwing.h"

#include <GL/gl.h>
#include <SDL/SDL.h>
#include <SDL/SDL_net.h>
#include <ode/ode.h>

#include <cstdio>
#include <ctime>
#include <memory>

#include "appconfig.h"
#include "continuemenu.h"
#include "credits.h"
#include "datafolders.h"
#include "device.h"
#include "editor.h"
#include "fastlightning.h"
#include "fileloglistener.h"
#include "fileninja.h"
#include "game.h"
#include "gameendscreen.h"
#include "levelendmenu.h"
#include "levelrenderer.h"
#include "levelselect.h"
#include "loadingscreen.h"
#include "logger.h"
#include "maingame.h"
#include "mainmenu.h"
#include "multisound.h"
#include "music.h"
#include "optionsmenu.h"
#include "playerselectmenu.h"
#include "playgamemenu.h"
#include "qrandom.h"
#include "renderer.h"
#include "rendereropengl.h"
#include "resourcelist.h"
#include "startuprecords.h"
#include "shell.h"
#include "tiptextbox.h"
#include "utils.h"
#include "videooptionsmenu.h"

namespace {

char dataFilename[] = "data.dat";

// Interface textures kept at 16 bits per pixel.
const char* const sixteenBitTextures[] = {
    "media/textures/sunflare.png",     "media/fonts/basic_00.png",       "media/fonts/allcaps_00.png",
    "media/fonts/allcapssmall_00.png", "media/fonts/aircut_00.png",      "media/textures/tutorialtextbox.png",
    "media/textures/spark.png",        "media/textures/score.png",       "media/textures/health2.png",
    "media/textures/Psycho_icon.png",  "media/textures/Space Tiles.png",
};

// The screen objects, in the order they are created; members are destroyed in
// the reverse order, after the resource list is gone, so none of their
// destructors may use it.
struct ScreenObjects {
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

    Shell::Screens screens() const {
        Shell::Screens s;
        s.game = game.get();
        s.levelSelect = levelSelect.get();
        s.editor = editor.get();
        s.mainMenu = mainMenu.get();
        s.optionsMenu = optionsMenu.get();
        s.playerSelectMenu = playerSelectMenu.get();
        s.playGameMenu = playGameMenu.get();
        s.videoOptionsMenu = videoOptionsMenu.get();
        s.levelEndMenu = levelEndMenu.get();
        s.mainGame = mainGame.get();
        s.gameEndScreen = gameEndScreen.get();
        s.credits = credits.get();
        s.continueMenu = continueMenu.get();
        s.tipBox = tipBox.get();
        return s;
    }
};

// The work of loading step k.
void loadStep(int k, ScreenObjects& o, Shell& shell) {
    ResourceList* res = globalResources();
    switch (k) {
        case 0:
            loadPlayerRecords(*res);
            break;
        case 1:
            loadGlobalResources();
            break;
        case 2:
            // The scan of step 1 marked the levels it found; the rest go.
            res->levelHashTable.deleteScoresForMissingLevels();
            o.levelRenderer.reset(new LevelRenderer);
            o.game.reset(new Game);
            break;
        case 3:
            o.levelSelect.reset(new LevelSelect);
            g_levelSelect = o.levelSelect.get();
            o.editor.reset(new Editor);
            break;
        case 4:
            o.mainMenu.reset(new MainMenu);
            break;
        case 5:
            o.optionsMenu.reset(new OptionsMenu);
            break;
        case 6:
            o.playerSelectMenu.reset(new PlayerSelectMenu);
            o.playGameMenu.reset(new PlayGameMenu);
            g_playGameMenu = o.playGameMenu.get();
            break;
        case 7:
            o.levelEndMenu.reset(new LevelEndMenu);
            break;
        case 8:
            shell.transition = ScreenTransition();
            o.mainGame.reset(new MainGame);
            res->mainGame = o.mainGame.get();
            o.gameEndScreen.reset(new GameEndScreen);
            break;
        case 9:
            o.credits.reset(new Credits);
            o.continueMenu.reset(new ContinueMenu);
            o.videoOptionsMenu.reset(new VideoOptionsMenu);
            o.tipBox.reset(new TipTextBox);
            o.tipBox->text =
                "You should create a profile in the options menu in order to save your progress and compete "
                "online.";
            o.tipBox->shown = true;
            o.playGameMenu->setMaxDifficultyLevel(3);
            break;
        default:
            break;
    }
}

// Saves what the player made, frees the shared resources and writes the
// configuration. Saving comes first: the score cache and the profiles belong to
// the resource list.
void orderlyExit() {
    ResourceList* res = globalResources();
    res->levelHashTable.saveCache("scorecache.dat");
    res->profileManager.save("profiles.dat");
    freeGlobalResources();
    Qor::Logger::print(0, "Engine exiting...");
    g_config.writeFile("config.ini");
}

int run() {
    createGlobalResources();
    setupWorkingDir();
    // The log opens first, so that what the configuration refuses is logged too.
    Qor::Logger::maxLevel = 100;
    Qor::Logger::listeners.push_back(
        Qor::SmartPtr<Qor::LogListener>(Qor::smartNew<Qor::FileLogListener>("log.txt")));
    loadConfig();
    Qor::qsrand((unsigned)std::time(nullptr));
    FastLightning::setNumRandVars(100);
    Qor::Logger::print(0, "Engine initializing...");

    Qor::SmartPtr<Qor::Device> device =
        Qor::createDevice(g_config.getInt("Video", "width"), g_config.getInt("Video", "height"),
                          g_config.getInt("Video", "fullscreen") != 0);
    const char* extensions = (const char*)glGetString(GL_EXTENSIONS);
    std::printf("Opengl Extensions: %s\n", extensions ? extensions : "");

    ResourceList* res = globalResources();
    const std::string dataPath = res->programDataRoot + "/" + dataFilename;
    std::printf("Looking for data file: %s\n", dataPath.c_str());
    if (!fileExists(dataPath)) {
        std::printf("Couldnt open\n");
        if (g_useDatafile) messageBoxAndQuit("Fatal Error", "Couldn't open data file:\n" + dataPath);
    }
    if (g_useDatafile) device->fileNinja->addSearchPath(dataPath, "zip");
    device->fileNinja->addSearchPath(res->userDataRoot);
    res->calcMatrices();
    for (const char* name : sixteenBitTextures) device->renderer->textureBytesPerPixel[name] = 2;
    // The file then holds the value actually in use.
    device->rendererGL->setAnisotropy(g_config.getFloat("Video", "anisotropicfiltering"));
    g_config.setFloat("Video", "anisotropicfiltering", device->rendererGL->anisotropy);

    ScreenObjects objects;
    Shell shell(objects.screens());
    {
        LoadingScreen loading;
        loading.begin();
        for (int k = 0; k < LoadingScreen::NUM_STEPS; ++k) {
            // Closing the window while loading ends the run without saving.
            if (!loading.step(k)) return 0;
            loadStep(k, objects, shell);
        }
        loading.end();
    }

    SDL_WM_SetCaption("Vaultwing", nullptr);
    SDL_PumpEvents();
    setMusicVolume(g_config.getFloat("Sound", "musicvolume"));
    playMusic("media/music/MainMenuMusic.ogg");
    MultiSound::setVolumeScalar(g_config.getFloat("Sound", "sfxvolume"));

    // The shell's state starts afresh, now with every screen object in place.
    shell = Shell(objects.screens());
    SDLNet_Init();
    device->resetFrameLength();

    while (shell.frame()) {
    }
    orderlyExit();
    return 0;
}

}  // namespace

int vaultwingMain() {
    dInitODE2(0);
    const int rc = run();
    dCloseODE();
    return rc;
}
