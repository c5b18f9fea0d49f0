#include "statedrift.h"

#include <algorithm>
#include <cmath>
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

bool StateDrift::within(const StateDrift& t) const {
    // Written so that NaN is never within.
    return position <= t.position && velocity <= t.velocity && rotation <= t.rotation && spin <= t.spin;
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

StateDrift stateTolerance() {
    StateDrift t;
    t.position = 1e-3f;
    t.velocity = 1e-2f;
    t.rotation = 1e-2f;
    t.spin = 1e-1f;
    return t;
}
