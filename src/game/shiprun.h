#pragma once
// One attempt at a level stepped the way the live game steps it, without a
// window or sound: a fresh ship at the level's start, one fixed tick after
// another, on a copy of the level (the ship takes what it collects). The level
// tools, the level tests and the score server's replay verification all step
// ships through it, so all of them see the game's own physics.
//
// The ship's sounds go to a silent sink and its beam-sound values to a block of
// the run's own, both for this thread only, and its world steps through a
// threading implementation of its own (ODE's default one is shared by every
// world of the process, and two worlds stepped on two threads break it): runs
// on several threads at once share nothing, and none touches what the mixer reads.
#include <ode/ode.h>

#include <cstdint>
#include <memory>

#include "objectsoundsink.h"
#include "player.h"
#include "quiblevel.h"
#include "replay.h"
#include "tetherixsound.h"

class ShipRun {
public:
    explicit ShipRun(const QuibLevel& source);
    ~ShipRun();
    ShipRun(const ShipRun&) = delete;
    ShipRun& operator=(const ShipRun&) = delete;

    // Takes on the state of another attempt at the same level: the ship with
    // its beam, power-ups and health, the objects left and the ticks stepped.
    // The beam's joints are made again from the rope as it lies, so a copy
    // that is stepped follows the other attempt to within the joints' own drift.
    void copyFrom(const ShipRun& other);

    // One tick with these key bits (PlayerState::KEY_BIT_*); nothing once the
    // attempt has ended. With `record`, the tick is recorded into it first as
    // the live game records it, full-state write-back included; without, the
    // ship follows its own numbers only.
    void step(uint8_t keys, Replay* record = nullptr);
    // One tick after the attempt has ended, as the game runs the rest of the
    // frame the end fell in: a won ship keeps moving and its clock counting
    // (a destroyed one only counts), and the tick is recorded as any other.
    void stepToFrameEnd(uint8_t keys, Replay* record = nullptr);

    bool playing() const { return ship_->playState == Player::PLAYING; }
    Player& ship() { return *ship_; }
    const Player& ship() const { return *ship_; }
    QuibLevel& level() { return level_; }
    const QuibLevel& level() const { return level_; }
    int ticks() const { return ticks_; }  // ticks stepped

    // A run set aside on one thread and taken up on another (or on the same
    // after other runs): what its ticks keep in the thread's own values (the
    // random sequence, the beam's last turn, the thruster's last tick, where
    // the sounds go) goes along with it, so it plays on exactly as it would
    // have on one thread. setAside() on the thread that stepped it last,
    // takeUp() on the one that steps it next.
    void setAside();
    void takeUp();

private:
    void tick(uint8_t keys, Replay* record);

    SilentSoundSink quiet_;
    TetherixParams beamSound_;
    dThreadingImplementationID stepping_ = nullptr;
    QuibLevel level_;
    std::unique_ptr<Player> ship_;
    PlayerState state_;
    int ticks_ = 0;
    // The thread's values as setAside() found them.
    struct ThreadValues {
        unsigned random = 1;
        float lastRot = 0;
        Qor::Vector2<float> wrapPivot;
        bool hullCCW = false;
        bool thrusterOn = false;
    } aside_;
};
