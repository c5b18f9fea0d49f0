// The ship's construction, reset, end of attempt and per-tick state.
#include "player.h"


#include "geomhelpers.h"
#include "objectsoundsink.h"
#include "soundregistry.h"
#include "tetherixsound.h"

namespace {

constexpr int kSoundZoomOut = 12;

void setSphereMass(dBodyID body, dReal radius, dReal total) {
    dMass m;
    dMassSetZero(&m);
    dMassSetSphere(&m, 1, radius);
    dMassAdjust(&m, total);
    dBodySetMass(body, &m);
}

}  // namespace

Player::Player() {
    world = dWorldCreate();
    // The feel was tuned with single-precision ODE, whose default mixing is 1e-5;
    // the double build's 1e-10 makes contacts stiffer.
    dWorldSetCFM(world, 1e-5);
    ship = PhysicsObject2(world);
    pivot = PhysicsObject2(world);
    setSphereMass(pivot.body, 0.1, 0.1);
    setSphereMass(ship.body, 0.2, 1.0);
    hinge = dJointCreateHinge(world, nullptr);
    slider = dJointCreateSlider(world, nullptr);
    contactGroup = dJointGroupCreate(0);
    shipGeom = dCreateSphere(nullptr, getRadius());
    dGeomSetBody(shipGeom, ship.body);
    reset();
    soundEnabled = true;
}

Player::~Player() {
    // The geom is not part of the world; the world takes its bodies and joints along.
    dGeomDestroy(shipGeom);
    dJointGroupDestroy(contactGroup);
    dJointDestroy(hinge);
    dJointDestroy(slider);
    dWorldDestroy(world);
}

void Player::detachGrappleJoints() {
    dJointAttach(hinge, nullptr, nullptr);
    dJointAttach(slider, nullptr, nullptr);
}

void Player::reset() {
    level = nullptr;
    grappleState = GRAPPLE_IDLE;
    grappleLength = 0;
    maxGrappleLength = 2.5f;
    attachPoints.clear();
    hasSliderAxis = false;
    detachGrappleJoints();
    powerupMan.powerups.clear();
    health = 1;
    playState = PLAYING;
    zoom = 0;
    gravity = Qor::Vector2<float>(0, -GRAVITY_STRENGTH);
    fireReleased = true;
    input = keptInput = PlayerInput();
    turnRate = 0;
    tickCount = 0;
    pauseTicks = 0;
    spikeHit = 0;
    hitRecovery = 1;
    thrusting = false;
    scrapeIntensity = 0;
    sparkCount = 0;
    reserved = 0;
    ship.setRot(Qor::PI / 2);
    ship.setVel(Qor::Vector2<float>(0, 0));
    ship.setRotVel(0);
}

void Player::die() {
    if (playState == DEAD) return;
    playState = DEAD;
    if (soundEnabled) objectSoundSink().play(SOUND_EXPLOSION, 1.0f);
    endPlay();
}

void Player::win() {
    playState = WON;
    if (soundEnabled) objectSoundSink().play(SOUND_LEVELCOMPLETE, 1.0f);
    endPlay();
}

void Player::endPlay() {
    ObjectSoundSink& sounds = objectSoundSink();
    sounds.stop(SOUND_PROPULSION);
    sounds.stop(SOUND_TETHERIX);
    sounds.stop(kSoundZoomOut);
    sounds.stop(SOUND_ZOOMIN);
    grappleState = GRAPPLE_IDLE;
    attachPoints.clear();
    detachGrappleJoints();
    scrapeIntensity = 0;
    sparkCount = 0;
}

void Player::pause() {
    // Keys kept from frames without a tick belong to the play before the
    // pause: one let go during it must not act on the first tick after it.
    keptInput = PlayerInput();
    TetherixParamsLock lock;
    shipTetherixParams().paused = true;
}

void Player::unPause() {
    TetherixParamsLock lock;
    shipTetherixParams().paused = false;
}

void Player::setSpeedScalar(float s) {
    TetherixParamsLock lock;
    shipTetherixParams().sound_change_scalar = s;
}

PlayerState Player::getPlayerState() const {
    PlayerState s;
    s.keyBits = static_cast<uint8_t>((input.up ? PlayerState::KEY_BIT_UP : 0) |
                                     (input.down ? PlayerState::KEY_BIT_DOWN : 0) |
                                     (input.left ? PlayerState::KEY_BIT_LEFT : 0) |
                                     (input.right ? PlayerState::KEY_BIT_RIGHT : 0) |
                                     (input.fire ? PlayerState::KEY_BIT_FIRE : 0));
    s.hasPhysics = 1;
    s.position = ship.getPos(0);
    s.velocity = ship.getVel();
    s.rotation = ship.getRot();
    s.rotationVelocity = ship.getRotVel();
    return s;
}

void Player::setPlayerState(const PlayerState& s) {
    input.up = (s.keyBits & PlayerState::KEY_BIT_UP) != 0;
    input.down = (s.keyBits & PlayerState::KEY_BIT_DOWN) != 0;
    input.left = (s.keyBits & PlayerState::KEY_BIT_LEFT) != 0;
    input.right = (s.keyBits & PlayerState::KEY_BIT_RIGHT) != 0;
    input.fire = (s.keyBits & PlayerState::KEY_BIT_FIRE) != 0;
    if (!s.hasPhysics) return;
    // Replays come from outside: a state that would put NaN, infinity or values
    // no ship reaches into the physics (which then aborts) is dropped whole, and
    // the ship keeps its own motion.
    if (!s.physicsInBounds()) return;
    ship.setPos(s.position);
    ship.setVel(s.velocity);
    ship.setRot(s.rotation);
    ship.setRotVel(s.rotationVelocity);
}
