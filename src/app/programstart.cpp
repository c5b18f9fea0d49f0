/*
 * Brings the program up in stages and takes it down again. startEngine prepares folders, log,
 * configuration, window and file search paths; loadStep then fills a ScreenObjects one step at a
 * time, while a prefetch started in step 0 decodes large pictures beside it until step 9.
 * startMenus applies the sound settings, and orderlyExit stops the server work before it saves and
 * frees the records. The stages share the global resource list, the global device and g_config, so
 * they depend on being run in that order.
 */
#include "programstart.h"

#include <GL/gl.h>
#include <SDL/SDL.h>

#include <cstdio>
#include <ctime>

#include "appconfig.h"
#include "continuemenu.h"
#include "credits.h"
#include "datafolders.h"
#include "editor.h"
#include "fastlightning.h"
#include "fileloglistener.h"
#include "fileninja.h"
#include "game.h"
#include "gameendscreen.h"
#include "globalconfig.h"
#include "input.h"
#include "keybindings.h"
#include "levelendmenu.h"
#include "levelrenderer.h"
#include "levelselect.h"
#include "logger.h"
#include "maingame.h"
#include "mainmenu.h"
#include "multisound.h"
#include "music.h"
#include "optionsmenu.h"
#include "pictureprefetch.h"
#include "playerselectmenu.h"
#include "playgamemenu.h"
#include "qrandom.h"
#include "renderer.h"
#include "rendereropengl.h"
#include "resourcelist.h"
#include "scoredatalock.h"
#include "serverworkers.h"
#include "startuprecords.h"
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

// The pictures of 128 x 128 texels or more that the loading steps ask for, in
// the order they ask (the level textures poly00 ... come in between). The
// worker decodes them while the steps upload the others; one asked for before
// the worker reached it is simply decoded by the step.
const char* const picturesBeforeLevelTextures[] = {
    "media/textures/megahealthplasma.png", "media/fonts/basic_00.png",        "media/fonts/aircut_00.png",
    "media/fonts/allcaps_00.png",          "media/fonts/allcapssmall_00.png",
};
const char* const picturesAfterLevelTextures[] = {
    "media/textures/seamlessbackground512.jpg",
    "media/textures/tutorialtextbox.png",
    "media/textures/ship shield.tga",
    "media/textures/ready.png",
    "media/textures/G.png",
    "media/textures/O.png",
    "media/textures/Mediumbackground.png",
    "media/textures/gosubackground.png",
    "media/textures/zestybackground.png",
    "media/textures/psychobackground.png",
    "media/textures/planet.png",
    "media/textures/Levelselectforground.png",
    "media/textures/foreground.png",
    "media/textures/vaultwing.png",
    "media/textures/optionsforeground.png",
    "media/textures/sunflare.png",
    "media/textures/Maingame_icon.png",
    "media/textures/Levelselect_icon.png",
    "media/textures/Tutorials_icon.png",
    "media/textures/Noob_icon.png",
    "media/textures/Medium_icon.png",
    "media/textures/Gosu_icon.png",
    "media/textures/Zesty_icon.png",
    "media/textures/Psycho_icon.png",
    "media/textures/score.png",
    "media/textures/textbox.png",
    "media/textures/textbox2.png",
    "media/textures/congratscreen.png",
};

// The list joins the fixed names before the level textures, the names for 0 to TEXTURE_COUNT - 1,
// and the fixed names after them, which keeps the worker in the order of the steps.
std::vector<std::string> picturesToDecodeAhead() {
    std::vector<std::string> names(std::begin(picturesBeforeLevelTextures), std::end(picturesBeforeLevelTextures));
    for (int k = 0; k < LevelRenderer::TEXTURE_COUNT; ++k) names.push_back(LevelRenderer::textureName(k));
    names.insert(names.end(), std::begin(picturesAfterLevelTextures), std::end(picturesAfterLevelTextures));
    return names;
}

// Without a device, renderer or file source no prefetch is made, and the renderer's prefetch
// pointer is left alone. The pixel sizes are looked up here, so textureBytesPerPixel must be
// filled before step 0, as startEngine does.
void startPrefetch(ScreenObjects& o) {
    Qor::Device* device = Qor::globalDevice();
    if (!device || !device->renderer || !device->fileNinja) return;
    std::vector<Qor::PicturePrefetch::Picture> pictures;
    for (const std::string& name : picturesToDecodeAhead()) {
        // A picture with a forced size passes that number on, 2 for the sixteen-bit ones; -1 marks
        // a picture with no entry. find is used because indexing the map would add an entry for
        // every name asked about.
        auto forced = device->renderer->textureBytesPerPixel.find(name);
        pictures.push_back({name, forced == device->renderer->textureBytesPerPixel.end() ? -1 : forced->second});
    }
    o.prefetch.reset(new Qor::PicturePrefetch);
    Qor::FileNinja* files = device->fileNinja;
    // The callback holds a plain pointer to the file source, so the prefetch has to end before the
    // device that owns it goes away.
    o.prefetch->start(pictures, [files](const std::string& name) { return files->open(name); });
    // The renderer only borrows the prefetch; ScreenObjects owns it, and endPrefetch must clear
    // this pointer before the object is destroyed.
    device->renderer->prefetch = o.prefetch.get();
}

// Detaches the renderer first, then destroys the prefetch, so the renderer is never left with a
// dangling pointer. A prefetch belonging to another ScreenObjects stays attached. Calling this
// twice is harmless: the second time there is nothing left to reset.
void endPrefetch(ScreenObjects& o) {
    Qor::Device* device = Qor::globalDevice();
    if (device && device->renderer && device->renderer->prefetch == o.prefetch.get())
        device->renderer->prefetch = nullptr;
    o.prefetch.reset();
}

}  // namespace

ScreenObjects::ScreenObjects() = default;
// When loading stops before step 9, this is what ends the prefetch. It runs before the members are
// destroyed.
ScreenObjects::~ScreenObjects() { endPrefetch(*this); }

// The pointers are borrowed and valid only while this ScreenObjects lives. A screen whose step has
// not run yet comes out null, so the set is complete only after step 9.
Shell::Screens ScreenObjects::screens() const {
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
    s.noticeBox = noticeBox.get();
    return s;
}

// The order matters: setupWorkingDir must precede the log and the configuration, because "log.txt"
// and "config.ini" are relative names, and the configuration must precede the window, which takes
// its size and mode from it.
Qor::SmartPtr<Qor::Device> startEngine() {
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
    // The player's Return, however bound, is the key after which typing waits
    // for the next frame.
    device->input->setReturnSlot(KEY_RETURN);
    // glGetString needs a current OpenGL context, hence its place after createDevice; it can
    // return null, which printf must not be given for %s.
    const char* extensions = (const char*)glGetString(GL_EXTENSIONS);
    std::printf("Opengl Extensions: %s\n", extensions ? extensions : "");

    ResourceList* res = globalResources();
    const std::string dataPath = res->programDataRoot + "/" + dataFilename;
    std::printf("Looking for data file: %s\n", dataPath.c_str());
    // A missing package is reported in either case but is fatal only when g_useDatafile is set;
    // otherwise the start goes on with the user data root as the search path added here.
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
    return device;
}

// Steps are meant to run once each, from 0 upwards: step 2 relies on the marks left by step 1, and
// step 9 uses the play-game menu built in step 6 and ends the prefetch begun in step 0. A number
// outside 0 to 9 does nothing.
void loadStep(int k, ScreenObjects& o, Shell& shell) {
    ResourceList* res = globalResources();
    switch (k) {
        case 0:
            startPrefetch(o);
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
            // This global, like g_playGameMenu and res->mainGame below, is a plain pointer to an
            // object that ScreenObjects owns, so it must not be used once that is destroyed.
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
            // Trouble with the player's files comes before the usual tip.
            if (!userFilesNotice().empty()) o.tipBox->title = "Warning";
            o.tipBox->text = !userFilesNotice().empty()
                                 ? userFilesNotice()
                                 : "You should create a profile in the options menu in order to save your progress "
                                   "and compete online.";
            o.tipBox->shown = true;
            o.noticeBox.reset(new TipTextBox);
            o.playGameMenu->setMaxDifficultyLevel(3);
            // The last screens have been built by now, so the worker has nothing more to save time
            // on.
            endPrefetch(o);
            break;
        default:
            break;
    }
}

void startMenus() {
    SDL_WM_SetCaption("Vaultwing", nullptr);
    SDL_PumpEvents();
    // The volume is set before the music starts, so that the first notes are not played at another
    // level. Both volumes were brought into 0 to 1 by loadConfig.
    setMusicVolume(g_config.getFloat("Sound", "musicvolume"));
    playMusic("media/music/MainMenuMusic.ogg");
    MultiSound::setVolumeScalar(g_config.getFloat("Sound", "sfxvolume"));
}

// Saving comes first: the score cache and the profiles belong to the resource list.
void orderlyExit() {
    ResourceList* res = globalResources();
    // The score client's threads end (or are given up on) before the records
    // they use are saved and freed.
    const bool workEnded = endServerWork(3000);
    // Declared outside the block so that the result outlives the lock, which is released before
    // the message is written and before the resources are freed.
    bool saved;
    {
        // The lock is needed even after endServerWork, since a worker that overran the 3000 ms may
        // still be changing the records.
        ScoreDataLock lock;
        saved = savePlayerRecords(*res);
    }
    if (!saved) printAndLog("The player records could not all be saved");
    // A worker that did not end in time may still use the records: they are
    // left to the end of the process rather than freed under it.
    if (workEnded) freeGlobalResources();
    Qor::Logger::print(0, "Engine exiting...");
    // The configuration is written even when the player records could not be saved. A false result
    // also covers an unreadable old file that loadConfig could not move aside.
    if (!saveConfig()) printAndLog("Could not save %s", CONFIG_FILE);
}
