// The Tetherix: a grappling beam fired from the ship's nose. While attached the
// rope is a light pivot hinged to the world at the rope's current bend, a slider
// from the pivot to the ship, and a damped spring pulling the ship to the rope's
// wanted length. The rope wraps around level corners the ship swings past.
#include <algorithm>
#include <cmath>

#include "objectsoundsink.h"
#include "player.h"
#include "quiblevel.h"
#include "quibpolygon.h"
#include "soundregistry.h"
#include "tetherixsound.h"

thread_local float last_rot = 0;
thread_local Qor::Vector2<float> g_vec0;
thread_local bool g_hullCCW = false;

namespace {

using V2 = Qor::Vector2<float>;

constexpr float kBeamSpeed = 6.0f;
constexpr float kNose = 0.2f;
constexpr float kMaxLength = 2.5f;
constexpr float kExtendedLength = 10.0f;
constexpr float kStiffness = 40.0f;
constexpr float kDamping = 10.0f;
constexpr float kSwingForce = 1.75f;
constexpr float kReelSpeed = 1.0f;
constexpr float kStillSpeed = 0.2f;
constexpr float kLengthWindow = 0.4f;

float cross(const V2& u, const V2& w) { return u.x * w.y - u.y * w.x; }

Qor::Vector3 flat(const V2& v) { return Qor::Vector3(v.x, v.y, 0); }

// Sound values of a retracting beam of length L; whether the sweep follows the
// sine is the caller's.
void retractSound(float L) {
    TetherixParams& t = shipTetherixParams();
    t.lfo_step = -1.2f * 2.5f / (L + 0.00001f);
    t.volume_step = t.lfo_step / 2;
    t.lfo = 1;
    t.volume = 1;
}

}  // namespace

V2 Player::shipDirection() const {
    const float a = ship.getRot();
    return V2(std::cos(a), std::sin(a));
}

V2 Player::tangentDirection() const {
    const float a = ship.getRot();
    return V2(std::sin(a), -std::cos(a));
}

V2 Player::nosePosition() const { return ship.getPos(0) + shipDirection() * kNose; }

float Player::grappleRadius() const {
    if (attachPoints.empty()) return grappleLength;
    return (ship.getPos(0) - attachPoints.back().position).length();
}

float Player::grappleLen() const {
    if (attachPoints.empty()) return grappleLength;
    const AttachPoint& last = attachPoints.back();
    return (ship.getPos(0) - last.position).length() + last.pathLength - kNose;
}

float Player::desiredGrappleRadius() const {
    const float path = attachPoints.empty() ? 0.0f : attachPoints.back().pathLength;
    return grappleLength - path + kNose;
}

V2 getSpringForce(const V2& pos, const V2& vel, const V2& anchor, float rest) {
    const V2 r = pos - anchor;
    const float len = r.length();
    if (len == 0) return V2(0, 0);  // on the anchor the rope has no direction
    const V2 u = r / len;
    return u * (-kStiffness * (len - rest) - kDamping * vel.dot(u));
}

void Player::limitGrappleForce() {
    if (grappleState != GRAPPLE_ATTACHED || ship.getVel().length() >= kStillSpeed) return;
    // A still ship must not store a length far from its actual rope.
    const float g = grappleLen();
    if (grappleLength > g + kLengthWindow) grappleLength = g + kLengthWindow;
    if (grappleLength < g - kLengthWindow) grappleLength = g - kLengthWindow;
}

void Player::manageGrapple() {
    const V2 p = ship.getPos(0);
    const V2 v = ship.getVel();
    const float theta = ship.getRot();
    const V2 d(std::cos(theta), std::sin(theta));

    limitGrappleForce();
    if (!input.fire) fireReleased = true;
    objectSoundSink().updatePosition(SOUND_TETHERIX, flat(p));

    {
        TetherixParamsLock lock;
        TetherixParams& t = shipTetherixParams();
        if (dt != 0) t.lfo_angle_step = std::fabs(theta - last_rot) / dt;
        t.lfo_angle_step = std::max(0.0f, t.lfo_angle_step * 0.9f - 0.8f);
    }
    last_rot = theta;

    if (powerupMan.hasPowerup(PowerupMan::EXTENDER_BEAM))
        maxGrappleLength = kExtendedLength;
    else
        maxGrappleLength = std::max(kMaxLength, grappleLength - dt);

    if (grappleState != GRAPPLE_ATTACHED) {
        detachGrappleJoints();
        if (input.fire && fireReleased) {
            fireReleased = false;
            actedKeys |= PlayerState::KEY_BIT_FIRE;
            grappleState = GRAPPLE_EXTENDING;
            grappleLength = 0;
            if (soundEnabled) {
                {
                    TetherixParamsLock lock;
                    TetherixParams& t = shipTetherixParams();
                    t.lfo_step = 1.2f;
                    t.lfo = 0;
                    t.volume_step = 0;
                    t.volume = 1;
                    t.lfo_by_wave = false;
                }
                objectSoundSink().playAt(SOUND_TETHERIX, 1.0f, flat(p));
            }
        }
    }

    // A state entered here runs its own work in the same tick.
    if (grappleState == GRAPPLE_EXTENDING) {
        grappleLength += kBeamSpeed * dt;
        if (grappleLength > maxGrappleLength) {
            grappleState = GRAPPLE_RETRACTING;
            TetherixParamsLock lock;
            retractSound(grappleLength);
            shipTetherixParams().lfo_by_wave = false;
        }
        int properties = 0;
        const float h = level->closestIntersection(p, d, properties) - kNose;
        if (grappleLength > h) {
            grappleLength = h;
            if (properties & QuibPolygon::CAN_ATTACH) {
                {
                    TetherixParamsLock lock;
                    TetherixParams& t = shipTetherixParams();
                    t.lfo_angle = 0;
                    t.volume_step = 0;
                    t.volume = 0.7f;
                    t.lfo_by_wave = true;
                }
                grappleState = GRAPPLE_ATTACHED;
                attachPoints.clear();
                hasSliderAxis = false;
                addAttachment(p + d * (h + kNose));
                setupGrappleJoints();
            } else {
                grappleState = GRAPPLE_RETRACTING;
                TetherixParamsLock lock;
                retractSound(grappleLength);
            }
        }
    }

    if (grappleState == GRAPPLE_ATTACHED) {
        const V2 anchor = attachPoints.back().position;
        ship.addForce(getSpringForce(p, v, anchor, desiredGrappleRadius()));
        // The joints may just have turned the ship to face its bend.
        const float a = ship.getRot();
        if (input.left) ship.addForce(V2(-std::sin(a), std::cos(a)) * kSwingForce);
        if (input.right) ship.addForce(V2(std::sin(a), -std::cos(a)) * kSwingForce);
        // The two swings are equal and opposite: together they add nothing.
        if (input.left != input.right)
            actedKeys |= input.left ? PlayerState::KEY_BIT_LEFT : PlayerState::KEY_BIT_RIGHT;
        const float unreeled = grappleLength;
        if (input.up) grappleLength -= kReelSpeed * dt;
        if (input.down) grappleLength += kReelSpeed * dt;
        grappleLength = std::min(grappleLength, maxGrappleLength);
        grappleLength = std::max(grappleLength, 0.0f);
        // A reel acted only where it left the rope another length than no
        // reel would have: not against either end, not where both cancelled
        // to the last bit, and not on a tick the beam lets go (the length is
        // then the ship's distance).
        const float still = std::max(std::min(unreeled, maxGrappleLength), 0.0f);
        const uint8_t reeled = grappleLength < still   ? PlayerState::KEY_BIT_UP
                               : grappleLength > still ? PlayerState::KEY_BIT_DOWN
                                                       : 0;
        const bool lettingGo = input.fire && fireReleased;
        if (!lettingGo) actedKeys |= reeled;
        if (lettingGo) {
            fireReleased = false;
            actedKeys |= PlayerState::KEY_BIT_FIRE;
            grappleLength = (p - anchor).length() - kNose;
            attachPoints.clear();
            grappleState = GRAPPLE_RETRACTING;
            TetherixParamsLock lock;
            retractSound(grappleLength);
            shipTetherixParams().lfo_by_wave = false;
        }
    }

    if (grappleState == GRAPPLE_RETRACTING) {
        int properties = 0;
        const float h = level->closestIntersection(p + d * kNose, d, properties);
        // A retracting beam never reaches through a wall.
        if (grappleLength > h) grappleLength = h;
        attachPoints.clear();
        grappleLength -= kBeamSpeed * dt;
        if (grappleLength <= 0) {
            grappleState = GRAPPLE_IDLE;
            grappleLength = 0;
            objectSoundSink().stop(SOUND_TETHERIX);
        }
    } else if (grappleState == GRAPPLE_IDLE) {
        objectSoundSink().stop(SOUND_TETHERIX);
    }
}

void Player::setupGrappleJoints() {
    const V2 A = attachPoints.back().position;
    const V2 s = ship.getPos(0);
    const V2 heading = shipDirection();

    const float rot = std::atan2(A.y - s.y, A.x - s.x);
    ship.setRot(rot);
    pivot.setRot(0);
    pivot.setPos(A);
    pivot.setRotVel(ship.getVel().dot(V2(std::sin(rot), -std::cos(rot))));

    dJointAttach(hinge, pivot.body, nullptr);
    dJointSetHingeAnchor(hinge, A.x, A.y, 0);
    dJointSetHingeAxis(hinge, 0, 0, 1);

    dJointAttach(slider, ship.body, pivot.body);
    V2 axis = s - A;
    // A ship sitting on its bend gives the rope no direction: keep the last one,
    // or the heading the beam was fired along.
    if (axis.lengthSquared() == 0) axis = hasSliderAxis ? sliderAxis : heading;
    sliderAxis = axis;
    hasSliderAxis = true;
    dJointSetSliderAxis(slider, axis.x, axis.y, 0);
}

void Player::addAttachment(const V2& point) {
    if (attachPoints.empty()) {
        attachPoints.push_back(AttachPoint{point, false, 0});
        return;
    }
    const AttachPoint& last = attachPoints.back();
    AttachPoint ap{point, false, (last.position - point).length() + last.pathLength};
    attachPoints.push_back(ap);
    attachPoints.back().crossSign = getCrosspSign();
}

bool Player::getCrosspSign() const {
    if (attachPoints.size() < 2) return false;
    const V2 a = attachPoints[attachPoints.size() - 1].position;
    const V2 b = attachPoints[attachPoints.size() - 2].position;
    const V2 s = ship.getPos(0);
    return cross(s - a, b - a) < 0;
}

bool veccmp(const V2& a, const V2& b) {
    float c = cross(b - g_vec0, a - g_vec0);
    if (g_hullCCW) c = -c;
    if (c > 0) return true;
    if (c < 0) return false;
    return (b - g_vec0).length() > (a - g_vec0).length();
}

void computeConvexHull(std::vector<V2>& points, std::vector<V2>& chain) {
    chain.clear();
    if (points.empty()) return;
    g_vec0 = points.front();
    // Stable sort: it stays within bounds and deterministic even for candidates
    // the ordering cannot tell apart.
    if (points.size() > 3) std::stable_sort(points.begin() + 1, points.end() - 1, veccmp);
    chain.push_back(points[0]);
    if (points.size() < 2) return;
    chain.push_back(points[1]);
    for (size_t i = 2; i < points.size(); ++i) {
        const V2& q = points[i];
        while (chain.size() >= 2) {
            const V2& a = chain[chain.size() - 2];
            const V2& b = chain[chain.size() - 1];
            const float turn = cross(b - a, q - a);
            if (g_hullCCW ? turn <= 0 : turn >= 0)
                chain.pop_back();
            else
                break;
        }
        chain.push_back(q);
    }
}

void Player::attachNewGrapplePoints(const V2& oldPos) {
    if (grappleState != GRAPPLE_ATTACHED || attachPoints.empty()) return;
    const V2 P = attachPoints.back().position;
    const V2 newPos = ship.getPos(0);
    level->findNewAttachPoints(P, oldPos - P, newPos - P, wrapCandidates);
    if (wrapCandidates.empty()) return;

    wrapPoints.clear();
    wrapPoints.push_back(P);
    wrapPoints.insert(wrapPoints.end(), wrapCandidates.begin(), wrapCandidates.end());
    wrapPoints.push_back(newPos);
    g_hullCCW = cross(newPos - P, oldPos - P) < 0;
    computeConvexHull(wrapPoints, wrapChain);
    for (size_t i = 1; i + 1 < wrapChain.size(); ++i) addAttachment(wrapChain[i]);
    setupGrappleJoints();
}

void Player::detachOldGrapplePoints() {
    if (grappleState != GRAPPLE_ATTACHED) return;
    bool removed = false;
    while (attachPoints.size() > 1 && attachPoints.back().crossSign != getCrosspSign()) {
        attachPoints.pop_back();
        removed = true;
    }
    if (removed) setupGrappleJoints();
}
