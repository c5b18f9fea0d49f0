#pragma once
// One level in play: the level, the ship of the current attempt, the replay that
// is recorded (live) or played back, the attempt's state machine (READY-GO
// countdown, running, paused, resuming, finished), the time keeping, the camera
// values of the view and the dressing of the scene.
//
// Play advances in fixed ticks of 0.016666668 s taken from an accumulator of
// frame time x playback speed, so a live attempt and its playback step the ship
// identically. The update and the end of an attempt need no window; the drawing
// lives in its own files (game_draw*.cpp).
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "featureselect.h"
#include "levelrenderer.h"
#include "particlesystem.h"
#include "playerrenderable.h"
#include "proppatch.h"
#include "quiblevel.h"
#include "replay.h"
#include "replaycheck.h"
#include "smartptr.h"
#include "texturepatch.h"
#include "texture.h"
#include "textwithimages.h"
#include "tiptextbox.h"
#include "vector2.h"
#include "vector3.h"

namespace Qor {
class Frustum;
}

enum GameMode { MODE_LIVE = 0, MODE_PLAYBACK = 1 };

// Value 1 is not a state.
enum GameState {
    STATE_RUNNING = 0,
    STATE_PAUSED = 2,
    STATE_RESUMING = 3,
    STATE_READY_GO = 4,
    STATE_FINISHED = 5,
};

// Tick length: the single-precision value of 1/60 s.
constexpr float GAME_TICK = 0.016666668f;

class Game {
public:
    struct rainParticle {
        Qor::Vector3 start;
        Qor::Vector3 end;
    };

    static const int NUM_TIERS = 6;
    static const int NUM_RAIN_STREAKS = 3500;
    // The scenery props' tile: its size (the last value its depth), the depth
    // of its middle behind the level's plane, and its number of props.
    static constexpr float PROP_TILE_SIZE[3] = {25, 25, 3};
    static constexpr float PROP_TILE_DEPTH = -3;
    static const int PROP_COUNT = 5;

    Game();
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // A live attempt on a level file. The level's load result is left in
    // level.loadResult for the caller; music starts only when playMusic and
    // soundEnabled are both set.
    void playLevel(const std::string& path, bool playMusic);
    // Playback of a replay file. False when it cannot be loaded: the mode,
    // state, level and ship are unchanged, and replay.loadStatus says why.
    bool playReplay(const std::string& path);

    // What a start would meet, read apart: no game is changed. The level file
    // a replay was recorded on is found by its identity in the score cache.
    static bool levelLoads(const std::string& path);
    static ReplayCheck checkReplay(const std::string& path);
    // The common start of both: a new ship at the level's start.
    void initializePlay(bool playMusic);

    // One frame of dt seconds (the device's frame length).
    void update(float dt);

    // Tier dressing.
    static int getDifficultyFromFile(const std::string& path);
    Qor::SmartPtr<Qor::Texture> getBackground(const std::string& path, bool& raining);
    void resetProps(int seed);
    void drawSky(Qor::Frustum& frustum);

    // The view.
    void draw(bool drawHud3D, bool drawLives);
    void drawOrtho(bool showHelp);
    void drawLevelName();
    void drawTextboxes();
    void drawReadygo();

    // Timer text of the overlay: the timed ticks plus the interpolation time t
    // (left out while a time stop runs), in milliseconds.
    int displayedTimeMs(float t) const;

    // Per-frame scenery motion (by frameStep), apart from its drawing.
    // Rain: eases the wind toward the ship's gravity x 3.5, drifts the streaks and
    // wraps them into the 14 x 12 box around the camera centre.
    void rainStep(const Qor::Vector2<float>& centre);
    // The Psycho background ship: flies on at 6 units/s and wraps within 35 units
    // of the camera centre, taking a new heading on each wrap unless paused.
    void moveBackgroundShip(const Qor::Vector2<float>& centre);

    float savedEffectVolume = -1;
    float savedMusicVolume = -1;
    bool soundEnabled = true;
    bool rainOn = false;
    std::vector<rainParticle> rain;
    Qor::Vector3 rainWind;
    QuibLevel level;
    LevelRenderer levelRenderer;
    std::unique_ptr<PlayerRenderable> ship;
    TextWithImages replaySpeedHelp;
    TextWithImages replayPauseHelp;
    TextWithImages pauseScrollHelp;
    TextWithImages pauseZoomHelp;
    int mode = MODE_LIVE;
    int state = STATE_RESUMING;
    Replay replay;
    float speed = 1;
    Qor::Vector2<float> freeCameraPos;
    float freeCameraZoom = 0;
    bool levelOver = false;
    bool died = false;
    bool won = false;
    float cameraPullback = 0.5f;
    bool completed = false;
    int timeMs = 0;
    // The won attempt's replay could not be written (a full disk): no score was
    // filed for it and the player is to be told.
    bool replaySaveFailed = false;
    // "Last Replay.rep" could not be written; the player is to be told.
    bool lastReplaySaveFailed = false;
    // What the player is to be told of the replays the attempt's end could not
    // save; empty when all were saved.
    std::string replaySaveNotice() const;
    Qor::SmartPtr<Qor::Texture> backgrounds[NUM_TIERS];
    Qor::SmartPtr<Qor::Texture> background;
    Qor::SmartPtr<Qor::Texture> planetTexture;
    Qor::SmartPtr<Qor::Texture> readyTexture;
    Qor::SmartPtr<Qor::Texture> gTexture;
    Qor::SmartPtr<Qor::Texture> oTexture;
    TexturePatch backdrop;
    PropPatch props;
    float readyGoProgress = 0;
    FeatureSelect features;
    float frameStep = 0;
    float accumulator = 0;
    Qor::Vector2<float> deathPos;
    Qor::Vector2<float> deathVel;
    float deathZoom = 0;
    std::string levelName;
    int lives = 2;
    std::list<float> lostLives;
    TipTextBox hintBox;
    Qor::Vector3 bgShipPos;
    float bgShipAngle = 0;
    Qor::ParticleSystem bgShipExhaustA;
    Qor::ParticleSystem bgShipExhaustB;
    int levelNumber = 3;

private:
    void tick();
    void endAttempt();
    void startExplosion();
    void setDressing(const std::string& path);
    void drawRain();
    void psychoSkyStep(const Qor::Vector2<float>& centre, const Qor::Frustum& frustum);
    void drawLives();
};

// Live recording of one tick, after the ship's buttons were read and before it
// steps: the ship's state goes into the replay, and on the ticks where the
// replay keeps a full state that stored (float-rounded) state is put back into
// the ship, exactly as playback will apply it. Live play and playback then
// follow the same numbers, and a replay plays back bit for bit.
void recordLiveTick(Player& ship, Replay& replay);
// The music file of a level path's tier.
std::string getMusic(const std::string& path);
// The level name shown for a path: the file name without folder and extension.
std::string displayName(const std::string& path);
// One campaign life icon at a virtual-screen position.
void drawLifeShip(const Qor::Vector2<float>& position, float scale);
// The attempt's time in milliseconds for a count of timed ticks, truncated.
int ticksToMs(int timedTicks);
// The rain streak of a wind: its x-y direction over 25, shortened for a wind
// slower than 1. A wind without x-y direction gives no streak.
Qor::Vector2<float> rainStreak(const Qor::Vector3& wind);
