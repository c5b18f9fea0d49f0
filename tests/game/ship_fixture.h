#pragma once
// Shared pieces of the ship tests: levels from the level compiler's text form,
// a recorder for the ship's sounds and a table-driven input script.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "leveltext.h"
#include "objectsoundsink.h"
#include "player.h"
#include "quiblevel.h"
#include "tetherixsound.h"

namespace shiptest {

constexpr float kTick = 0.016666668f;

enum Keys : uint8_t { NONE = 0, UP = 1, DOWN = 2, LEFT = 4, RIGHT = 8, FIRE = 16 };

// A level as a load leaves it: parsed, tiers and winding fixed, bounding box set.
inline QuibLevel levelFromText(const std::string& text) {
    QuibLevel level;
    std::string error;
    EXPECT_TRUE(parseLevelText(text, level, error)) << error;
    level.calculatePolygonTiers();
    level.fixWindingOrder();
    level.computeBoundingBox();
    return level;
}

// A rock block spanning the rectangle; properties 1 lets the beam attach.
inline std::string block(float x0, float y0, float x1, float y1, int properties = 1) {
    auto f = [](float v) { return std::to_string(v); };
    return "polygon texture=0 properties=" + std::to_string(properties) + "\n  " + f(x0) + " " + f(y0) +
           "\n  " + f(x1) + " " + f(y0) + "\n  " + f(x1) + " " + f(y1) + "\n  " + f(x0) + " " + f(y1) +
           "\nend\n";
}

inline std::string object(const std::string& type, float x, float y) {
    return "object \"" + type + "\" " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

// Bit-for-bit equality of two states, field by field (the record has padding).
inline bool sameState(const PlayerState& a, const PlayerState& b) {
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    return a.keyBits == b.keyBits && a.hasPhysics == b.hasPhysics && bits(a.position.x) == bits(b.position.x) &&
           bits(a.position.y) == bits(b.position.y) && bits(a.velocity.x) == bits(b.velocity.x) &&
           bits(a.velocity.y) == bits(b.velocity.y) && bits(a.rotation) == bits(b.rotation) &&
           bits(a.rotationVelocity) == bits(b.rotationVelocity);
}

struct SoundEvent {
    char kind;  // 'p' play, 'a' play at a position, 's' stop, 'u' position update
    int id;
    float volume;
};

class SoundRecorder : public ObjectSoundSink {
public:
    std::vector<SoundEvent> events;
    void play(int id, float v) override { events.push_back({'p', id, v}); }
    void playAt(int id, float v, const Qor::Vector3&) override { events.push_back({'a', id, v}); }
    void stop(int id) override { events.push_back({'s', id, 0}); }
    void updatePosition(int id, const Qor::Vector3&) override { events.push_back({'u', id, 0}); }

    int plays(int id) const {
        int n = 0;
        for (const SoundEvent& e : events)
            if ((e.kind == 'p' || e.kind == 'a') && e.id == id) ++n;
        return n;
    }
    float lastVolume(int id) const {
        float v = -1;
        for (const SoundEvent& e : events)
            if ((e.kind == 'p' || e.kind == 'a') && e.id == id) v = e.volume;
        return v;
    }
};

// One row of an input script: hold these keys for this many ticks.
struct Step {
    int ticks;
    uint8_t keys;
};

// Fixture: a fresh ship with its sounds recorded and the beam-sound block reset.
class ShipTest : public ::testing::Test {
protected:
    SoundRecorder sounds;
    Player ship;

    void SetUp() override {
        setObjectSoundSink(&sounds);
        tetherixParams = TetherixParams();
        last_rot = 0;
        prevThrusterOn = false;
    }
    void TearDown() override { setObjectSoundSink(nullptr); }

    // Places the ship as the game does at the start of an attempt.
    void start(QuibLevel& level) {
        ship.reset();
        ship.ship.setPos(level.getStart());
        ship.unPause();
    }
    void start(const Qor::Vector2<float>& at) {
        ship.reset();
        ship.ship.setPos(at);
    }

    void keys(uint8_t bits) {
        PlayerState s;
        s.keyBits = bits;
        ship.setPlayerState(s);
    }

    // Runs the script; returns the number of ticks run.
    int run(QuibLevel& level, const std::vector<Step>& script) {
        int n = 0;
        for (const Step& step : script) {
            for (int i = 0; i < step.ticks; ++i) {
                keys(step.keys);
                ship.update(level, kTick);
                ++n;
            }
        }
        return n;
    }
    void tick(QuibLevel& level, uint8_t bits = NONE, int count = 1) { run(level, {{count, bits}}); }

    Qor::Vector2<float> pos() const { return ship.ship.getPos(0); }
    Qor::Vector2<float> vel() const { return ship.ship.getVel(); }
};

}  // namespace shiptest
