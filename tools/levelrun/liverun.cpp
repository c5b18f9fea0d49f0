#include "liverun.h"

namespace levelrun {

void LiveRun::copyFrom(const LiveRun& other) {
    attachments_ = other.attachments_;
    replay_.keyTicks.clear();
    replay_.numTicks = other.replay_.numTicks;
    replay_.ticksToFullState = other.replay_.ticksToFullState;
    if (!other.replay_.keyTicks.empty()) replay_.keyTicks.push_back(other.replay_.keyTicks.back());
    run_.copyFrom(other.run_);
}

void LiveRun::takeSeenShip(const SeenShip& seen) {
    Player& p = run_.ship();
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
    const int before = run_.ship().grappleState;
    run_.step(keys, &replay_);
    if (run_.ship().grappleState == Player::GRAPPLE_ATTACHED && before != Player::GRAPPLE_ATTACHED) ++attachments_;
}

}  // namespace levelrun
