// The game's frame update, headless: construction, the countdown, fixed ticks
// from the accumulator and the playback speed, pause and resume with the sound
// dimmed, Escape, lives and the free camera.
#include <cmath>

#include "default_key_bindings.h"
#include "game_fixture.h"
#include "multisound.h"

using namespace gametest;

namespace {

const char* const LEVEL = "lev/Noob/cave.quib";

class GameUpdateTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        writeLevel(LEVEL, openCave());
    }
};

}  // namespace

TEST_F(GameUpdateTest, FreshGame) {
    Game g;
    EXPECT_EQ(g.levelNumber, 3);
    EXPECT_EQ(g.lives, 2);
    EXPECT_TRUE(g.lostLives.empty());
    EXPECT_FALSE(g.features.active);
    for (int i = 0; i < FeatureSelect::NUM_SWITCHES; ++i) EXPECT_TRUE(g.features.enabled(i)) << i;
    // Digit keys do nothing while the switches are inactive.
    press(49 + 3);
    g.features.update();
    EXPECT_TRUE(g.features.enabled(4));
    EXPECT_TRUE(g.soundEnabled);
    EXPECT_FALSE(g.rainOn);
    EXPECT_EQ(g.rainWind, Qor::Vector3(0, -1.2f * 3.5f, 0));
    ASSERT_EQ(g.rain.size(), 3500u);
    for (const Game::rainParticle& r : g.rain) {
        EXPECT_TRUE(r.start.x >= -7 && r.start.x <= 7 && r.start.y >= -6 && r.start.y <= 6 && r.start.z >= -2 &&
                    r.start.z <= 2);
        EXPECT_EQ(r.start, r.end);
    }
    ASSERT_TRUE(g.ship);
    EXPECT_EQ(g.replaySpeedHelp.pieces.size(), 5u);
    EXPECT_EQ(g.replayPauseHelp.pieces.size(), 4u);
    EXPECT_EQ(g.pauseScrollHelp.pieces.size(), 9u);
    EXPECT_EQ(g.pauseZoomHelp.pieces.size(), 7u);
}

TEST_F(GameUpdateTest, CountdownTakesTwoSecondsAndPullsTheCameraIn) {
    Game g;
    g.playLevel(LEVEL, true);
    EXPECT_EQ(g.level.loadResult, 0);
    EXPECT_EQ(g.mode, MODE_LIVE);
    EXPECT_EQ(g.state, STATE_READY_GO);
    EXPECT_EQ(g.levelName, "cave");
    // 0.25 s frames: progress 0.125 per frame, exact in binary.
    for (int i = 1; i <= 8; ++i) {
        frame(g, 0.25f);
        EXPECT_EQ(g.state, STATE_READY_GO) << i;
        EXPECT_EQ(g.readyGoProgress, 0.125f * i);
        EXPECT_FLOAT_EQ(g.cameraPullback, std::min(0.5f, 2 * (1 - 0.125f * i))) << i;
        EXPECT_EQ(g.replay.numTicks, 0) << "no tick runs during the countdown";
    }
    frame(g, 0.25f);  // progress 1.125 > 1
    EXPECT_EQ(g.state, STATE_RUNNING);
    EXPECT_EQ(g.accumulator, 0.0f);
    EXPECT_EQ(g.replay.numTicks, 0) << "the frame that ends the countdown runs no tick";
    EXPECT_FLOAT_EQ(g.cameraPullback, -0.25f) << "no lower limit";
    EXPECT_EQ(g.ship->tickCount, 0);
}

TEST_F(GameUpdateTest, TicksComeFromTheAccumulator) {
    Game g;
    g.playLevel(LEVEL, false);
    finishCountdown(g);
    struct Case {
        float dt;
        int ticks;  // ticks run by the frame
    } cases[] = {
        {GAME_TICK, 0},         // exactly one tick stored runs none...
        {GAME_TICK, 1},         // ...it runs in the next frame
        {0.1f + 0.5f * GAME_TICK, 7},  // 7.5 ticks with the one left over
        {0.0f, 0},
        {0.25f * GAME_TICK, 0},
    };
    for (const Case& c : cases) {
        const int before = g.replay.numTicks;
        const float accBefore = g.accumulator;
        frame(g, c.dt);
        EXPECT_EQ(g.replay.numTicks - before, c.ticks) << "dt " << c.dt;
        EXPECT_EQ(g.ship->tickCount, g.replay.numTicks);
        EXPECT_NEAR(g.accumulator, accBefore + c.dt - c.ticks * GAME_TICK, 1e-6);
        EXPECT_GE(g.accumulator, 0.0f);
        EXPECT_LE(g.accumulator, GAME_TICK);
    }
}

// What a frame without a tick saw held reaches the next tick once, and not a
// later one; the frame that ends the countdown gives the ship nothing, as the
// ship takes keys from the next frame on.
TEST_F(GameUpdateTest, KeysOfAFrameWithoutATickReachTheNextTickOnly) {
    Game g;
    g.playLevel(LEVEL, false);
    for (int i = 0; i < 100 && g.state == STATE_READY_GO; ++i) {
        if (g.readyGoProgress + 0.5f * 0.25f > 1) hold(KEY_UP);
        frame(g, 0.25f);
    }
    ASSERT_EQ(g.state, STATE_RUNNING);
    release(KEY_UP);
    runTicks(g, 1);
    EXPECT_FALSE(g.ship->input.up) << "held only as the countdown ended";

    g.accumulator = 0;
    hold(KEY_LEFT);
    frame(g, 0.25f * GAME_TICK);
    ASSERT_EQ(g.replay.numTicks, 1) << "no tick in a short frame";
    release(KEY_LEFT);
    frame(g, 0.8f * GAME_TICK);
    ASSERT_EQ(g.replay.numTicks, 2);
    EXPECT_TRUE(g.ship->input.left) << "the next tick felt it";
    runTicks(g, 1);
    EXPECT_FALSE(g.ship->input.left) << "and only that one";
}

// A key seen in the frame that pauses, in which no tick ran, belongs to the
// play before the pause: let go during it, it must not act on the first tick
// after it (Fire would fire the beam). What is held after the pause counts.
TEST_F(GameUpdateTest, KeysKeptForTheNextTickDoNotOutlastAPause) {
    Game g;
    g.playLevel(LEVEL, false);
    finishCountdown(g);
    runTicks(g, 1);

    g.accumulator = 0;
    hold(KEY_SPACE);
    hold(KEY_LEFT);
    press(RET);
    frame(g, 0.25f * GAME_TICK);
    ASSERT_EQ(g.state, STATE_PAUSED);
    ASSERT_EQ(g.replay.numTicks, 1) << "the pausing frame ran no tick";
    release(KEY_SPACE);
    release(KEY_LEFT);
    frame(g, 0.5f);
    hold(KEY_UP);
    press(RET);
    frame(g, 0.02f);
    finishResume(g);

    runTicks(g, 1);
    ASSERT_EQ(g.replay.numTicks, 2);
    EXPECT_FALSE(g.ship->input.fire) << "Fire was let go during the pause";
    EXPECT_FALSE(g.ship->input.left) << "Left was let go during the pause";
    EXPECT_EQ(g.ship->grappleState, Player::GRAPPLE_IDLE);
    EXPECT_TRUE(g.ship->input.up) << "held after the pause";
}

TEST_F(GameUpdateTest, PlaybackSpeedScalesPlayTimeAndStaysInRange) {
    writeLevel("lev/Noob/floor.quib", restingFloor());
    Game live;
    live.playLevel("lev/Noob/floor.quib", false);
    finishCountdown(live);
    // Speed keys do nothing in a live attempt.
    hold(MINUS);
    for (int i = 0; i < 60; ++i) frame(live, 1.0f / 60);
    EXPECT_EQ(live.speed, 1.0f);
    release(MINUS);
    runTicks(live, 60 * 60);  // a minute of play to watch
    ASSERT_FALSE(live.levelOver);
    press(ESC);
    frame(live, 0);
    ASSERT_TRUE(live.levelOver);

    globalResources()->levelHashTable.levels[live.level.hash].fileName = "lev/Noob/floor.quib";
    Game g;
    g.playReplay("lev/Named Replays/Last Replay.rep");
    ASSERT_EQ(g.replay.loadStatus, 0);
    finishResume(g);

    // Each frame multiplies by (1 - dt): one second of Minus at 60 fps.
    hold(MINUS);
    float expected = 1;
    for (int i = 0; i < 60; ++i) {
        frame(g, 1.0f / 60);
        expected *= 1 - 1.0f / 60;
    }
    EXPECT_NEAR(g.speed, 0.364f, 0.002f);
    EXPECT_NEAR(g.speed, expected, 1e-5f);
    // Both keys: (1 - dt)(1 + dt) per frame.
    hold(EQUALS);
    const float s = g.speed;
    frame(g, 0.1f);
    EXPECT_NEAR(g.speed, s * 0.9f * 1.1f, 1e-6f);
    release(EQUALS);
    // Floor.
    for (int i = 0; i < 200; ++i) frame(g, 0.05f);
    EXPECT_EQ(g.speed, 0.15f);
    release(MINUS);
    // Ceiling, then the zero key.
    hold(EQUALS);
    for (int i = 0; i < 100; ++i) frame(g, 0.05f);
    ASSERT_FALSE(g.levelOver);
    EXPECT_EQ(g.speed, 6.0f);
    release(EQUALS);
    hold(ZERO);
    frame(g, 0.01f);
    EXPECT_EQ(g.speed, 1.0f);
    release(ZERO);

    // At speed 2 a frame of play time dt holds 2 dt of ticks.
    g.speed = 2;
    g.accumulator = 0;
    const int before = g.replay.currentTick;
    frame(g, 2.5f * GAME_TICK);
    EXPECT_EQ(g.replay.currentTick - before, 5);
}

TEST_F(GameUpdateTest, PauseDimsTheSoundAndResumeRampsItBack) {
    Game g;
    g.playLevel(LEVEL, false);
    finishCountdown(g);
    runTicks(g, 3);
    MultiSound::setVolumeScalar(0.5f);

    press(RET);
    frame(g, 0.02f);
    EXPECT_EQ(g.state, STATE_PAUSED);
    EXPECT_EQ(g.savedEffectVolume, 0.5f);
    EXPECT_FLOAT_EQ(MultiSound::getVolumeScalar(), 0.2f);
    EXPECT_EQ(g.freeCameraPos, g.ship->ship.getPos(0));

    const int ticks = g.replay.numTicks;
    frame(g, 0.5f);
    EXPECT_EQ(g.frameStep, 0.0f);
    EXPECT_EQ(g.replay.numTicks, ticks) << "nothing ticks while paused";

    Qor::SmartPtr<Qor::LogListener> listener(Qor::smartNew<LogLines>());
    auto* lines = static_cast<LogLines*>(listener.get());
    Qor::Logger::listeners.push_back(listener);
    const int oldMax = Qor::Logger::maxLevel;
    Qor::Logger::maxLevel = 100;

    press(RET);
    frame(g, 0.02f);
    EXPECT_EQ(g.state, STATE_RESUMING);
    EXPECT_EQ(g.cameraPullback, 0.5f);
    frame(g, 0.25f);  // pullback 0.25: k = 0.5 * 0.6 + 0.4 = 0.7
    EXPECT_EQ(g.state, STATE_RESUMING);
    EXPECT_NEAR(MultiSound::getVolumeScalar(), 0.7f * 0.5f, 1e-6);
    EXPECT_TRUE(lines->lines.empty());
    frame(g, 0.3f);
    EXPECT_EQ(g.state, STATE_RUNNING);
    EXPECT_EQ(g.cameraPullback, 0.0f);
    EXPECT_EQ(MultiSound::getVolumeScalar(), 0.5f);
    EXPECT_EQ(g.savedEffectVolume, -1.0f);
    EXPECT_EQ(g.replay.numTicks, ticks) << "the frame that ends the resume runs no tick";
    ASSERT_EQ(lines->lines.size(), 1u);
    EXPECT_EQ(lines->lines[0].rfind("Game starting at: ", 0), 0u);

    Qor::Logger::listeners.pop_back();
    Qor::Logger::maxLevel = oldMax;
}

TEST_F(GameUpdateTest, EscapeDuringCountdownEndsTheAttemptAtOnce) {
    Game g;
    g.playLevel(LEVEL, false);
    frame(g, 0.25f);
    press(ESC);
    frame(g, 0.016f);
    EXPECT_TRUE(g.levelOver);
    EXPECT_TRUE(g.died);
    EXPECT_FALSE(g.won);
    EXPECT_EQ(g.state, STATE_FINISHED);
    EXPECT_EQ(g.lives, 1);
    EXPECT_EQ(g.lostLives.size(), 1u);
    EXPECT_EQ(g.timeMs, ticksToMs(g.ship->tickCount));
    // Later frames do nothing.
    const int ticks = g.ship->tickCount;
    press(ESC);
    frame(g, 1.0f);
    EXPECT_EQ(g.ship->tickCount, ticks);
    EXPECT_EQ(g.lives, 1);
}

TEST_F(GameUpdateTest, EscapeWhilePausedRestoresTheSoundAndEndsInThatFrame) {
    Game g;
    g.playLevel(LEVEL, false);
    finishCountdown(g);
    runTicks(g, 2);
    MultiSound::setVolumeScalar(0.8f);
    press(RET);
    frame(g, 0.01f);
    ASSERT_EQ(g.state, STATE_PAUSED);
    const int ticks = g.replay.numTicks;
    press(ESC);
    frame(g, 0);
    EXPECT_EQ(MultiSound::getVolumeScalar(), 0.8f);
    EXPECT_TRUE(g.levelOver);
    EXPECT_TRUE(g.died);
    EXPECT_EQ(g.replay.numTicks, ticks + 1) << "1.6 ticks: one runs";
    EXPECT_EQ(g.state, STATE_FINISHED);
}

TEST_F(GameUpdateTest, EscapeWhilePausedWithoutSoundWaitsForPlay) {
    Game g;
    g.soundEnabled = false;
    g.playLevel(LEVEL, false);
    finishCountdown(g);
    press(RET);
    frame(g, 0.01f);
    press(ESC);
    frame(g, 0.01f);
    EXPECT_EQ(g.state, STATE_PAUSED);
    EXPECT_EQ(g.ship->playState, Player::DEAD);
    EXPECT_FALSE(g.levelOver);
    press(RET);
    frame(g, 0.01f);
    frame(g, 0.6f);  // resume ends: the accumulator was cleared, no tick
    EXPECT_FALSE(g.levelOver);
    frame(g, 0.02f);
    EXPECT_TRUE(g.levelOver);
    EXPECT_TRUE(g.died);
    EXPECT_EQ(g.lives, 1);
}

TEST_F(GameUpdateTest, ADeathTakesExactlyOneLife) {
    Game g;
    g.playLevel(LEVEL, false);
    finishCountdown(g);
    runTicks(g, 4);
    g.ship->die();
    runTicks(g, 5);  // the death and four more ticks in one frame
    EXPECT_TRUE(g.levelOver);
    EXPECT_EQ(g.lives, 1);
    EXPECT_EQ(g.lostLives.size(), 1u);
    EXPECT_EQ(g.ship->tickCount, 9) << "a dead ship still counts its ticks";

    // With no lives left a death takes the counter below 0 and adds no icon.
    g.lives = 0;
    g.lostLives.clear();
    g.playLevel(LEVEL, false);
    press(ESC);
    frame(g, 0.01f);
    EXPECT_EQ(g.lives, -1);
    EXPECT_TRUE(g.lostLives.empty());
}

TEST_F(GameUpdateTest, FreeCameraZoomStaysInRange) {
    Game g;
    g.playLevel(LEVEL, false);
    finishCountdown(g);
    press(RET);
    frame(g, 0.01f);
    ASSERT_EQ(g.state, STATE_PAUSED);
    const Qor::Vector2<float> start = g.freeCameraPos;
    hold(RIGHT);
    frame(g, 1.0f);
    EXPECT_FLOAT_EQ(g.freeCameraPos.x, start.x + 2) << "2 units per second at zoom 0";
    release(RIGHT);
    hold(OPEN);
    for (int i = 0; i < 50; ++i) frame(g, 0.1f);
    EXPECT_EQ(g.freeCameraZoom, -8.0f);
    release(OPEN);
    hold(UP);
    frame(g, 1.0f);
    EXPECT_FLOAT_EQ(g.freeCameraPos.y, start.y + 6) << "6 units per second at zoom -8";
    release(UP);
    hold(CLOSE);
    for (int i = 0; i < 50; ++i) frame(g, 0.1f);
    EXPECT_EQ(g.freeCameraZoom, 0.0f);
}

TEST_F(GameUpdateTest, ANewAttemptStartsAfresh) {
    Game g;
    g.playLevel(LEVEL, false);
    finishCountdown(g);
    runTicks(g, 30);
    press(ESC);
    frame(g, 0);
    ASSERT_EQ(g.state, STATE_FINISHED);
    g.playLevel(LEVEL, false);
    EXPECT_FALSE(g.levelOver);
    EXPECT_FALSE(g.died);
    EXPECT_FALSE(g.won);
    EXPECT_EQ(g.state, STATE_READY_GO);
    EXPECT_EQ(g.ship->playState, Player::PLAYING);
    EXPECT_EQ(g.ship->tickCount, 0);
    EXPECT_EQ(g.ship->ship.getPos(0), g.level.getStart());
    EXPECT_EQ(g.ship->ship.getVel(), Qor::Vector2<float>(0, 0));
    EXPECT_EQ(g.replay.numTicks, 0);
    EXPECT_EQ(g.ship->level, &g.level);
}

TEST_F(GameUpdateTest, ReturnInTheFrameThatEndsTheAttemptDoesNotPause) {
    Game g;
    g.playLevel(LEVEL, false);
    finishCountdown(g);
    MultiSound::setVolumeScalar(0.9f);
    g.ship->die();
    press(RET);
    runTicks(g, 2);
    EXPECT_EQ(g.state, STATE_FINISHED);
    EXPECT_EQ(MultiSound::getVolumeScalar(), 0.9f);
    EXPECT_EQ(g.savedEffectVolume, -1.0f);
}
