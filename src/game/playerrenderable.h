#pragma once
// The ship as the game shows it: the physics of Player plus its drawing (the
// banking model, the bubble, the beam as four lightning bolts, the exhaust,
// burst and spark particles) and its heads-up display (health gauge, coin
// counter, power-up column).
//
// The drawing state only moves while drawing runs; each draw step is split
// into a part that advances that state (no graphics calls, so it can be checked
// without a window) and the part that issues the drawing.
#include <vector>

#include "coneparticleemitter.h"
#include "fastlightning.h"
#include "levelaffecter.h"
#include "particlesystem.h"
#include "player.h"
#include "shipparticles.h"
#include "smartptr.h"
#include "texture.h"
#include "vector2.h"
#include "vector3.h"

// Where the ship is drawn this frame.
struct ShipPose {
    Qor::Vector2<float> p;  // position, advanced by the leftover tick time
    Qor::Vector2<float> v;  // velocity
    float h = 0;            // heading, radians: towards the rope's bend while attached
};

// Tint and opacity of the bubble.
struct ShieldLook {
    Qor::Vector3 color;
    float alpha = 0;
};

// One straight stretch of the beam and the mask that picks each bolt's direction.
struct BeamSegment {
    Qor::Vector2<float> from;
    Qor::Vector2<float> to;
    int mask = 0;
};

class PlayerRenderable : public Player {
public:
    float bankAngle = 0;  // roll of the model, -1..1, drawn as bankAngle / 2.2 radians
    Qor::SmartPtr<Qor::ConeParticleEmitter> sparkEmitter;  // anchor sparks; also in sparkParticles
    Qor::ParticleSystem burstParticles;
    Qor::ParticleSystem sparkParticles;
    std::vector<FastLightning> beamBolts;
    Qor::SmartPtr<Qor::Texture> healthBarTexture;
    Qor::SmartPtr<Qor::Texture> healthTexture1;
    Qor::SmartPtr<Qor::Texture> healthTexture2;
    Qor::SmartPtr<Qor::Texture> shieldTexture;
    float displayedHealth = 0;  // eases towards health
    float coinScale = 0;        // 1 while coins remain, then shrinks away
    float shieldFade = 0;       // fade-in of the Shield's white bubble
    float healthPhase = 0;      // scroll of the health texture, 0..1
    ShipThrusterSystem thruster;

    // The fire button at the previous draw, shared by every ship; starts held,
    // so the first frame after start-up never bursts.
    static bool prev_input_grapple;

    // Textures are loaded when a renderer exists; without one they stay null
    // and the ship still builds and steps.
    PlayerRenderable();

    // Restarts the drawing state for a new attempt.
    void resetRendering();
    // The ship in the current 3-D camera; effects advance by dt, the ship is
    // drawn ahead of its last tick by its velocity times leftover.
    void draw(float dt, float leftover);
    // The 2-D gauge on the virtual screen; only dt is used.
    void drawHUD(float dt, float leftover);
    // The power-up column and the coin counter, in the 3-D pass without camera.
    void drawHUD3D();

    void win() override;
    void endPlay() override;

    // Steps of draw.
    void drawShield(float dt, float leftover);
    void drawGrapple(const Qor::Vector2<float>& from, const Qor::Vector2<float>& to, int mask);
    // One gauge bar; the caller binds the texture and sets the colour.
    void drawTexHealthBar(const Qor::Vector2<float>& min, const Qor::Vector2<float>& max, float fraction,
                          float texLow, float texHigh, float texOffset);

    // The state-advancing halves of the drawing (no graphics calls).
    void updateBankAngle(float dt);
    ShipPose pose(float leftover) const;
    // Fades the spike flash, the Shield fade-in and the impact recovery by dt and
    // returns the bubble's look.
    ShieldLook updateShield(float dt);
    // The beam's stretches, nose first; empty while the beam is idle.
    void beamSegments(const ShipPose& pose, float leftover, std::vector<BeamSegment>& out) const;
    // Feeds and advances the exhaust, the burst and the sparks.
    void updateEffects(float dt, const ShipPose& pose);
    // Scrolls the health texture by the frame time and eases the shown health.
    void updateHealthDisplay(float dt, float frameTime);
    // Coins left in the level; sets coinScale from them and the frame time.
    int updateCoinCounter(float frameTime);

private:
    // One level affecter each, re-aimed at the ship's level every frame.
    Qor::SmartPtr<Qor::LevelAffecter> burstAffecter;
    Qor::SmartPtr<Qor::LevelAffecter> sparkAffecter;
    std::vector<BeamSegment> segments;  // reused each frame
};
