#pragma once
// A Game run headless: a device with no window whose file system has a fresh user
// data folder mounted (also the working directory), keys fed straight into the
// input state, the global resource list without its media, and the sound off.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "game.h"
#include "headless_device_test.h"
#include "input.h"
#include "keybindings.h"
#include "leveltext.h"
#include "logger.h"
#include "resourcelist.h"
#include "ship_fixture.h"
#include "soundswitch.h"
#include "utils.h"

namespace gametest {

// Default key codes of the shell's bindings.
constexpr int ESC = 27, RET = 13, MINUS = 45, EQUALS = 61, LEFT = 276, RIGHT = 275, UP = 273, DOWN = 274,
              SPACE = 32, OPEN = 91, CLOSE = 93, ZERO = 48;

// Keys are set by the test; nothing is read from SDL.
class FedKeys : public Qor::Input {
public:
    void fillCurrentState() override {}
};

// Collects the log lines.
class LogLines : public Qor::LogListener {
public:
    std::vector<std::string> lines;
    void print(int, const char* text) override { lines.push_back(text); }
};

class GameTest : public vwtest::HeadlessDeviceTest {
protected:
    FedKeys* keys = nullptr;  // owned by the device
    bool oldDisable = false;

    void SetUp() override {
        HeadlessDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        oldDisable = disableAllSounds;
        disableAllSounds = true;
        keys = new FedKeys;
        device->input = keys;
        createGlobalResources();
        globalResources()->namedReplaysRoot = "lev/Named Replays";
        globalResources()->unnamedReplaysRoot = "unnamedreplays";
        ASSERT_TRUE(createDirectories("lev/Named Replays"));
        MultiSound::setVolumeScalar(1);
    }
    void TearDown() override {
        freeGlobalResources();
        disableAllSounds = oldDisable;
        HeadlessDeviceTest::TearDown();
    }

    // Writes a level in the level compiler's text form to `path` (folders made).
    static void writeLevel(const std::string& path, const std::string& text) {
        QuibLevel level;
        std::string error;
        ASSERT_TRUE(parseLevelText(text, level, error)) << error;
        ASSERT_TRUE(createDirectories(removeFilename(path)));
        ASSERT_EQ(level.save(path), 0);
    }

    // A roomy cave: the ship falls for a long time without touching anything.
    static std::string openCave() {
        return shiptest::block(-30, 60, 30, 62) + shiptest::block(-30, -62, 30, -60) + shiptest::object("Start", 0, 0);
    }
    // A floor just below the start: the ship lands softly and rests.
    static std::string restingFloor() {
        return shiptest::block(-30, -1, 30, -0.4f) + shiptest::object("Start", 0, 0);
    }
    // The exit sits where the ship starts: the first tick wins.
    static std::string exitAtStart() {
        return shiptest::block(-5, -3, 5, -2) + shiptest::object("Start", 0, 0) + shiptest::object("Exit", 0, 0);
    }

    void clearKeys() {
        for (auto& s : keys->currentState) s = 0;
        for (auto& s : keys->previousState) s = 0;
    }
    // A key that goes down this frame.
    void press(int key) {
        keys->previousState[key] = 0;
        keys->currentState[key] = 1;
    }
    void hold(int key) { keys->previousState[key] = keys->currentState[key] = 1; }
    void release(int key) { keys->previousState[key] = keys->currentState[key] = 0; }

    // Holds the ship's keys of a tick's key bits (PlayerState::KEY_BIT_*) by
    // their bindings, and lets go of the others.
    void holdKeyBits(uint8_t bits) {
        const struct {
            int key;
            uint8_t bit;
        } map[] = {{KEY_LEFT, PlayerState::KEY_BIT_LEFT},
                   {KEY_RIGHT, PlayerState::KEY_BIT_RIGHT},
                   {KEY_UP, PlayerState::KEY_BIT_UP},
                   {KEY_DOWN, PlayerState::KEY_BIT_DOWN},
                   {KEY_SPACE, PlayerState::KEY_BIT_FIRE}};
        for (const auto& m : map) {
            if (bits & m.bit)
                hold(m.key);
            else
                release(m.key);
        }
    }

    // One frame; presses last one frame, held keys stay.
    void frame(Game& g, float dt) {
        device->frameLength = dt;
        g.update(dt);
        for (int i = 0; i < Qor::Input::NUM_SLOTS; ++i)
            if (keys->currentState[i] && !keys->previousState[i]) keys->currentState[i] = 0;
    }

    // Runs the countdown out: the attempt is then running with an empty accumulator.
    void finishCountdown(Game& g) {
        for (int i = 0; i < 100 && g.state == STATE_READY_GO; ++i) frame(g, 0.25f);
        ASSERT_EQ(g.state, STATE_RUNNING);
    }
    void finishResume(Game& g) {
        for (int i = 0; i < 100 && g.state == STATE_RESUMING; ++i) frame(g, 0.1f);
        ASSERT_EQ(g.state, STATE_RUNNING);
    }
    // A frame that runs exactly n ticks (from an empty accumulator).
    void runTicks(Game& g, int n) {
        g.accumulator = 0;
        frame(g, (static_cast<float>(n) + 0.5f) * GAME_TICK / g.speed);
    }
};

}  // namespace gametest
