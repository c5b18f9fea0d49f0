#include "statedrift.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

float finiteOrInfinite(double v) {
    return std::isfinite(v) ? static_cast<float>(v) : std::numeric_limits<float>::infinity();
}

}  // namespace

void StateDrift::widen(const StateDrift& o) {
    position = std::max(position, o.position);
    velocity = std::max(velocity, o.velocity);
    rotation = std::max(rotation, o.rotation);
    spin = std::max(spin, o.spin);
}

StateDrift stateDrift(const PlayerState& a, const PlayerState& b) {
    StateDrift d;
    d.position = finiteOrInfinite(std::hypot(double(a.position.x) - b.position.x, double(a.position.y) - b.position.y));
    d.velocity = finiteOrInfinite(std::hypot(double(a.velocity.x) - b.velocity.x, double(a.velocity.y) - b.velocity.y));
    // Headings are angles: -pi and pi are the same one.
    double turn = std::fmod(std::fabs(double(a.rotation) - b.rotation), 2 * M_PI);
    if (turn > M_PI) turn = 2 * M_PI - turn;
    d.rotation = finiteOrInfinite(turn);
    d.spin = finiteOrInfinite(std::fabs(double(a.rotationVelocity) - b.rotationVelocity));
    return d;
}

bool storedAsTheShipIs(const PlayerState& ship, const ReplayTick& stored) {
    // Compared as bits: recording stores the ship's own rounded values, so
    // even the sign of a zero agrees, and a NaN equals nothing.
    const float mine[6] = {ship.position.x, ship.position.y, ship.velocity.x,
                           ship.velocity.y, ship.rotation,   ship.rotationVelocity};
    const float theirs[6] = {stored.pos.x, stored.pos.y, stored.vel.x, stored.vel.y, stored.rot, stored.rotVel};
    return std::memcmp(mine, theirs, sizeof mine) == 0;
}
