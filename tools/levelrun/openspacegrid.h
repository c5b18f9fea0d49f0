#pragma once
// The level's open space on a grid of small cells: a cell is open when it lies
// inside the cave (an even number of polygons above zero around it) and the
// ship fits there (no rock edge within the ship's radius). Distances through
// open cells (a flood fill around the rock) measure how far a place is from a
// target along the cave rather than through its walls.
#include <vector>

#include "quiblevel.h"
#include "vector2.h"

namespace levelrun {

class OpenSpaceGrid {
public:
    using V2 = Qor::Vector2<float>;
    // Distances of cells the flood fill does not reach.
    static constexpr float kUnreached = 1e9f;

    explicit OpenSpaceGrid(const QuibLevel& level, float cellSize = 0.2f);

    int width() const { return w_; }
    int height() const { return h_; }
    float cellSize() const { return size_; }
    bool open(int i, int j) const { return open_[index(i, j)] != 0; }
    V2 centre(int i, int j) const { return V2(x0_ + (i + 0.5f) * size_, y0_ + (j + 0.5f) * size_); }

    // Path lengths through open cells to the open cells around target, one per cell.
    std::vector<float> distancesTo(const V2& target) const;
    // The distance at p, taken from the nearest cell that has one (within two
    // cells); 1e6 when none does.
    float at(const std::vector<float>& distances, const V2& p) const;

private:
    int index(int i, int j) const { return j * w_ + i; }

    float x0_ = 0, y0_ = 0, size_ = 0.2f;
    int w_ = 0, h_ = 0;
    std::vector<char> open_;
};

}  // namespace levelrun
