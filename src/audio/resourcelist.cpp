// The one shared resource list: its creation, loading and release, and the
// projection matrices.
#include "resourcelist.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>

#include "an8converter.h"
#include "device.h"
#include "fileloglistener.h"
#include "levelmodels.h"
#include "levelsavehook.h"
#include "logger.h"
#include "renderer.h"

ResourceList* g_resources = nullptr;
// The shell owns this switch; this default lets programs without the shell link.
__attribute__((weak)) bool g_useDatafile = true;

namespace {

const float MODEL_SCALE = 0.01f;

const char* const PROP_NAMES[] = {"platform1", "platform2", "platform4", "platform3", "umbrella",
                                  "Comet",     "Cow",       "ufo",       "CowZesty",  "CowPsycho"};
const int BROKEN_SHIP_PARTS = 16;

// The level renderer reads the object and prop models through this table.
LevelModels sharedLevelModels;

// A saved level's file becomes the file of its identity in the score cache; an
// identity the cache does not know yet gains an entry (not seen, no scores).
void registerSavedLevel(const MD5Hash& identity, const std::string& path) {
    if (g_resources) g_resources->levelHashTable.levels[identity].fileName = path;
}

Qor::SmartPtr<Qor::BitmapFont> makeFont(Qor::Renderer* renderer, const char* path, float scale) {
    return Qor::SmartPtr<Qor::BitmapFont>(Qor::smartNew<Qor::BitmapFont>(renderer, path, scale));
}

}  // namespace

ResourceList::ResourceList() {
    // Pruning tells this machine's players from others by the profile list.
    levelHashTable.settings.profiles = &profileManager;
    setLevelSavedHook(registerSavedLevel);
}

ResourceList::~ResourceList() {
    if (levelModels() == &sharedLevelModels) setLevelModels(nullptr);
    if (levelSavedHook() == registerSavedLevel) setLevelSavedHook(nullptr);
    for (auto& entry : objectSounds) entry.second.unload();
    for (auto& entry : menuSounds) entry.second.unload();
}

void loadModel(Qor::BasicModel& model, const std::string& name, float scale) {
    const std::string base = "media/models/" + name;
    if (!g_useDatafile) {
        // Without the data package every model is built fresh from its scene.
        Qor::AN8Converter converter;
        converter.load(base + ".an8");
        converter.exportQMDL(base + ".qmdl");
    }
    model.load(base + ".qmdl");
    model.scaleVerts(scale);
    printf("sending modelname %s to card\n", base.c_str());
    fflush(stdout);
    model.sendToCard();
}

void ResourceList::load() {
    struct Single {
        Qor::BasicModel* model;
        const char* name;
    };
    const Single singles[] = {
        {&killerModel, "killer"},
        {&halfshipModel, "halfship"},
        {&shieldModel, "shield"},
        {&exitModel, "exit"},
        {&exitBlinkersModel, "exitblinkers"},
        {&coinModel, "coin"},
        {&ultralongModel, "ultralong"},
        {&megaHealthModel, "megahealth"},
        {&megaHealthPlasmaModel, "megahealthplasma"},
        {&arrowModel, "arrow"},
        {&noGravModel, "nograv"},
        {&propellerModel, "Propeller"},
        {&muffinModel, "muffin"},
        {&startModel, "start"},
        {&zoomoutModel, "zoomout"},
        {&cometModel, "comet"},
    };
    for (const Single& s : singles) loadModel(*s.model, s.name, MODEL_SCALE);
    killerModel.print();

    firstSpecialProp = 6;
    ufoProp = 7;
    cowProp = 6;
    zestyCowProp = 8;
    psychoCowProp = 9;

    const int propCount = static_cast<int>(sizeof PROP_NAMES / sizeof PROP_NAMES[0]);
    props.resize(static_cast<size_t>(propCount));
    for (int i = 0; i < propCount; ++i) loadModel(props[i], PROP_NAMES[i], ResourceList::PROP_SCALE);

    brokenShipParts.resize(BROKEN_SHIP_PARTS);
    for (int i = 1; i <= BROKEN_SHIP_PARTS; ++i) {
        char name[64];
        snprintf(name, sizeof name, "Broken Ship/part%d", i);
        loadModel(brokenShipParts[i - 1], name, MODEL_SCALE);
    }

    LevelModels& m = sharedLevelModels;
    m.exit = &exitModel;
    m.exitBlinkers = &exitBlinkersModel;
    m.coin = &coinModel;
    m.killer = &killerModel;
    m.start = &startModel;
    m.megaHealth = &megaHealthModel;
    m.megaHealthPlasma = &megaHealthPlasmaModel;
    m.muffin = &muffinModel;
    m.propeller = &propellerModel;
    m.ultralong = &ultralongModel;
    m.shield = &shieldModel;
    m.zoomout = &zoomoutModel;
    m.arrow = &arrowModel;
    m.noGrav = &noGravModel;
    m.props = &props;
    m.firstSpecialProp = firstSpecialProp;
    setLevelModels(&m);

    Qor::Device* device = Qor::globalDevice();
    Qor::Renderer* renderer = device ? device->renderer : nullptr;
    basicFont = makeFont(renderer, "media/fonts/basic.fnt", 0.45f);
    smallBasicFont = makeFont(renderer, "media/fonts/basic.fnt", 0.3375f);
    aircutFont = makeFont(renderer, "media/fonts/aircut.fnt", 1.0f);
    allcapsFont = makeFont(renderer, "media/fonts/allcaps.fnt", 1.0f);
    allcapsSmallFont = makeFont(renderer, "media/fonts/allcapssmall.fnt", 1.0f);

    // The device is open by now; sizing the channel table here as well keeps the
    // sounds working when start-up did not size it right after opening the device.
    MultiSound::initChannels();
    registerSounds();

    // From here on every log line also goes to "timing.txt", emptied at every start.
    Qor::Logger::listeners.push_back(
        Qor::SmartPtr<Qor::LogListener>(Qor::smartNew<Qor::FileLogListener>("timing.txt")));
    Qor::Logger::maxLevel = 100;

    ScoreCacheSettings& settings = levelHashTable.settings;
    settings.profiles = &profileManager;
    settings.namedReplaysRoot = namedReplaysRoot;
    settings.unnamedReplaysRoot = unnamedReplaysRoot;
    printf("creating level and replay hash table\n");
    levelHashTable.update("lev", false, false);
    printf("namedReplaysRoot=%s\n", namedReplaysRoot.c_str());
    levelHashTable.update(namedReplaysRoot, true, true);
    printf("done\n");
}

void ResourceList::calcMatrices() {
    GLint viewport[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const float aspect =
        viewport[3] > 0 ? static_cast<float>(viewport[2]) / static_cast<float>(viewport[3]) : 1.0f;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, aspect, 0.1, 150.0);
    glMatrixMode(GL_MODELVIEW);

    Qor::Device* device = Qor::globalDevice();
    if (device && device->renderer) projection = device->renderer->getMatrix(Qor::PROJECTION);
    const float width = device ? device->fakeWidth : 1023.0f;
    const float height = device ? device->fakeHeight : 767.0f;
    ortho = Qor::Matrix4::makeOrtho(0.0f, width, 0.0f, height, -100.0f, 100.0f);
    Qor::Matrix4 inverse = projection;
    inverse.invert();
    orthoToPerspective = inverse * ortho;
}

void createGlobalResources() { g_resources = new ResourceList(); }

ResourceList* globalResources() { return g_resources; }

void loadGlobalResources() {
    if (g_resources) g_resources->load();
}

void freeGlobalResources() {
    delete g_resources;
    g_resources = nullptr;
}
