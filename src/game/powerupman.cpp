// Power-up timers. Kept free of drawing so the ship can run without a window;
// the heads-up column lives in powerupman_draw.cpp.
#include "powerupman.h"

#include <cmath>

#include "objectsoundsink.h"
#include "soundregistry.h"

namespace {
constexpr float kBlinkWindow = 5.0f;
}  // namespace

float Powerup::getAlpha() const {
    const float r = timeLeft;
    if (r <= 0) return 0.0f;
    if (r > kBlinkWindow) return 1.0f;
    const float t = kBlinkWindow - r;
    // The pulse quickens as the end nears: the phase grows like t^2.1.
    const double phase = std::pow(static_cast<double>(t), 2.1) - t;
    const float pulse = 0.4f + 0.6f * (static_cast<float>(std::cos(phase)) + 1.0f) / 2.0f;
    const float fade = t <= 3.0f ? 1.0f : (5.0f - t) * 0.5f;
    return pulse * fade;
}

void PowerupMan::addPowerup(int type) {
    for (Powerup& p : powerups) {
        if (p.type == type && p.timeLeft > 0) {
            p.timeLeft += DURATION;
            return;
        }
    }
    Powerup p;
    p.type = type;
    p.timeLeft = DURATION;
    p.age = 0;
    powerups.push_back(p);
}

void PowerupMan::update(float dt, bool playSounds) {
    for (auto it = powerups.begin(); it != powerups.end();) {
        it->age += dt;
        it->timeLeft -= dt;
        if (it->timeLeft < -REMOVAL_DELAY) {
            if (playSounds && it->type == MAGNIFYING_GLASS) objectSoundSink().play(SOUND_ZOOMIN, 1.0f);
            it = powerups.erase(it);
        } else {
            ++it;
        }
    }
}

bool PowerupMan::hasPowerup(int type) const {
    for (const Powerup& p : powerups)
        if (p.type == type && p.timeLeft > 0) return true;
    return false;
}

float PowerupMan::getAlpha(int type) const {
    for (const Powerup& p : powerups)
        if (p.type == type && p.timeLeft > 0) return p.getAlpha();
    return 0.0f;
}
