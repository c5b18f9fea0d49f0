/*
 * Marks which cells of a level are open, then measures path lengths through them. The constructor
 * fills open_ once; distancesTo floods outward from a target and returns one distance per cell,
 * and at reads such a list at any point. The list is indexed by this grid's own layout, so it must
 * come from the same grid.
 */
#include "openspacegrid.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <utility>

namespace levelrun {

namespace {

using V2 = OpenSpaceGrid::V2;

// Projects p onto the segment and clamps to its ends: for p (3, 1) and a segment from (0, 0) to
// (2, 0), t is 1.5, cut to 1, and the distance is about 1.41. A segment of zero length leaves t at
// 0 and measures to a.
float segmentDistance(const V2& p, const V2& a, const V2& b) {
    V2 e = b - a;
    float l2 = e.x * e.x + e.y * e.y;
    float t = l2 > 0 ? ((p.x - a.x) * e.x + (p.y - a.y) * e.y) / l2 : 0;
    t = std::max(0.f, std::min(1.f, t));
    return std::hypot(a.x + e.x * t - p.x, a.y + e.y * t - p.y);
}

}  // namespace

OpenSpaceGrid::OpenSpaceGrid(const QuibLevel& level, float cellSize) : size_(cellSize) {
    x0_ = level.minX;
    y0_ = level.minY;
    // The extra cell covers the remainder: 1.1 units at 0.2 a cell make 5 + 1 = 6.
    w_ = (int)((level.maxX - level.minX) / size_) + 1;
    h_ = (int)((level.maxY - level.minY) / size_) + 1;
    open_.assign(static_cast<size_t>(w_) * h_, 0);
    for (int j = 0; j < h_; ++j)
        for (int i = 0; i < w_; ++i) {
            V2 p = centre(i, j);
            int containing = 0;
            for (const QuibPolygon& poly : level.polygons)
                if (poly.pointInside(p)) ++containing;
            if (containing == 0 || containing % 2 == 1) continue;
            float clear = 1e9f;
            // Each vertex is paired with the one before it, and vertex 0 with the last, which
            // closes the outline.
            for (const QuibPolygon& poly : level.polygons)
                for (size_t k = 0; k < poly.vertices.size(); ++k)
                    clear = std::min(
                        clear, segmentDistance(
                                   p, poly.vertices[(k + poly.vertices.size() - 1) % poly.vertices.size()],
                                   poly.vertices[k]));
            open_[index(i, j)] = clear >= 0.19f;
        }
}

// Dijkstra's algorithm started from several cells at once, each at its straight distance to
// target. When no open cell lies near enough to start from, the whole list stays kUnreached.
std::vector<float> OpenSpaceGrid::distancesTo(const V2& target) const {
    std::vector<float> d(open_.size(), kUnreached);
    using Entry = std::pair<float, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    for (int j = 0; j < h_; ++j)
        for (int i = 0; i < w_; ++i) {
            V2 p = centre(i, j);
            float dd = std::hypot(p.x - target.x, p.y - target.y);
            if (open_[index(i, j)] && dd < 0.35f) {
                d[index(i, j)] = dd;
                queue.push({dd, index(i, j)});
            }
        }
    while (!queue.empty()) {
        auto [dist, k] = queue.top();
        queue.pop();
        // A cell is queued again whenever a shorter way is found, so its older, longer entries are
        // dropped here.
        if (dist > d[k]) continue;
        int i = k % w_, j = k / w_;
        for (int dj = -1; dj <= 1; ++dj)
            for (int di = -1; di <= 1; ++di) {
                int ni = i + di, nj = j + dj;
                if ((!di && !dj) || ni < 0 || nj < 0 || ni >= w_ || nj >= h_ || !open_[index(ni, nj)])
                    continue;
                float nd = dist + size_ * ((di && dj) ? 1.4142f : 1.f);
                if (nd < d[index(ni, nj)]) {
                    d[index(ni, nj)] = nd;
                    queue.push({nd, index(ni, nj)});
                }
            }
    }
    return d;
}

float OpenSpaceGrid::at(const std::vector<float>& d, const V2& p) const {
    // floor, unlike a plain cast, puts points just left of or below the grid at -1 instead of 0.
    int i = (int)std::floor((p.x - x0_) / size_), j = (int)std::floor((p.y - y0_) / size_);
    float best = 1e6f;
    for (int dj = -2; dj <= 2; ++dj)
        for (int di = -2; di <= 2; ++di) {
            int ni = i + di, nj = j + dj;
            if (ni < 0 || nj < 0 || ni >= w_ || nj >= h_ || d[index(ni, nj)] >= kUnreached) continue;
            // The detour is counted in straight steps: a cell two across and one up holding 1.0
            // offers 1.0 + 0.2 * 3 = 1.6.
            best = std::min(best, d[index(ni, nj)] + size_ * (std::abs(di) + std::abs(dj)));
        }
    return best;
}

}  // namespace levelrun
