/*
 * Turns the ship's true state into a noisy reading and derives motion from two such readings. look
 * must be called in tick order, because it keeps the blurred place and heading for the next call.
 */
#include "perception.h"

#include <algorithm>
#include <cmath>

#include "game.h"
#include "geomhelpers.h"

namespace levelrun {

Perception::Perception(unsigned seed, PerceptionSettings settings)
    : settings_(settings), random_(seed * 2246822519u + 0x9e3779b9u) {}

Qor::Vector2<float> Perception::blur(const Qor::Vector2<float>& p) {
    // Drawn in separate statements because the order of evaluating call arguments is unspecified,
    // and a seed must repeat its errors.
    const float dx = unit_(random_) * settings_.positionError;
    const float dy = unit_(random_) * settings_.positionError;
    return Qor::Vector2<float>(p.x + dx, p.y + dy);
}

SeenShip Perception::look(const Player& ship, int now) {
    SeenShip seen;
    seen.position = blur(ship.ship.getPos(0));
    seen.angle = ship.ship.getRot() + unit_(random_) * settings_.angleError;
    for (const AttachPoint& a : ship.attachPoints) seen.holdPoints.push_back(blur(a.position));
    seen.beamLength = std::max(0.0f, ship.grappleLength + unit_(random_) * settings_.positionError);
    // A second look on the same tick would divide by zero, so it reports no new motion.
    if (seenBefore_ && now > lastTick_) {
        const float elapsed = (now - lastTick_) * GAME_TICK;
        seen.velocity = (seen.position - lastPosition_) / elapsed;
        // The turn the shorter way round: a heading seen across the wrap is a small turn.
        const float turn = std::remainder(seen.angle - lastAngle_, Qor::TWO_PI);
        seen.spin = turn / elapsed;
    }
    seenBefore_ = true;
    lastTick_ = now;
    lastPosition_ = seen.position;
    lastAngle_ = seen.angle;
    return seen;
}

}  // namespace levelrun
