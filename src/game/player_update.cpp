// The ship's physics tick. Replays are re-simulated from their input, so the
// order of these steps and every constant in them decide where a replayed ship
// goes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "geomhelpers.h"
#include "objectsoundsink.h"
#include "player.h"
#include "qrandom.h"
#include "quiblevel.h"
#include "quiblimits.h"
#include "segment.h"
#include "soundregistry.h"
#include "tetherixsound.h"

// Advances the ship by one fixed step. Player::update gathers the contacts with the level, turns
// them into joints and damage, applies turning and thrust, resolves touched objects, level bounds,
// grapple and health, and only then steps the physics world. Forces and joints therefore have to
// be in place before that step, while the rope's bend points are worked out after it from the old
// and new positions. Sparks, scrapes and pressed keys are left in members for others to read. The
// flag below carries thrust over from the previous tick, so the propulsion sound starts only when
// thrust begins.
thread_local bool prevThrusterOn = false;

namespace {

using V2 = Qor::Vector2<float>;

constexpr float kMaxZoom = 6.5f;
constexpr float kHardImpact = 1.8f;
constexpr float kDamagingImpact = 0.75f;
constexpr float kAudibleImpact = 0.72f;
constexpr float kTurnRate = 3.0f;
constexpr float kThrust = 2.0f;
constexpr int kCupcakeTicks = 179;

enum ObjectType {
    EXIT = 1, COIN = 2, SPIKE_BALL = 3, MEGA_HEALTH = 5, BLACK_HOLE = 6, WHITE_HOLE = 7,
    CUPCAKE = 8, GRAVITY_RIGHT = 13, GRAVITY_UP = 14, GRAVITY_LEFT = 15, GRAVITY_DOWN = 16,
    GRAVITY_OFF = 17
};

Qor::Vector3 flat(const V2& v) { return Qor::Vector3(v.x, v.y, 0); }

static_assert(PlayerState::REACH_POSITION >= QuibLimits::MAX_COORDINATE + 1000,
              "the outer stop lies far beyond any level's box");

}  // namespace

void Player::update(QuibLevel& lev, float tickDt) {
    scrapeIntensity = 0;
    sparkCount = 0;
    actedKeys = 0;
    level = &lev;
    dt = tickDt;
    // A zero or negative step ends here, after the per-tick outputs are cleared but before any
    // counter or physics moves.
    if (dt <= 0) return;

    // A pause stops only the tick counter; the ship keeps flying. One cupcake holds tickCount for
    // the next 179 ticks, and a second one adds its ticks to whatever remains.
    if (pauseTicks > 0)
        --pauseTicks;
    else
        ++tickCount;

    objectSoundSink().updatePosition(SOUND_PROPULSION, flat(ship.getPos(0)));
    if (playState == DEAD) return;

    manageZoom();

    ship.restrictToZAxis();
    // This is the gravity left by earlier ticks: a gravity object touched further down acts from
    // the next tick on.
    ship.addForce(gravity);
    // Last tick's contact joints must go before new ones are made, or they would go on
    // constraining the ship at places it has left.
    dJointGroupEmpty(contactGroup);
    contactInfo.geom = shipGeom;
    contactInfo.contacts.clear();
    lev.addOdeContacts(&contactInfo);

    const float maxImpact = handleContacts();
    const V2 p = ship.getPos(0);

    // Volume grows with the impact, from about 0.04 just above the threshold to about 2.23 at 20
    // and beyond.
    if (maxImpact > kAudibleImpact && soundEnabled)
        objectSoundSink().play(SOUND_HIT, std::max(0.0f, (std::min(maxImpact, 20.0f) - 0.36f) / 8.8f));

    const bool shielded = powerupMan.hasPowerup(PowerupMan::SHIELD);
    if (maxImpact > kHardImpact && grappleState == GRAPPLE_ATTACHED && !shielded) {
        // The beam shrinks back from the attachment nearest the ship, so its length has to be read
        // before the points are cleared.
        grappleLength = (p - attachPoints.back().position).length() - 0.2f;
        attachPoints.clear();
        grappleState = GRAPPLE_RETRACTING;
        TetherixParamsLock lock;
        TetherixParams& t = shipTetherixParams();
        // The sweep is faster for a shorter beam: length 3 gives an lfo_step of about -1 and a
        // volume_step of -0.5. The small addend avoids dividing by zero.
        t.lfo_step = -1.2f * 2.5f / (grappleLength + 0.00001f);
        t.volume_step = t.lfo_step / 2;
        t.lfo = 1;
        t.volume = 1;
        t.lfo_by_wave = true;
    }
    if (maxImpact > kDamagingImpact && !shielded) {
        hitRecovery = 0;
        // Only the part above the threshold hurts: an impact of 1.75 costs 0.2 health.
        health -= (maxImpact - kDamagingImpact) * 0.2f;
    }

    turnAndThrust();

    handleObjectCollisions();
    powerupMan.update(dt, soundEnabled);
    checkLevelBounds();
    // Touching an object or leaving the bounds may just have ended play, so the state is tested
    // again here.
    if (playState == PLAYING) manageGrapple();

    manageHealth();

    // Taken before the step, because attachNewGrapplePoints gets the old position while the ship
    // already holds the new one.
    const V2 before = ship.getPos(0);
    if (playState != DEAD) {
        const float rot = ship.getRot();
        dWorldStep(world, dt);
        // The ship turns only by its own turning or by the rope.
        if (grappleState != GRAPPLE_ATTACHED) ship.setRot(rot);
    }

    attachNewGrapplePoints(before);
    if (grappleState == GRAPPLE_ATTACHED) detachOldGrapplePoints();

    // PlayerRenderable::win() reads this during a later tick's object collisions, so it then holds
    // the velocity from the end of the previous step.
    lastVelocity = ship.getVel();
}

// Corner smoothing, contact joints, sparks and scrapes. Returns the largest impact.
float Player::handleContacts() {
    std::vector<ContactData>& contacts = contactInfo.contacts;
    const V2 v = ship.getVel();
    const V2 p = ship.getPos(0);
    const float speed = v.length();

    // A corner between two faces would kick the ship sideways; corner contacts
    // take the normal of a face contact on the same side of the motion instead.
    if (speed >= 0.01f) {
        const QVLine motion = Segment(p, p + v).line();
        const ContactData* right = nullptr;
        const ContactData* left = nullptr;
        // The last face contact on each side supplies the normal, and a point exactly on the
        // motion line counts as left. A corner with no face contact on its side keeps its own
        // normal.
        for (const ContactData& c : contacts) {
            if (c.corner) continue;
            if (motion.classify_point(c.pos) == 1)
                right = &c;
            else
                left = &c;
        }
        const V2 rightNormal = right ? right->normal : V2();
        const V2 leftNormal = left ? left->normal : V2();
        for (ContactData& c : contacts) {
            if (!c.corner) continue;
            if (motion.classify_point(c.pos) == 1) {
                if (right) c.normal = rightNormal;
            } else if (left) {
                c.normal = leftNormal;
            }
        }
    }

    const V2 dir = speed > 0 ? v / speed : V2();
    float maxImpact = 0;
    for (const ContactData& c : contacts) {
        dContact contact;
        std::memset(&contact, 0, sizeof contact);
        contact.surface.mode = dContactApprox1 | dContactBounce;
        contact.surface.mu = 0;
        contact.surface.mu2 = 0;
        contact.surface.bounce = 0.6;
        contact.surface.bounce_vel = 0.75;
        contact.geom.pos[0] = c.pos.x;
        contact.geom.pos[1] = c.pos.y;
        contact.geom.pos[2] = 0;
        contact.geom.normal[0] = c.normal.x;
        contact.geom.normal[1] = c.normal.y;
        contact.geom.normal[2] = 0;
        // Penetration is how far the contact point lies inside the ship's radius: radius 0.3 and
        // distance 0.25 would give 0.05.
        contact.geom.depth = getRadius() - (p - c.pos).length();
        contact.geom.g1 = shipGeom;
        contact.geom.g2 = nullptr;
        dJointID j = dJointCreateContact(world, contactGroup, &contact);
        // A null second body ties the joint to the static world, so the ship alone is pushed.
        dJointAttach(j, ship.body, nullptr);

        // Speed into the surface, with the normal pointing towards the ship: velocity (0, -2) on
        // normal (0, 1) gives 2. Moving away gives a negative value, which the starting maximum of
        // 0 discards.
        const float impact = -c.normal.dot(v);
        maxImpact = std::max(maxImpact, impact);

        // A random number is drawn only for hard impacts, and about half of those spark. Requests
        // stop at 3 per tick, and the last one sets position and direction.
        if (impact > kHardImpact && (Qor::qrand() % 2) == 0) {
            sparkCount = std::min(sparkCount + 1, 3.0f);
            sparkPos = flat(c.pos);
            V2 spark = c.lineNormal - dir;
            const float len = spark.length();
            // Moving straight along the edge's own normal leaves no direction:
            // the sparks fly along the contact normal instead.
            spark = len > 0 ? spark / len : c.normal;
            sparkDir = flat(spark * (1.3f * std::min(impact - kHardImpact, 1.0f)));
        }
        // A scrape needs motion within about 7 degrees of the surface. Its strength rises from 0
        // at speed 1.1 to the cap of 0.8 at about 1.57.
        if (speed > 1.1f && std::fabs(dir.dot(c.normal)) < 0.12f) {
            scrapeIntensity = 1;
            scrapePos = flat(c.pos);
            scrapeDir = flat((c.lineNormal - dir) * std::min((speed - 1.1f) * 1.7f, 0.8f));
        }
    }
    return maxImpact;
}

void Player::turnAndThrust() {
    thrusting = false;
    if (grappleState == GRAPPLE_ATTACHED) {
        if (soundEnabled) objectSoundSink().stop(SOUND_PROPULSION);
    } else {
        // Leftover spin is cleared so that the heading changes only through setRot below; turnRate
        // is kept because pose() uses it to extrapolate between ticks.
        ship.setRotVel(0);
        turnRate = 0;
        if (input.left) turnRate += kTurnRate;
        if (input.right) turnRate -= kTurnRate;
        // Left and right together cancel to a zero rate, so neither is recorded as having acted.
        if (turnRate > 0) actedKeys |= PlayerState::KEY_BIT_LEFT;
        if (turnRate < 0) actedKeys |= PlayerState::KEY_BIT_RIGHT;
        const float rot = ship.getRot() + dt * turnRate;
        ship.setRot(rot);
        if (powerupMan.hasPowerup(PowerupMan::THRUSTER) && input.up) {
            ship.addForce(V2(std::cos(rot), std::sin(rot)) * kThrust);
            thrusting = true;
            actedKeys |= PlayerState::KEY_BIT_UP;
            if (!prevThrusterOn && soundEnabled)
                objectSoundSink().playAt(SOUND_PROPULSION, 1.0f, flat(ship.getPos(0)));
        } else if (soundEnabled) {
            objectSoundSink().stop(SOUND_PROPULSION);
        }
    }
    prevThrusterOn = thrusting;
}

void Player::manageZoom() {
    // The rate follows a sine hump: 0.7 per second at either end and 7.7 halfway, at 3.25. Without
    // the added 0.1 the zoom could never leave 0.
    const float rate = (static_cast<float>(std::sin(zoom / kMaxZoom * Qor::PI)) + 0.1f) * 7.0f;
    if (powerupMan.hasPowerup(PowerupMan::MAGNIFYING_GLASS))
        zoom = std::min(zoom + rate * dt, kMaxZoom);
    else
        zoom = std::max(zoom - rate * dt, 0.0f);
}

void Player::manageHealth() {
    // Death is tested before regeneration, so health that has reached zero cannot creep back up.
    if (health <= 0) {
        health = 0;
        die();
        return;
    }
    if (health > 2) health = 2;
    // Health above 1 drains and health below 1 recovers, both settling at 1. With dt 0.01, 1.0002
    // drains to 0.9997 and the next line lifts it to 0.9999.
    if (health > 1) health -= 0.05f * dt;
    if (health < 1) health = std::min(health + 0.02f * dt, 1.0f);
}

void Player::handleObjectCollisions() {
    // Marks types rather than objects, so several of one type touched in a tick play their sound
    // once. The type is the index and must stay within 0 to 255.
    bool soundTypes[256] = {};
    const V2 p = ship.getPos(0);
    std::vector<QuibObject>& objects = level->objects;
    for (auto it = objects.begin(); it != objects.end();) {
        const QuibObject obj = *it;
        const float r = obj.radius();
        const float d = (p - V2(obj.x, obj.y)).length();
        if (d >= r + getRadius()) {
            ++it;
            continue;
        }
        if (soundEnabled) soundTypes[obj.type] = true;
        switch (obj.type) {
            case EXIT:
                // Coins erased earlier in this same pass are already gone from the count, so the
                // last coin and the exit can be taken in one tick if the coin comes first in the
                // list.
                if (level->countObjects(COIN) == 0) win();
                break;
            case SPIKE_BALL:
                if (!powerupMan.hasPowerup(PowerupMan::SHIELD)) {
                    spikeHit = 1;
                    const float f = 1 - d / r + getRadius() / r;  // overlap as a fraction of r
                    health -= (1.5f * f + 0.25f) * dt;
                    // The fraction passes 1 once the ball's centre is within the ship's radius,
                    // which kills outright. With r 1, ship radius 0.3 and distance 0.8 it is 0.5,
                    // costing 1 health per second.
                    if (f > 1) die();
                }
                break;
            // May exceed 2 for the moment; manageHealth caps it later in the tick.
            case MEGA_HEALTH: health += 1; break;
            case BLACK_HOLE:
            case WHITE_HOLE: die(); break;
            case CUPCAKE: pauseTicks += kCupcakeTicks; break;
            case PowerupMan::MAGNIFYING_GLASS: objectSoundSink().stop(SOUND_ZOOMIN); break;
            case GRAVITY_RIGHT: gravity = V2(GRAVITY_STRENGTH, 0); break;
            case GRAVITY_UP: gravity = V2(0, GRAVITY_STRENGTH); break;
            case GRAVITY_LEFT: gravity = V2(-GRAVITY_STRENGTH, 0); break;
            case GRAVITY_DOWN: gravity = V2(0, -GRAVITY_STRENGTH); break;
            case GRAVITY_OFF: gravity = V2(0, 0); break;
            default: break;
        }
        if (obj.powerup()) powerupMan.addPowerup(obj.type);
        if (obj.collectible())
            it = objects.erase(it);
        else
            ++it;
    }
    for (int type = 0; type < 256; ++type)
        if (soundTypes[type]) objectSoundSink().play(type, 1.0f);
}

void Player::checkLevelBounds() {
    // The outer stop holds whatever holds the walls off: a replay must be able
    // to hold every state the ship records.
    if (!getPlayerState().physicsReachable()) {
        die();
        return;
    }
    // On the rope or with a thruster the ship can still steer itself back, so the walls do not
    // apply.
    if (grappleState == GRAPPLE_ATTACHED || powerupMan.hasPowerup(PowerupMan::THRUSTER)) return;
    const V2 max(level->maxX, level->maxY);
    const V2 min(level->minX, level->minY);
    checkDeathWall(max, V2(1, 0));
    checkDeathWall(max, V2(0, 1));
    checkDeathWall(min, V2(-1, 0));
    checkDeathWall(min, V2(0, -1));
}

void Player::checkDeathWall(const V2& wallPoint, const V2& n) {
    // Gravity pulling back through this side brings the ship home by itself.
    if (n.dot(gravity) < -0.01f) return;
    const float beyond = (ship.getPos(0) - wallPoint).dot(n);
    const float limit = powerupMan.hasPowerup(PowerupMan::EXTENDER_BEAM) ? 10.0f : 2.5f;
    // Death needs both distance and outward speed: normally 5.5 beyond the side, 13 with the
    // extender beam, while still leaving at 1 or more. A slower ship out there lives on.
    if (beyond >= limit + 3 && ship.getVel().dot(n) >= 1) die();
}
