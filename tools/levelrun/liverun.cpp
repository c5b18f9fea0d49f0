#include "liverun.h"

#include "game.h"
#include "tetherixsound.h"

namespace levelrun {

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
        dJointAttach(to.hinge, nullptr, nullptr);
        dJointAttach(to.slider, nullptr, nullptr);
    }
}

}  // namespace

LiveRun::LiveRun(const QuibLevel& source) : level_(source) {
    setObjectSoundSink(&quiet_);
    // The ship's globals start as a fresh game leaves them.
    tetherixParams = TetherixParams();
    last_rot = 0;
    prevThrusterOn = false;
    ship_.reset(new Player);
    ship_->soundEnabled = false;
    ship_->reset();
    ship_->ship.setPos(level_.getStart());
    ship_->unPause();
    state_.hasPhysics = 0;
}

LiveRun::~LiveRun() {
    ship_.reset();
    setObjectSoundSink(nullptr);
}

void LiveRun::copyFrom(const LiveRun& other) {
    level_.objects = other.level_.objects;
    ticks_ = other.ticks_;
    attachments_ = other.attachments_;
    replay_.keyTicks.clear();
    replay_.numTicks = other.replay_.numTicks;
    replay_.ticksToFullState = other.replay_.ticksToFullState;
    if (!other.replay_.keyTicks.empty()) replay_.keyTicks.push_back(other.replay_.keyTicks.back());
    copyShip(*other.ship_, *ship_);
}

void LiveRun::takeSeenShip(const SeenShip& seen) {
    Player& p = *ship_;
    p.ship.setPos(seen.position);
    p.ship.setRot(seen.angle);
    p.ship.setVel(seen.velocity);
    p.ship.setRotVel(seen.spin);
    if (p.grappleState != Player::GRAPPLE_IDLE) p.grappleLength = seen.beamLength;
    if (p.grappleState != Player::GRAPPLE_ATTACHED || seen.holdPoints.size() != p.attachPoints.size()) return;
    // The rope's lengths to each bend follow from the bends as seen.
    for (size_t i = 0; i < seen.holdPoints.size(); ++i) {
        p.attachPoints[i].position = seen.holdPoints[i];
        p.attachPoints[i].pathLength = i == 0 ? 0
                                              : p.attachPoints[i - 1].pathLength +
                                                    (seen.holdPoints[i] - seen.holdPoints[i - 1]).length();
    }
    // The joints are made again about the bend as seen; the pivot takes its
    // spin from the ship's seen motion.
    p.setupGrappleJoints();
}

void LiveRun::step(uint8_t keys) {
    if (!playing()) return;
    state_.keyBits = keys;
    ship_->setPlayerState(state_);
    recordLiveTick(*ship_, replay_);
    const int before = ship_->grappleState;
    ship_->update(level_, GAME_TICK);
    if (ship_->grappleState == Player::GRAPPLE_ATTACHED && before != Player::GRAPPLE_ATTACHED) ++attachments_;
    ++ticks_;
}

}  // namespace levelrun
