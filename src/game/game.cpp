// The game object: construction and the start of an attempt (live or playback).
#include "game.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "coneparticleemitter.h"
#include "device.h"
#include "levelhashtable.h"
#include "matrix4.h"
#include "multisound.h"
#include "music.h"
#include "qrandom.h"
#include "renderer.h"
#include "resourcelist.h"
#include "tutorial.h"
#include "utils.h"

namespace {

const char* const DEFAULT_BACKGROUND = "media/textures/seamlessbackground512.jpg";

const char* const TIER_BACKGROUNDS[Game::NUM_TIERS] = {
    "media/textures/seamlessbackground512.jpg", "media/textures/seamlessbackground512.jpg",
    "media/textures/Mediumbackground.png",      "media/textures/gosubackground.png",
    "media/textures/zestybackground.png",       "media/textures/psychobackground.png",
};

// Null without a device as well as without a renderer; the texture helpers below pass that on as a
// null texture.
Qor::Renderer* renderer() {
    Qor::Device* device = Qor::globalDevice();
    return device ? device->renderer : nullptr;
}

// Without a renderer (headless runs) textures stay null.
Qor::SmartPtr<Qor::Texture> textureNoMipMaps(const char* name) {
    Qor::Renderer* r = renderer();
    return r ? r->getTextureNoMipMaps(name) : Qor::SmartPtr<Qor::Texture>();
}

Qor::SmartPtr<Qor::Texture> texture(const char* name) {
    Qor::Renderer* r = renderer();
    return r ? r->getTexture(name) : Qor::SmartPtr<Qor::Texture>();
}

void addKey(TextWithImages& line, const char* name, float width) {
    line.addImage(texture((std::string("media/textures/Replay Menu/") + name).c_str()), width, 20);
}

void fillHelpLines(Game& g) {
    g.replaySpeedHelp.addText("Use ");
    addKey(g.replaySpeedHelp, "Plus.png", 20);
    g.replaySpeedHelp.addText(" and ");
    addKey(g.replaySpeedHelp, "Minus.png", 20);
    g.replaySpeedHelp.addText(" to speed up or slow down playback.");

    addKey(g.replayPauseHelp, "Enter.png", 40);
    g.replayPauseHelp.addText(" will pause the replay. Use ");
    addKey(g.replayPauseHelp, "Zero.png", 20);
    g.replayPauseHelp.addText(" to return to normal speed.");

    g.pauseScrollHelp.addText("Use ");
    addKey(g.pauseScrollHelp, "ArrowLeft.png", 20);
    g.pauseScrollHelp.addText(" ");
    addKey(g.pauseScrollHelp, "ArrowRight.png", 20);
    g.pauseScrollHelp.addText(" ");
    addKey(g.pauseScrollHelp, "ArrowUp.png", 20);
    g.pauseScrollHelp.addText(" ");
    addKey(g.pauseScrollHelp, "ArrowDown.png", 20);
    g.pauseScrollHelp.addText(" to scroll around the level.");

    addKey(g.pauseZoomHelp, "Bracketleft.png", 20);
    g.pauseZoomHelp.addText(" or ");
    addKey(g.pauseZoomHelp, "Bracketright.png", 20);
    g.pauseZoomHelp.addText(" ");
    g.pauseZoomHelp.addText(" will zoom in or out. ");
    addKey(g.pauseZoomHelp, "Enter.png", 40);
    g.pauseZoomHelp.addText(" will return.");
}

struct Key {
    float life, value;
};

// Takes the keys as listed, so they must already rise; setCurveSorted is for the others.
void setCurve(Spline& curve, std::initializer_list<Key> keys) {
    for (const Key& k : keys) curve.add(k.life, k.value);
}

// Spline keys must rise in x; the tables list some of them falling.
void setCurveSorted(Spline& curve, std::vector<Key> keys) {
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.life < b.life; });
    for (const Key& k : keys) curve.add(k.life, k.value);
}

void setUpExhaust(Qor::ParticleSystem& system, float minSpeed, float maxSpeed, float cone) {
    // The system's list shares the emitter and keeps it alive after this local pointer goes; the
    // raw pointer only gives access to the cone's fields.
    Qor::SmartPtr<Qor::ParticleEmitter> emitter(Qor::smartNew<Qor::ConeParticleEmitter>());
    auto* cone_ = static_cast<Qor::ConeParticleEmitter*>(emitter.get());
    cone_->minSpeed = minSpeed;
    cone_->maxSpeed = maxSpeed;
    cone_->coneAngle = cone;
    system.emitters.push_back(emitter);
    system.emitting = true;
    system.texture = texture("media/textures/thrusterParticle.tga");
}

// The level file a replay was recorded on, by its identity in the score cache:
// empty when there is no cache. An unknown identity gains an empty entry, as
// the score cache expects.
std::string levelPathOf(const Replay& replay) {
    ResourceList* resources = globalResources();
    return resources ? resources->levelHashTable.levels[replay.levelHash].fileName : std::string();
}

}  // namespace

// Loads no level and starts no attempt: the ship made here serves until initializePlay replaces
// it, but its gravity is already needed for the rain's wind below.
Game::Game()
    : backdrop(Qor::Vector2<float>(21, 21), -10, textureNoMipMaps(DEFAULT_BACKGROUND)),
      props(Qor::Vector3(PROP_TILE_SIZE[0], PROP_TILE_SIZE[1], PROP_TILE_SIZE[2]), PROP_TILE_DEPTH,
            PROP_COUNT) {
    ship.reset(new PlayerRenderable());

    background = textureNoMipMaps(DEFAULT_BACKGROUND);
    readyTexture = texture("media/textures/ready.png");
    gTexture = textureNoMipMaps("media/textures/G.png");
    oTexture = textureNoMipMaps("media/textures/O.png");
    props.resetProps(0);
    for (int i = 0; i < NUM_TIERS; ++i) backgrounds[i] = textureNoMipMaps(TIER_BACKGROUNDS[i]);
    planetTexture = textureNoMipMaps("media/textures/planet.png");

    features.active = false;

    rainWind = Qor::Vector3(ship->gravity.x * 3.5f, ship->gravity.y * 3.5f, 0);

    rain.resize(NUM_RAIN_STREAKS);
    for (rainParticle& r : rain) {
        // Spreads the streaks over a box: x from -7 to 7, y from -6 to 6, z from -2 to 2. A draw
        // of half the maximum gives the middle, 0.
        const float r1 = static_cast<float>(Qor::qrand());
        const float r2 = static_cast<float>(Qor::qrand());
        const float r3 = static_cast<float>(Qor::qrand());
        const float max = static_cast<float>(Qor::QRAND_MAX);
        r.start = Qor::Vector3(r1 / max * 14 - 7, r2 / max * 12 - 6, r3 / max * 4 - 2);
        r.end = r.start;
    }

    rainOn = false;
    soundEnabled = true;
    fillHelpLines(*this);
    // Set here and not in initializePlay, so neither playLevel nor playReplay refills the lives.
    lives = 2;
    lostLives.clear();

    setUpExhaust(bgShipExhaustA, 10, 15, 0.5f);
    // Listed falling; after sorting the keys run 0, 0.2, 0.4, with the value 0.4 at the first two
    // and 0.9 at the last.
    setCurveSorted(bgShipExhaustA.redCurve, {{0.4f, 0.9f}, {0.2f, 0.4f}, {0, 0.4f}});
    setCurveSorted(bgShipExhaustA.greenCurve, {{0.4f, 0.9f}, {0.2f, 0.4f}, {0, 0.4f}});
    setCurveSorted(bgShipExhaustA.blueCurve, {{0.4f, 0.9f}, {0.2f, 0.4f}, {0, 0.4f}});
    setCurve(bgShipExhaustA.sizeCurve, {{0, 0.9f}, {0.6f, 0.9f}, {0.8f, 1.0f}, {1.0f, 1.5f}});

    setUpExhaust(bgShipExhaustB, 7, 9, 0.3f);
    setCurveSorted(bgShipExhaustB.redCurve, {{0.4f, 1}, {0.2f, 1}, {0, 1}});
    setCurveSorted(bgShipExhaustB.greenCurve, {{0.4f, 0.7f}, {0.3f, 0.8f}, {0, 0.8f}});
    setCurveSorted(bgShipExhaustB.blueCurve, {{0.4f, 0.9f}, {0.35f, 0.6f}, {0, 0.6f}});
    setCurveSorted(bgShipExhaustB.sizeCurve, {{1.0f, 0}, {0.4f, 0.6f}, {0, 0.9f}});

    levelNumber = 3;
}

Game::~Game() = default;

// The start shared by live play and playback. The level must be loaded before, since the ship
// takes its start point from it and the music is chosen by its path. Callers set what differs
// afterwards, as this overwrites the state.
void Game::initializePlay(bool playMusicNow) {
    replaySaveFailed = false;
    lastReplaySaveFailed = false;
    ship.reset();  // the old ship goes first: it owns its own physics world
    // Passing the new ship to a single reset would build it while the old one still exists.
    ship.reset(new PlayerRenderable());
    ship->soundEnabled = soundEnabled;
    ship->reset();
    ship->resetRendering();
    // Points at the game's own level member, so loading another level into it leaves the pointer
    // good; the game must outlive the ship's use of it.
    ship->level = &level;
    ship->ship.setPos(level.getStart());
    ship->setSpeedScalar(1);
    ship->unPause();

    levelRenderer.setLevel(&level);

    savedEffectVolume = savedMusicVolume = -1;
    accumulator = 0;
    // Taken again because the ship, and so the gravity read here, is new.
    rainWind = Qor::Vector3(ship->gravity.x * 3.5f, ship->gravity.y * 3.5f, 0);

    levelOver = died = won = false;
    // Playback keeps this state; playLevel replaces it with the ready-go one after this call.
    state = STATE_RESUMING;
    cameraPullback = 0.5f;

    if (soundEnabled && playMusicNow) playMusic(getMusic(level.path));

    // Comes after loading and set-up, so their time falls before the frame clock's restart.
    if (Qor::Device* device = Qor::globalDevice()) device->resetFrameLength();
    speed = 1;

    const Qor::Vector2<float> at = ship->ship.getPos(0);
    // Puts the sound camera over the ship's start position before the first frame.
    MultiSound::setCamera(Qor::Matrix4::makeTranslation(Qor::Vector3(at.x, at.y, 0)));
}

void Game::setDressing(const std::string& path) {
    // getBackground reports rain through its second argument; starting from false gives a defined
    // value should the path leave it unset.
    bool raining = false;
    background = getBackground(path, raining);
    rainOn = raining;
    levelName = displayName(path);
}

void Game::playLevel(const std::string& path, bool playMusicNow) {
    Qor::Device* device = Qor::globalDevice();
    const uint64_t t0 = device ? device->getTimeUS() : 0;
    level.load(path);
    // Drops the recording of an earlier attempt or playback before the new attempt starts.
    replay.reset();
    mode = MODE_LIVE;
    const uint64_t t1 = device ? device->getTimeUS() : 0;
    initializePlay(playMusicNow);
    state = STATE_READY_GO;
    readyGoProgress = 0;
    setDressing(path);
    hintBox.text = getText(path);
    hintBox.shown = true;
    hintBox.animation = 0;
    const uint64_t t2 = device ? device->getTimeUS() : 0;
    printf("PLAYGAME: levLoad=%d  rest of the time=%d\n", static_cast<int>((t1 - t0) / 1000),
           static_cast<int>((t2 - t1) / 1000));
}

bool Game::playReplay(const std::string& path) {
    // Loaded apart first: one that does not load leaves the replay held (the
    // attempt's own, which the level-end screen may still name) as it was.
    Replay loaded;
    loaded.load(path);
    if (loaded.loadStatus != Replay::LOADED) return false;
    replay = std::move(loaded);

    const std::string levelPath = levelPathOf(replay);
    // The replay names its level by hash, so it must be in hand before the level can be looked up
    // and loaded, and the level must be loaded before initializePlay.
    level.load(levelPath);
    mode = MODE_PLAYBACK;
    initializePlay(true);
    setDressing(levelPath);
    hintBox.shown = false;
    hintBox.animation = 0;
    // The outcome comes from the recording and is known before playback starts; initializePlay
    // does not touch these two.
    completed = replay.completed;
    timeMs = replay.time;
    return true;
}

// Tries the file on a throwaway level, so the one in play is not disturbed.
bool Game::levelLoads(const std::string& path) {
    QuibLevel check;
    return check.load(path) == QuibLevel::LOAD_OK;
}

// Goes through playReplay's first steps on local objects, leaving the game's replay, level and
// mode alone. The replay is tested first, as its hash is what leads to the level.
ReplayCheck Game::checkReplay(const std::string& path) {
    Replay check;
    check.load(path);
    if (check.loadStatus != Replay::LOADED) return REPLAY_NOT_LOADED;
    return levelLoads(levelPathOf(check)) ? REPLAY_STARTS : REPLAY_LEVEL_NOT_LOADED;
}

std::string displayName(const std::string& path) { return removeExtension(removePath(path)); }
