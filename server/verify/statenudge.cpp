#include "statenudge.h"

#include <cmath>

namespace {

float direction(float v) { return v < 0 ? -1.0f : 1.0f; }

// `v` moved `n` floats towards the side `along` points to.
float ulpsAlong(float v, float along, int n) {
    for (int i = 0; i < n; ++i) v = std::nextafter(v, along < 0 ? -INFINITY : INFINITY);
    return v;
}

}  // namespace

void StateNudge::apply(ReplayTick& t) const {
    if (ulps) {
        t.pos.x = ulpsAlong(t.pos.x, t.vel.x, ulps);
        t.pos.y = ulpsAlong(t.pos.y, t.vel.y, ulps);
        t.vel.x = ulpsAlong(t.vel.x, t.vel.x, ulps);
        t.vel.y = ulpsAlong(t.vel.y, t.vel.y, ulps);
        t.rot = ulpsAlong(t.rot, t.rotVel, ulps);
        t.rotVel = ulpsAlong(t.rotVel, t.rotVel, ulps);
        return;
    }
    const float speed = std::hypot(t.vel.x, t.vel.y);
    if (speed > 0) {
        const float ux = t.vel.x / speed, uy = t.vel.y / speed;
        t.pos.x += ux * position;
        t.pos.y += uy * position;
        t.vel.x += ux * velocity;
        t.vel.y += uy * velocity;
    }
    t.rot += direction(t.rotVel) * rotation;
    t.rotVel += direction(t.rotVel) * spin;
}
