// One frame of play: countdown, pause and resume, playback speed, the free
// camera, the Escape self-destruct and the fixed ticks that record or play back
// the ship's input.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "device.h"
#include "game.h"
#include "input.h"
#include "keybindings.h"
#include "logger.h"
#include "multisound.h"
#include "music.h"

namespace {

const float ESCAPE_ACCUMULATOR = 0.026666667f;  // 1.6 ticks: at least one tick runs
const float COUNTDOWN_RATE = 0.5f;
const float RESUME_PULLBACK = 0.5f;
const float PAUSE_VOLUME = 0.4f;
const float MIN_SPEED = 0.15f;
const float MAX_SPEED = 6;
const int ZERO_KEY = 48;  // normal playback speed; not a binding

Qor::Input* input() {
    Qor::Device* device = Qor::globalDevice();
    return device ? device->input : nullptr;
}

bool pressed(int key) {
    Qor::Input* in = input();
    return in && in->keyPressed(key);
}

bool held(int key) {
    Qor::Input* in = input();
    return in && in->keyDown(key);
}

uint32_t nowMs() {
    Qor::Device* device = Qor::globalDevice();
    return device ? device->getTime() : 0;
}

}  // namespace

void Game::update(float dt) {
    if (levelOver) return;

    frameStep = dt * speed;
    if (state == STATE_PAUSED || state == STATE_RESUMING) frameStep = 0;

    features.update();

    if (pressed(KEY_ESCAPE)) {
        if ((state == STATE_PAUSED || state == STATE_RESUMING) && soundEnabled) {
            if (savedEffectVolume != -1) {
                MultiSound::setVolumeScalar(savedEffectVolume);
                setMusicVolume(savedMusicVolume);
            }
            state = STATE_RUNNING;
        }
        if (state == STATE_READY_GO) state = STATE_RUNNING;
        ship->die();
        accumulator = ESCAPE_ACCUMULATOR;
    }

    // Play time passes in this frame (not one that ends the countdown or a pause).
    const bool playing = state == STATE_RUNNING;
    if (playing) {
        accumulator += frameStep;
        if (mode == MODE_PLAYBACK) {
            if (held(KEY_MINUS)) speed = (1 - dt) * speed;
            if (held(KEY_EQUALS)) speed = (1 + dt) * speed;
            if (held(ZERO_KEY)) speed = 1;
            if (speed < MIN_SPEED) speed = MIN_SPEED;
            if (speed > MAX_SPEED) speed = MAX_SPEED;
        }
    }

    ship->setSpeedScalar(speed);

    if (state == STATE_READY_GO) {
        readyGoProgress += COUNTDOWN_RATE * dt;
        if (readyGoProgress > 1) {
            state = STATE_RUNNING;
            ship->unPause();
            accumulator = 0;
            // The ship takes keys from the next frame on; nothing on the
            // screen marks it exactly, so it is said for whoever drives the
            // program from outside.
            if (mode == MODE_LIVE) std::printf("attempt running\n");
        }
        cameraPullback = std::min(cameraPullback, 2 * (1 - readyGoProgress));
    }

    if (state == STATE_RESUMING) {
        cameraPullback -= dt;
        if (cameraPullback <= 0) {
            cameraPullback = 0;
            state = STATE_RUNNING;
            ship->unPause();
            if (soundEnabled && savedEffectVolume != -1) {
                MultiSound::setVolumeScalar(savedEffectVolume);
                setMusicVolume(savedMusicVolume);
            }
            savedEffectVolume = savedMusicVolume = -1;
            accumulator = 0;
            Qor::Logger::print(1, "Game starting at: %d", static_cast<int>(nowMs()));
        } else if (soundEnabled && savedEffectVolume != -1) {
            const float k = (1 - 2 * cameraPullback) * 0.6f + PAUSE_VOLUME;
            setMusicVolume(k * savedMusicVolume);
            MultiSound::setVolumeScalar(k * savedEffectVolume);
        }
    }

    if (state == STATE_RUNNING) {
        // A frame shorter than a tick (hundreds a second) may run none: what
        // it saw held, a tap as short as the frame too, goes to the next tick.
        if (playing && mode == MODE_LIVE && accumulator <= GAME_TICK) ship->keepInputForNextTick();
        while (accumulator > GAME_TICK) tick();
        // A Return in the frame that ended the attempt would dim the sound with
        // nothing left to restore it: once the level is over it is ignored.
        if (!levelOver && pressed(KEY_RETURN)) {
            state = STATE_PAUSED;
            freeCameraPos = ship->ship.getPos(0);
            freeCameraZoom = -ship->zoom;
            ship->pause();
            if (soundEnabled) {
                savedEffectVolume = MultiSound::getVolumeScalar();
                savedMusicVolume = getMusicVolume();
                MultiSound::setVolumeScalar(PAUSE_VOLUME * savedEffectVolume);
                setMusicVolume(PAUSE_VOLUME * savedMusicVolume);
            }
        }
    }

    if (state == STATE_PAUSED && pressed(KEY_RETURN)) {
        state = STATE_RESUMING;
        cameraPullback = RESUME_PULLBACK;
    }

    const float v = (2 - 0.5f * freeCameraZoom) * dt;
    if (held(KEY_LEFT)) freeCameraPos.x -= v;
    if (held(KEY_RIGHT)) freeCameraPos.x += v;
    if (held(KEY_UP)) freeCameraPos.y += v;
    if (held(KEY_DOWN)) freeCameraPos.y -= v;
    if (held(KEY_OPEN_SQUARE_BRACKET)) freeCameraZoom -= 8 * dt;
    if (held(KEY_CLOSE_SQUARE_BRACKET)) freeCameraZoom += 8 * dt;
    if (freeCameraZoom > 0) freeCameraZoom = 0;
    if (freeCameraZoom < -8) freeCameraZoom = -8;

    if (mode == MODE_LIVE && levelOver) endAttempt();
    if (died) startExplosion();
}

void Game::tick() {
    if (mode == MODE_LIVE) {
        ship->updateInput();
        recordLiveTick(*ship, replay);
    } else {
        ship->setPlayerState(replay.getNextTick());
        if (replay.currentTick >= replay.numTicks) levelOver = died = true;
    }

    if (features.enabled(4)) ship->update(level, GAME_TICK);
    accumulator -= GAME_TICK;

    if (replay.currentTick >= replay.numTicks && ship->playState == Player::PLAYING) ship->die();

    if (ship->playState != Player::PLAYING) {
        levelOver = true;
        if (ship->playState == Player::WON) {
            won = true;
            died = false;
        } else {
            if (!died && mode == MODE_LIVE) {
                lives -= 1;
                if (lives >= 0) lostLives.push_back(1.0f);
            }
            won = false;
            died = true;
        }
    }
}

int Game::displayedTimeMs(float t) const {
    float seconds = static_cast<float>(ship->tickCount) * GAME_TICK;
    // While a time stop runs the clock shows whole ticks only.
    if (ship->pauseTicks <= 0) seconds += t;
    return static_cast<int>(seconds * 1000);
}
