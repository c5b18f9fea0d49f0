#include "edgecrossings.h"

#include <algorithm>

#include "segment.h"

namespace {

using V2 = Qor::Vector2<float>;

struct Edge {
    const V2* a;
    const V2* b;
    float minX, maxX, minY, maxY;
    float dx, dy;  // b - a
};

// Which side of e the point p lies on: the sign of the cross product.
float side(const Edge& e, const V2& p) { return e.dx * (p.y - e.a->y) - e.dy * (p.x - e.a->x); }

}  // namespace

int64_t EdgeCrossings::count(const std::vector<QuibPolygon>& polygons, int64_t stopAbove) {
    std::vector<Edge> edges;
    for (const auto& p : polygons) {
        const size_t n = p.vertices.size();
        for (size_t i = 0; i < n; ++i) {
            const V2* a = &p.vertices[i == 0 ? n - 1 : i - 1];
            const V2* b = &p.vertices[i];
            if (a == b) continue;
            edges.push_back({a, b, std::min(a->x, b->x), std::max(a->x, b->x), std::min(a->y, b->y),
                             std::max(a->y, b->y), b->x - a->x, b->y - a->y});
        }
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.minX < r.minX; });
    int64_t crossings = 0;
    for (size_t i = 0; i < edges.size(); ++i) {
        const Edge& e = edges[i];
        const Segment s(*e.a, *e.b);
        for (size_t j = i + 1; j < edges.size() && edges[j].minX <= e.maxX; ++j) {
            const Edge& f = edges[j];
            if (f.minY > e.maxY || f.maxY < e.minY) continue;
            if (e.a == f.a || e.a == f.b || e.b == f.a || e.b == f.b) continue;
            // Both ends of one edge strictly on one side of the other: no
            // crossing, found without the division of the full test.
            const float fa = side(e, *f.a), fb = side(e, *f.b);
            if ((fa > 0 && fb > 0) || (fa < 0 && fb < 0)) continue;
            const float ea = side(f, *e.a), eb = side(f, *e.b);
            if ((ea > 0 && eb > 0) || (ea < 0 && eb < 0)) continue;
            V2 at;
            if (s.find_intersection(Segment(*f.a, *f.b), at) && ++crossings > stopAbove) return crossings;
        }
    }
    return crossings;
}
