// Dressing a level by its difficulty tier: background, music, props, and the
// re-seeding of the props and the Psycho background ship.
#include <algorithm>
#include <cmath>

#include "game.h"
#include "geomhelpers.h"
#include "qrandom.h"
#include "resourcelist.h"
#include "utils.h"

namespace {

const char* const TIER_FOLDERS[Game::NUM_TIERS] = {nullptr,      "lev/Noob",  "lev/Medium",
                                                   "lev/Gosu",   "lev/Zesty", "lev/Psycho"};

const char* const TIER_MUSIC[Game::NUM_TIERS] = {
    "media/music/Tutorials.ogg", "media/music/Noob.ogg",  "media/music/Medium.ogg",
    "media/music/Gosu.ogg",      "media/music/Zesty.ogg", "media/music/PsychoMusic.ogg",
};

const int ZESTY = 4;
const int PSYCHO = 5;
const int EXHAUST_WARM_UP_STEPS = 20;

// The special props' model indices: the resource list's, or the values it sets
// when there is none (headless runs).
struct SpecialProps {
    int cow = 6, ufo = 7, zestyCow = 8, psychoCow = 9;
};

SpecialProps specialProps() {
    SpecialProps s;
    if (const ResourceList* r = globalResources()) {
        s.cow = r->cowProp;
        s.ufo = r->ufoProp;
        s.zestyCow = r->zestyCowProp;
        s.psychoCow = r->psychoCowProp;
    }
    return s;
}

}  // namespace

int Game::getDifficultyFromFile(const std::string& path) {
    const std::string folder = removeFilename(path);
    for (int tier = 1; tier < NUM_TIERS; ++tier)
        if (folder == TIER_FOLDERS[tier]) return tier;
    return 0;
}

std::string getMusic(const std::string& path) { return TIER_MUSIC[Game::getDifficultyFromFile(path)]; }

Qor::SmartPtr<Qor::Texture> Game::getBackground(const std::string& path, bool& raining) {
    const int tier = getDifficultyFromFile(path);
    raining = tier == ZESTY;
    return backgrounds[tier];
}

void Game::resetProps(int seed) {
    const SpecialProps special = specialProps();
    const int tier = getDifficultyFromFile(level.path);
    props.specialModel = special.cow;
    if (tier == PSYCHO) props.specialModel = seed % 2 == 0 ? special.ufo : special.psychoCow;
    if (tier == ZESTY) props.specialModel = special.zestyCow;

    // One base per run: a seed repeats its layout within the run, not across runs.
    static const int base = Qor::qrand();
    const int saved = Qor::qrand();
    Qor::qsrand(static_cast<unsigned>(seed) + static_cast<unsigned>(base));
    props.resetProps(tier);
    Qor::qsrand(static_cast<unsigned>(saved));

    bgShipPos = Qor::Vector3(-35, -35, -7);
    bgShipAngle = static_cast<float>(Qor::qrand()) / static_cast<float>(Qor::QRAND_MAX) * Qor::TWO_PI;
    for (int i = 0; i < EXHAUST_WARM_UP_STEPS; ++i) {
        bgShipExhaustA.update(0.01f);
        bgShipExhaustB.update(0.01f);
    }
}

Qor::Vector2<float> rainStreak(const Qor::Vector3& wind) {
    Qor::Vector2<float> xy(wind.x, wind.y);
    const float xyLength = xy.length();
    // A wind straight along z (or none) has no direction in the plane; the
    // normalisation would divide by zero and spread NaN through every streak.
    if (!(xyLength > 0)) return Qor::Vector2<float>(0, 0);
    Qor::Vector2<float> v = xy / xyLength / 25.0f;
    const float length = wind.length();
    if (length < 1) v *= length;
    return v;
}

namespace {

// Moves value by whole periods until it lies within half a period of centre.
void wrapInto(float& value, float centre, float halfSpan) {
    const float span = 2 * halfSpan;
    while (value < centre - halfSpan) value += span;
    while (value > centre + halfSpan) value -= span;
}

}  // namespace

void Game::rainStep(const Qor::Vector2<float>& centre) {
    const Qor::Vector3 target(ship->gravity.x * 3.5f, ship->gravity.y * 3.5f, 0);
    const float k = std::min(1.0f, frameStep * 0.5f);
    rainWind += (target - rainWind) * k;
    const Qor::Vector3 step = rainWind * frameStep;
    const Qor::Vector2<float> v = rainStreak(rainWind);
    for (rainParticle& r : rain) {
        r.start.x += step.x;
        r.start.y += step.y;
        wrapInto(r.start.x, centre.x, 7);
        wrapInto(r.start.y, centre.y, 6);
        r.end.x = r.start.x + v.x;
        r.end.y = r.start.y + v.y;
    }
}

void Game::moveBackgroundShip(const Qor::Vector2<float>& centre) {
    const Qor::Vector3 d(std::cos(bgShipAngle), std::sin(bgShipAngle), 0);
    bgShipPos += d * (frameStep * 6);
    const float half = 35, span = 70;
    int wraps = 0;
    if (bgShipPos.x < centre.x - half) bgShipPos.x += span, ++wraps;
    else if (bgShipPos.x > centre.x + half) bgShipPos.x -= span, ++wraps;
    if (bgShipPos.y < centre.y - half) bgShipPos.y += span, ++wraps;
    else if (bgShipPos.y > centre.y + half) bgShipPos.y -= span, ++wraps;
    if (state == STATE_PAUSED) return;
    for (int i = 0; i < wraps; ++i)
        bgShipAngle = static_cast<float>(Qor::qrand()) / static_cast<float>(Qor::QRAND_MAX) * Qor::TWO_PI;
}
