#pragma once
// How far a ship is from winning, as a player who sees the whole level judges
// it: the coins still to take, then the exit, each reached along the cave's
// open space. Made once per level from its geometry and its objects.
#include <vector>

#include "openspacegrid.h"
#include "quiblevel.h"

namespace levelrun {

class Waypoints {
public:
    using V2 = OpenSpaceGrid::V2;
    // What one coin left is worth in path length: more than any way round the
    // level, so taking a coin always counts as progress.
    static constexpr float kCoinWeight = 1000;

    explicit Waypoints(const QuibLevel& level);

    // coinsLeft * kCoinWeight plus the path length from p to the nearest coin
    // left (in objects, the level as the ship has left it), or to the exit once
    // the coins are taken.
    float remaining(const V2& p, const std::vector<QuibObject>& objects) const;
    const OpenSpaceGrid& grid() const { return grid_; }

private:
    struct Target {
        V2 at;
        std::vector<float> distances;
    };
    OpenSpaceGrid grid_;
    std::vector<Target> coins_;
    std::vector<Target> exits_;
};

}  // namespace levelrun
