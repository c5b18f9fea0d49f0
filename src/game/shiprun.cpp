/*
 * Steps a lone ship over its own copy of a level, and lets such a run be copied or moved to
 * another thread. The constructor sets this thread's sound targets and ship globals before it
 * builds and resets the ship. Both stepping calls end in tick, which hands over the keys, records
 * when asked and then runs the physics. copyFrom leaves the thread's values alone, the random
 * sequence among them; setAside and takeUp carry those, in that order.
 */
#include "shiprun.h"

#include "game.h"
#include "qrandom.h"

namespace {

void copyBody(dBodyID from, dBodyID to) {
    const dReal* p = dBodyGetPosition(from);
    dBodySetPosition(to, p[0], p[1], p[2]);
    dBodySetQuaternion(to, dBodyGetQuaternion(from));
    const dReal* v = dBodyGetLinearVel(from);
    dBodySetLinearVel(to, v[0], v[1], v[2]);
    const dReal* w = dBodyGetAngularVel(from);
    dBodySetAngularVel(to, w[0], w[1], w[2]);
}

// Velocities only: the target keeps the position and turn it has.
void copyMotion(dBodyID from, dBodyID to) {
    const dReal* v = dBodyGetLinearVel(from);
    dBodySetLinearVel(to, v[0], v[1], v[2]);
    const dReal* w = dBodyGetAngularVel(from);
    dBodySetAngularVel(to, w[0], w[1], w[2]);
}

void copyShip(const Player& from, Player& to) {
    copyBody(from.ship.body, to.ship.body);
    copyBody(from.pivot.body, to.pivot.body);
    to.attachPoints = from.attachPoints;
    to.grappleState = from.grappleState;
    to.grappleLength = from.grappleLength;
    to.maxGrappleLength = from.maxGrappleLength;
    to.powerupMan = from.powerupMan;
    to.health = from.health;
    to.playState = from.playState;
    to.zoom = from.zoom;
    to.gravity = from.gravity;
    to.input = from.input;
    to.fireReleased = from.fireReleased;
    to.turnRate = from.turnRate;
    to.lastVelocity = from.lastVelocity;
    to.tickCount = from.tickCount;
    to.pauseTicks = from.pauseTicks;
    to.spikeHit = from.spikeHit;
    to.hitRecovery = from.hitRecovery;
    to.thrusting = from.thrusting;
    if (to.grappleState == Player::GRAPPLE_ATTACHED && !to.attachPoints.empty()) {
        // Making the joints faces the ship to its bend and sets the pivot's
        // spin; the bodies then take their motion back.
        to.setupGrappleJoints();
        copyMotion(from.ship.body, to.ship.body);
        copyMotion(from.pivot.body, to.pivot.body);
    } else {
        // With both bodies null ODE leaves a joint without effect, so a beam this ship held before
        // the copy no longer pulls on it.
        dJointAttach(to.hinge, nullptr, nullptr);
        dJointAttach(to.slider, nullptr, nullptr);
    }
}

}  // namespace

ShipRun::ShipRun(const QuibLevel& source) : level_(source) {
    setObjectSoundSink(&quiet_);
    setShipTetherixParams(&beamSound_);
    // The ship's globals start as a fresh game leaves them.
    last_rot = 0;
    prevThrusterOn = false;
    ship_.reset(new Player);
    // Steps on the caller's thread alone, exactly as the default does.
    stepping_ = dThreadingAllocateSelfThreadedImplementation();
    dWorldSetStepThreadingImplementation(ship_->world, dThreadingImplementationGetFunctions(stepping_), stepping_);
    ship_->soundEnabled = false;
    ship_->reset();
    ship_->ship.setPos(level_.getStart());
    ship_->unPause();
    state_.hasPhysics = 0;
}

ShipRun::~ShipRun() {
    // The ship goes first because its world still uses the threading implementation freed next;
    // left to the members' own destruction, it would outlive it.
    ship_.reset();
    dThreadingFreeImplementation(stepping_);
    // A run made later on this thread may have put in its own; that one stays.
    if (&objectSoundSink() == &quiet_) setObjectSoundSink(nullptr);
    if (&shipTetherixParams() == &beamSound_) setShipTetherixParams(nullptr);
}

void ShipRun::copyFrom(const ShipRun& other) {
    // Only the objects are taken over; the rest of the level stays this run's own, so both runs
    // need the same level.
    level_.objects = other.level_.objects;
    ticks_ = other.ticks_;
    copyShip(*other.ship_, *ship_);
}

void ShipRun::setAside() {
    aside_.random = Qor::qrandState();
    aside_.lastRot = last_rot;
    aside_.wrapPivot = g_vec0;
    aside_.hullCCW = g_hullCCW;
    aside_.thrusterOn = prevThrusterOn;
    // The run may end on another thread: this one points at nothing of it.
    if (&objectSoundSink() == &quiet_) setObjectSoundSink(nullptr);
    if (&shipTetherixParams() == &beamSound_) setShipTetherixParams(nullptr);
}

// Without an earlier setAside this loads the defaults of aside_, such as seed 1 and turn 0, over
// the thread's values.
void ShipRun::takeUp() {
    Qor::qsrand(aside_.random);
    last_rot = aside_.lastRot;
    g_vec0 = aside_.wrapPivot;
    g_hullCCW = aside_.hullCCW;
    prevThrusterOn = aside_.thrusterOn;
    setObjectSoundSink(&quiet_);
    setShipTetherixParams(&beamSound_);
}

void ShipRun::step(uint8_t keys, Replay* record) {
    if (playing()) tick(keys, record);
}

void ShipRun::stepToFrameEnd(uint8_t keys, Replay* record) { tick(keys, record); }

void ShipRun::tick(uint8_t keys, Replay* record) {
    state_.keyBits = keys;
    ship_->setPlayerState(state_);
    // Recorded before the update, so the entry pairs these keys with the state the tick starts
    // from.
    if (record) recordLiveTick(*ship_, *record);
    ship_->update(level_, GAME_TICK);
    ++ticks_;
}
