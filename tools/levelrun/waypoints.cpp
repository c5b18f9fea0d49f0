/*
 * Stores one distance field per coin and exit at construction, so that ranking a position later
 * takes only lookups.
 */
#include "waypoints.h"

#include <algorithm>

namespace levelrun {

namespace {

enum { EXIT = 1, COIN = 2 };

}  // namespace

Waypoints::Waypoints(const QuibLevel& level) : grid_(level) {
    for (const QuibObject& o : level.objects) {
        if (o.type == COIN) coins_.push_back({V2(o.x, o.y), grid_.distancesTo(V2(o.x, o.y))});
        if (o.type == EXIT) exits_.push_back({V2(o.x, o.y), grid_.distancesTo(V2(o.x, o.y))});
    }
}

// With two coins left and the nearer 30 away the result is 2030. Coins are matched by exact
// coordinates, so those in objects must stand where the level had them.
float Waypoints::remaining(const V2& p, const std::vector<QuibObject>& objects) const {
    int left = 0;
    float nearest = 1e6f;
    for (const QuibObject& o : objects) {
        if (o.type != COIN) continue;
        ++left;
        for (const Target& c : coins_)
            if (c.at.x == o.x && c.at.y == o.y) nearest = std::min(nearest, grid_.at(c.distances, p));
    }
    if (left == 0)
        for (const Target& e : exits_) nearest = std::min(nearest, grid_.at(e.distances, p));
    return left * kCoinWeight + nearest;
}

}  // namespace levelrun
