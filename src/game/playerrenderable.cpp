// The ship's drawing state: construction, reset, the end of an attempt and the
// per-frame animation (bank, bubble, beam shape, particles, gauge, coin
// counter). No graphics calls here; playerrenderable_draw.cpp and
// shiphud_draw.cpp issue the drawing.
#include "playerrenderable.h"

#include <algorithm>
#include <cmath>

#include "device.h"
#include "geomhelpers.h"
#include "quiblevel.h"
#include "renderer.h"
#include "shiphud.h"

namespace {

constexpr float kBankSpeed = 3;      // bank units per second
constexpr float kBeamSpeed = 6;      // level units per second, as the beam moves
constexpr float kBeamInset = 0.03f;  // the beam starts just inside the nose
constexpr int kBoltSubdivs = 6;      // 65 points per bolt
constexpr int kCoinType = 2;

Qor::Renderer* renderer() {
    Qor::Device* device = Qor::globalDevice();
    return device ? device->renderer : nullptr;
}

// Headless runs have no renderer: textures then stay null.
Qor::SmartPtr<Qor::Texture> texture(const char* name, bool mipMaps) {
    Qor::Renderer* r = renderer();
    if (!r) return Qor::SmartPtr<Qor::Texture>();
    return mipMaps ? r->getTexture(name) : r->getTextureNoMipMaps(name);
}

Qor::SmartPtr<Qor::LevelAffecter> newLevelAffecter() {
    return Qor::SmartPtr<Qor::LevelAffecter>(Qor::smartNew<Qor::LevelAffecter>());
}

// Burst and sparks share the spark texture and size curve; their colour and
// opacity keep the engine's defaults, so they fade out as they die.
void setUpSparkSystem(Qor::ParticleSystem& system, int drawMode, float fall,
                      const Qor::SmartPtr<Qor::LevelAffecter>& affecter) {
    system.texture = texture("media/textures/spark.png", false);
    system.drawMode = drawMode;
    system.acceleration = Qor::Vector3(0, -fall, 0);
    setSparkSizeCurve(system.sizeCurve);
    system.affecters.push_back(affecter);
}

// Leaves the system with exactly the one level affecter, aimed at the level.
void aimAffecter(Qor::ParticleSystem& system, const Qor::SmartPtr<Qor::LevelAffecter>& affecter,
                 QuibLevel* level) {
    affecter->level = level;
    if (system.affecters.size() != 1 || system.affecters[0].get() != affecter.get()) {
        system.affecters.clear();
        system.affecters.push_back(affecter);
    }
}

}  // namespace

bool PlayerRenderable::prev_input_grapple = true;

PlayerRenderable::PlayerRenderable() {
    burstAffecter = newLevelAffecter();
    sparkAffecter = newLevelAffecter();

    setUpSparkSystem(burstParticles, Qor::ParticleSystem::RELATIVE_VELOCITY_ALIGNED, 3, burstAffecter);

    sparkEmitter = Qor::SmartPtr<Qor::ConeParticleEmitter>(Qor::smartNew<Qor::ConeParticleEmitter>());
    sparkEmitter->coneAngle = Qor::TWO_PI;  // any direction
    sparkEmitter->rate = 60;
    sparkEmitter->minSpeed = 0.5f;
    sparkEmitter->maxSpeed = 1.0f;
    sparkEmitter->baseVelocity = Qor::Vector3(0, 0, 0);
    setUpSparkSystem(sparkParticles, Qor::ParticleSystem::VELOCITY_ALIGNED, 1, sparkAffecter);
    sparkParticles.emitters.push_back(sparkEmitter);

    // Staggered starts in the shared random values, so the four bolts differ.
    beamBolts.resize(4);
    for (size_t i = 0; i < beamBolts.size(); ++i) {
        beamBolts[i].setSubdivs(kBoltSubdivs);
        beamBolts[i].start = static_cast<uint32_t>(20 * i);
    }

    healthBarTexture = texture("media/textures/healthbar.png", true);
    healthTexture1 = texture("media/textures/health1.png", true);
    healthTexture2 = texture("media/textures/health2.png", true);
    shieldTexture = texture("media/textures/ship shield.tga", true);

    reset();
}

void PlayerRenderable::resetRendering() {
    displayedHealth = health;
    coinScale = 0;
    thruster.removeParticles();
    burstParticles.removeParticles();
    sparkParticles.removeParticles();
    bankAngle = 0;
}

void PlayerRenderable::win() {
    Player::win();
    // The ship has come to rest: the plume keeps only its motion relative to it.
    thruster.addVelocityToAll(Qor::Vector3(-lastVelocity.x, -lastVelocity.y, 0));
}

void PlayerRenderable::endPlay() {
    Player::endPlay();
    thruster.emitting = false;
    sparkParticles.emitting = false;
}

void PlayerRenderable::updateBankAngle(float dt) {
    int input_ = 0;
    if (grappleState == GRAPPLE_ATTACHED) input_ = (input.left ? -1 : 0) + (input.right ? 1 : 0);
    if (input_ != 0) {
        bankAngle += static_cast<float>(input_) * kBankSpeed * dt;
    } else {
        const bool wasPositive = bankAngle > 0;
        if (bankAngle > 0)
            bankAngle -= kBankSpeed * dt;
        else if (bankAngle < 0)
            bankAngle += kBankSpeed * dt;
        // Returning to level stops at level, never rolls over to the other side.
        if ((bankAngle > 0) != wasPositive) bankAngle = 0;
    }
    bankAngle = std::min(1.0f, std::max(-1.0f, bankAngle));
}

ShipPose PlayerRenderable::pose(float leftover) const {
    ShipPose out;
    out.p = ship.getPos(leftover);
    out.v = ship.getVel();
    if (grappleState == GRAPPLE_ATTACHED && !attachPoints.empty()) {
        // Hanging on the beam the ship faces the rope's bend.
        const Qor::Vector2<float>& bend = attachPoints.back().position;
        out.h = std::atan2(bend.y - out.p.y, bend.x - out.p.x);
    } else {
        out.h = ship.getRot() + leftover * turnRate;
    }
    return out;
}

ShieldLook PlayerRenderable::updateShield(float dt) {
    const float f = spikeHit;
    const Qor::Vector3 base(0.8f * f, 0.8f * (1 - f), 0);
    spikeHit = std::max(0.0f, f - 4 * dt);

    if (powerupMan.hasPowerup(PowerupMan::SHIELD)) {
        if (shieldFade < 1) shieldFade += 2 * dt;
    } else {
        shieldFade = 0;
    }

    hitRecovery = std::min(1.0f, hitRecovery + 4 * dt);
    const float g = hitRecovery;

    const float a = powerupMan.getAlpha(PowerupMan::SHIELD) * shieldFade;
    ShieldLook look;
    look.color = Qor::Vector3(a + (1 - a) * base.x, a + (1 - a) * base.y, a + (1 - a) * base.z);
    look.alpha = 0.2f * g * (1 - a) + 0.55f * a;
    return look;
}

void PlayerRenderable::beamSegments(const ShipPose& pose, float leftover,
                                    std::vector<BeamSegment>& out) const {
    out.clear();
    const Qor::Vector2<float> d(std::cos(pose.h), std::sin(pose.h));
    const Qor::Vector2<float> nose = pose.p + d * getRadius();
    const Qor::Vector2<float> start = nose - d * kBeamInset;
    if (grappleState == GRAPPLE_EXTENDING || grappleState == GRAPPLE_RETRACTING) {
        const float lead = kBeamSpeed * leftover;
        const float length = grappleLength + (grappleState == GRAPPLE_EXTENDING ? lead : -lead);
        out.push_back({start, nose + d * length, 1000});
    } else if (grappleState == GRAPPLE_ATTACHED) {
        // From the nose back along the rope to the anchor; each stretch's index
        // varies the bolts' pattern from one stretch to the next.
        Qor::Vector2<float> from = start;
        for (size_t i = attachPoints.size(); i-- > 0;) {
            out.push_back({from, attachPoints[i].position, static_cast<int>(i)});
            from = attachPoints[i].position;
        }
    }
}

void PlayerRenderable::updateEffects(float dt, const ShipPose& pose) {
    if (playState == DEAD || playState == WON) thrusting = false;

    thruster.setShipData(pose.p, pose.v, pose.h, level);
    thruster.emitting = thrusting;
    thruster.update(dt);

    aimAffecter(burstParticles, burstAffecter, level);
    burstParticles.referenceVelocity = Qor::Vector3(pose.v.x, pose.v.y, 0);
    burstParticles.acceleration = Qor::Vector3(gravity.x, gravity.y, 0);
    // Only on the frame on which the beam is fired.
    if (input.fire && !prev_input_grapple && grappleState == GRAPPLE_EXTENDING)
        spawnBeamBurst(burstParticles, pose.p, pose.v, pose.h);
    burstParticles.update(dt);
    prev_input_grapple = input.fire;

    aimAffecter(sparkParticles, sparkAffecter, level);
    sparkParticles.emitting = grappleState == GRAPPLE_ATTACHED;
    sparkParticles.acceleration = Qor::Vector3(gravity.x, gravity.y, 0);
    if (!attachPoints.empty()) {
        const Qor::Vector2<float>& anchor = attachPoints.front().position;
        sparkEmitter->position = Qor::Vector3(anchor.x, anchor.y, 0);
        sparkEmitter->direction = Qor::Vector3(0, 1, 0);
    }
    // The tick's requests are spawned once and cleared.
    spawnScrapeSparks(sparkParticles, scrapeIntensity, scrapePos, scrapeDir);
    scrapeIntensity = 0;
    spawnImpactSparks(sparkParticles, sparkCount, sparkPos, sparkDir);
    sparkCount = 0;
    sparkParticles.update(dt);
}

void PlayerRenderable::updateHealthDisplay(float dt, float frameTime) {
    healthPhase += frameTime * shiphud::SCROLL_SPEED;
    if (healthPhase > 1) healthPhase -= 1;
    Qor::moveTowards(displayedHealth, health, shiphud::EASE_SPEED * dt);
}

int PlayerRenderable::updateCoinCounter(float frameTime) {
    const int coins = level ? level->countObjects(kCoinType) : 0;
    if (coins > 0)
        coinScale = 1;
    else
        coinScale = std::max(0.0f, coinScale - 2 * frameTime);
    return coins;
}
