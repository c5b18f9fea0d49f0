#pragma once
// What the whole program shares: the object and scenery models, the ship's debris
// models, the fonts, the sound tables, the score cache, the player profiles, a
// pointer to the running campaign, the projection matrices and the data folders.
// There is one, reached through globalResources(); the shell creates it first
// thing, fills the folders, loads it during the loading screen and frees it at exit.
#include <map>
#include <string>
#include <vector>

#include "basicmodel.h"
#include "bitmapfont.h"
#include "levelhashtable.h"
#include "matrix4.h"
#include "multisound.h"
#include "profilemanager.h"
#include "smartptr.h"

class MainGame;

class ResourceList {
public:
    ResourceList();
    // Members go in reverse order; the sound tables release their chunks, so
    // the list frees cleanly.
    ~ResourceList();
    ResourceList(const ResourceList&) = delete;
    ResourceList& operator=(const ResourceList&) = delete;

    // Models, fonts, sounds, the second log file and the level and named-replay
    // scans. Needs the device (renderer and audio) and the mounted packages.
    // Missing files leave empty models, empty fonts and silent sounds.
    void load();
    // Registers the menu sounds and the debris sound, then the object sounds of
    // the normal set. Part of load.
    void registerSounds();
    // (Re-)registers the object sounds with the set "normal/" or "goofy/" and
    // attaches the beam effect.
    void reloadSounds(bool normalSet);
    // The perspective for the 3-D pass and the three matrices; after every
    // video-mode change.
    void calcMatrices();

    Qor::BasicModel halfshipModel;
    Qor::BasicModel killerModel;
    Qor::BasicModel exitModel;
    Qor::BasicModel startModel;
    Qor::BasicModel shieldModel;
    Qor::BasicModel exitBlinkersModel;
    Qor::BasicModel coinModel;
    Qor::BasicModel ultralongModel;
    Qor::BasicModel megaHealthModel;
    Qor::BasicModel megaHealthPlasmaModel;
    Qor::BasicModel arrowModel;
    Qor::BasicModel noGravModel;
    Qor::BasicModel propellerModel;
    Qor::BasicModel muffinModel;
    Qor::BasicModel zoomoutModel;
    Qor::BasicModel cometModel;
    // The scale the props are drawn at: their scenes are in file units.
    static constexpr float PROP_SCALE = 0.06f;
    std::vector<Qor::BasicModel> props;
    int firstSpecialProp = 0;
    int ufoProp = 0;
    int cowProp = 0;
    int zestyCowProp = 0;
    int psychoCowProp = 0;
    Qor::SmartPtr<Qor::BitmapFont> basicFont;
    Qor::SmartPtr<Qor::BitmapFont> smallBasicFont;
    Qor::SmartPtr<Qor::BitmapFont> aircutFont;
    Qor::SmartPtr<Qor::BitmapFont> allcapsFont;
    Qor::SmartPtr<Qor::BitmapFont> allcapsSmallFont;
    std::vector<Qor::BasicModel> brokenShipParts;
    LevelHashTable levelHashTable;
    MainGame* mainGame = nullptr;  // not owned
    Qor::Matrix4 projection;
    Qor::Matrix4 ortho;
    Qor::Matrix4 orthoToPerspective;
    ProfileManager profileManager;
    std::map<int, MultiSound> objectSounds;
    std::map<int, MultiSound> menuSounds;
    std::string programDataRoot;
    std::string userDataRoot;
    std::string namedReplaysRoot;
    std::string unnamedReplaysRoot;
};

// Null until createGlobalResources.
extern ResourceList* g_resources;

void createGlobalResources();
ResourceList* globalResources();
void loadGlobalResources();
// Destroys the list; does nothing before createGlobalResources.
void freeGlobalResources();

// Loads, scales and uploads one model from "media/models/<name>.qmdl"; without
// the data package the model is converted from its Anim8or scene first.
void loadModel(Qor::BasicModel& model, const std::string& name, float scale);

// Cleared by the shell when the program runs without its data package.
extern bool g_useDatafile;
