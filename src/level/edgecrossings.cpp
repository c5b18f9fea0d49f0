#include "edgecrossings.h"

#include <algorithm>

#include "orientation.h"

namespace {

using V2 = Qor::Vector2<float>;

struct Edge {
    const V2* a;
    const V2* b;
    float minX, maxX, minY, maxY;
    OrientedLine line;
};

// Whether p and q lie strictly on both sides of the line.
inline bool straddle(const OrientedLine& line, const V2& p, const V2& q) {
    const int sp = line.side(p);
    return sp != 0 && line.side(q) == -sp;
}

// Calls visit(e, f) for every crossing pair until it answers false. Sorts the
// edges by their boxes' left side and compares each only with those whose
// boxes overlap it.
template <class Visit>
void forEachCrossing(const std::vector<QuibPolygon>& polygons, Visit visit) {
    std::vector<Edge> edges;
    for (const auto& p : polygons) {
        const size_t n = p.vertices.size();
        for (size_t i = 0; i < n; ++i) {
            const V2* a = &p.vertices[i == 0 ? n - 1 : i - 1];
            const V2* b = &p.vertices[i];
            if (a == b) continue;
            edges.push_back({a, b, std::min(a->x, b->x), std::max(a->x, b->x), std::min(a->y, b->y),
                             std::max(a->y, b->y), OrientedLine(*a, *b)});
        }
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.minX < r.minX; });
    for (size_t i = 0; i < edges.size(); ++i) {
        const Edge& e = edges[i];
        for (size_t j = i + 1; j < edges.size() && edges[j].minX <= e.maxX; ++j) {
            const Edge& f = edges[j];
            if (f.minY > e.maxY || f.maxY < e.minY) continue;
            if (e.a == f.a || e.a == f.b || e.b == f.a || e.b == f.b) continue;
            // Each has its ends strictly on both sides of the other.
            if (!straddle(e.line, *f.a, *f.b) || !straddle(f.line, *e.a, *e.b)) continue;
            if (!visit(e, f)) return;
        }
    }
}

// Where two crossing edges meet, near enough to show.
V2 crossingPoint(const Edge& e, const Edge& f) {
    const double ex = (double)e.b->x - e.a->x, ey = (double)e.b->y - e.a->y;
    const double fx = (double)f.b->x - f.a->x, fy = (double)f.b->y - f.a->y;
    const double t = (((double)f.a->x - e.a->x) * fy - ((double)f.a->y - e.a->y) * fx) / (ex * fy - ey * fx);
    return V2((float)(e.a->x + t * ex), (float)(e.a->y + t * ey));
}

}  // namespace

int64_t EdgeCrossings::count(const std::vector<QuibPolygon>& polygons, int64_t stopAbove) {
    int64_t crossings = 0;
    forEachCrossing(polygons, [&](const Edge&, const Edge&) { return ++crossings <= stopAbove; });
    return crossings;
}

bool EdgeCrossings::findAny(const std::vector<QuibPolygon>& polygons, Qor::Vector2<float>& at) {
    bool found = false;
    forEachCrossing(polygons, [&](const Edge& e, const Edge& f) {
        at = crossingPoint(e, f);
        found = true;
        return false;
    });
    return found;
}
