// Geometry queries over a loaded level: nesting tiers and winding, inside
// tests, the beam's ray cast and wrap points, ship contacts and the wall mesh.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "contactdata.h"
#include "quiblevel.h"
#include "segment.h"

namespace {

bool boxesOverlap(const QuibPolygon& p, const QuibPolygon& q) {
    // Boxes that only touch on an edge still count as overlapping.
    return !(p.maxX < q.minX || q.maxX < p.minX || p.maxY < q.minY || q.maxY < p.minY);
}

// Calls f(segment) for every edge of p: previous vertex to current, closing edge first.
template <typename F>
void forEachEdge(const QuibPolygon& p, F f) {
    size_t n = p.vertices.size();
    for (size_t i = 0; i < n; ++i) f(Segment(p.vertices[i == 0 ? n - 1 : i - 1], p.vertices[i]));
}

}  // namespace

// A polygon's tier is the pass in which no polygon still without a tier
// contains it: tier 0 for those inside nothing, then one more for each
// layer peeled off. Polygons inside one another (crossing ones) never get a
// tier and stay at -1, with all they contain. Each pair is tested once and
// the layers are peeled by counting containers, so deep nesting costs no
// pass over all pairs per layer.
void QuibLevel::calculatePolygonTiers() {
    const size_t n = polygons.size();
    for (auto& p : polygons) {
        p.tier = -1;
        p.computeBoundingBox();
    }
    // A polygon of one vertex has only an edge of no length, which no ray
    // crosses, so it contains nothing: one row of bits per longer polygon,
    // bit p set when it contains polygon p.
    const size_t words = (n + 63) / 64;
    std::vector<size_t> rowOf(n, SIZE_MAX);
    std::vector<uint64_t> contains;
    std::vector<int> containers(n, 0);
    for (size_t qi = 0; qi < n; ++qi) {
        const QuibPolygon& q = polygons[qi];
        if (q.vertices.size() < 2) continue;
        rowOf[qi] = contains.size();
        contains.resize(contains.size() + words, 0);
        for (size_t pi = 0; pi < n; ++pi) {
            if (pi == qi || !boxesOverlap(polygons[pi], q) || !q.polyInside(polygons[pi])) continue;
            contains[rowOf[qi] + pi / 64] |= uint64_t(1) << (pi % 64);
            ++containers[pi];
        }
    }
    std::vector<size_t> layer, next;
    for (size_t pi = 0; pi < n; ++pi)
        if (containers[pi] == 0) layer.push_back(pi);
    for (int tier = 0; !layer.empty(); ++tier) {
        next.clear();
        for (size_t qi : layer) {
            polygons[qi].tier = tier;
            if (rowOf[qi] == SIZE_MAX) continue;
            for (size_t w = 0; w < words; ++w)
                for (uint64_t bits = contains[rowOf[qi] + w]; bits; bits &= bits - 1) {
                    const size_t pi = w * 64 + (size_t)__builtin_ctzll(bits);
                    if (--containers[pi] == 0) next.push_back(pi);
                }
        }
        layer.swap(next);
    }
}

void QuibLevel::fixWindingOrder() {
    for (auto& p : polygons) {
        p.removeDuplicateVerts();
        // Rock runs counter-clockwise (0), holes and unassigned polygons clockwise (1).
        if (p.getWindingOrder() != (p.tier & 1)) std::reverse(p.vertices.begin(), p.vertices.end());
    }
}

bool QuibLevel::pointInside(const Qor::Vector2<float>& p) const {
    bool inRock = false;
    for (const auto& poly : polygons)
        if (poly.tier == 0 && poly.pointInside(p)) {
            inRock = true;
            break;
        }
    if (!inRock) return false;
    for (const auto& poly : polygons)
        if (poly.tier == 1 && poly.pointInside(p)) return false;
    return true;
}

float QuibLevel::closestIntersection(const Qor::Vector2<float>& origin, const Qor::Vector2<float>& dir,
                                     int& properties) const {
    float best = 1e7f;
    for (const auto& poly : polygons)
        forEachEdge(poly, [&](const Segment& edge) {
            float t;
            if (edge.line_intersect(origin, dir, t) && edge.point_inside(origin + dir * t) && t < best) {
                best = t;
                properties = poly.properties;
            }
        });
    return best;
}

void QuibLevel::findNewAttachPoints(const Qor::Vector2<float>& pivot, const Qor::Vector2<float>& oldDir,
                                    const Qor::Vector2<float>& newDir,
                                    std::vector<Qor::Vector2<float>>& points) const {
    points.clear();
    Segment oldSeg(pivot, pivot + oldDir);
    Segment newSeg(pivot, pivot + newDir);
    QVLine oldLine = oldSeg.line();
    QVLine newLine = newSeg.line();
    for (const auto& poly : polygons)
        for (const auto& v : poly.vertices)
            if (oldLine.classify_point(v) != newLine.classify_point(v) && oldSeg.point_inside(v) &&
                v != pivot)
                points.push_back(v);
}

void QuibLevel::addOdeContacts(ContactSearchInfo* info) const {
    // An edge whose box, grown by the sphere's radius, misses the sphere's
    // centre is farther than the radius and gives no contact; it is passed over
    // without the exact test. The margin lies far above the exact test's
    // rounding, so the contacts found, and their order, stay the same.
    const dReal* centre = dGeomGetPosition(info->geom);
    const float cx = static_cast<float>(centre[0]), cy = static_cast<float>(centre[1]);
    const float reach = static_cast<float>(dGeomSphereGetRadius(info->geom)) + 0.1f;
    for (const auto& poly : polygons)
        forEachEdge(poly, [&](const Segment& edge) {
            if (cx < std::min(edge.a.x, edge.b.x) - reach || cx > std::max(edge.a.x, edge.b.x) + reach ||
                cy < std::min(edge.a.y, edge.b.y) - reach || cy > std::max(edge.a.y, edge.b.y) + reach)
                return;
            edge.addOdeContacts(info);
        });
}

void QuibLevel::fillTriMeshODE(dTriMeshDataID data, const Qor::Vector2<float>& /*a*/,
                               const Qor::Vector2<float>& /*b*/) {
    exportVerts.clear();
    exportIndices.clear();
    for (const auto& poly : polygons)
        forEachEdge(poly, [this](const Segment& edge) {
            int32_t base = (int32_t)exportVerts.size();
            const auto& p = edge.a;
            const auto& c = edge.b;
            exportVerts.emplace_back(c.x, c.y, 0.1f);
            exportVerts.emplace_back(c.x, c.y, -0.2f);
            exportVerts.emplace_back(p.x, p.y, 0.1f);
            exportVerts.emplace_back(p.x, p.y, -0.2f);
            int32_t tris[6] = {base, base + 2, base + 3, base, base + 3, base + 1};
            exportIndices.insert(exportIndices.end(), tris, tris + 6);
        });
    // One far-away triangle keeps the mesh non-empty for a level without polygons.
    int32_t base = (int32_t)exportVerts.size();
    exportVerts.emplace_back(100000.0f, 100000.0f, 10000.0f);
    exportVerts.emplace_back(100000.0f, 100000.0f, 10001.0f);
    exportVerts.emplace_back(100001.0f, 100001.0f, 10000.0f);
    exportIndices.push_back(base);
    exportIndices.push_back(base + 1);
    exportIndices.push_back(base + 2);
    static_assert(sizeof(Qor::Vector3) == 12, "ODE reads the vertices with a 12-byte stride");
    dGeomTriMeshDataBuildSingle(data, exportVerts.data(), 12, (int)exportVerts.size(), exportIndices.data(),
                                (int)exportIndices.size(), 12);
    printf("levelrenderer added stuff exportVerts=%d exportIndices=%d level name=%s\n",
           (int)exportVerts.size(), (int)exportIndices.size(), path.c_str());
}

float QuibLevel::closestPoint(const Qor::Vector2<float>& p) const {
    float best = 1e8f;
    for (const auto& poly : polygons) {
        float d = poly.closestPoint(p);
        if (d < best) best = d;
    }
    return best;
}

float QuibLevel::secondClosestPoint(const Qor::Vector2<float>& p) const {
    // Start values chosen so that one vertex answers 1e8 and none answers 99999.
    float smallest = 1e8f;
    float second = 99999.0f;
    for (const auto& poly : polygons)
        for (const auto& v : poly.vertices) {
            float d = (p - v).length();
            if (d <= smallest) {
                second = smallest;
                smallest = d;
            } else if (d < second) {
                second = d;
            }
        }
    return second;
}
