/*
 * Reads and writes polygon records and answers the geometric questions that nesting and winding
 * rest on. Inside tests count edge crossings along one fixed ray, and a single vertex decides
 * whether one polygon lies in another. The tier computation uses these tests and the bounding box;
 * the winding fix drops duplicate vertices before it sums the turning angles.
 */
#include "quibpolygon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "geomhelpers.h"
#include "readfile.h"
#include "segment.h"
#include "writefile.h"

namespace {

using V2 = Qor::Vector2<float>;

}  // namespace

// Slanted, so that horizontal and vertical edges are not taken as parallel to the ray unless very
// short.
const Qor::Vector2<float> kInsideRayDir = V2(3.14159f, 2.71828f);

bool QuibPolygon::load(Qor::ReadFile* file, int /*version*/) {
    vertices.clear();
    int32_t n = 0;
    if (file->read(&n, 4) != 4) return false;
    // The count comes from the file: check it against what is left before
    // anything is allocated.
    int64_t remaining = (int64_t)file->getSize() - file->tell();
    // 8 bytes per vertex plus 8 for texture and properties: 3 vertices need 32. The 64-bit product
    // cannot overflow.
    if (n < 0 || (int64_t)n * 8 + 8 > remaining) return false;
    vertices.resize(n);
    for (int32_t i = 0; i < n; ++i) {
        float xy[2];
        // A coordinate that is not a number would poison every query and
        // crash the tessellator; such a file is damaged.
        if (file->read(xy, 8) != 8 || !std::isfinite(xy[0]) || !std::isfinite(xy[1])) {
            vertices.clear();
            return false;
        }
        vertices[i] = V2(xy[0], xy[1]);
    }
    // Read into locals, so a failed load leaves the old texture and properties.
    int32_t tex = 0, props = 0;
    if (file->read(&tex, 4) != 4 || file->read(&props, 4) != 4) {
        vertices.clear();
        return false;
    }
    texture = tex;
    properties = props;
    return true;
}

void QuibPolygon::write(Qor::WriteFile* file) const {
    int32_t n = (int32_t)vertices.size();
    file->write(&n, 4);
    for (const auto& v : vertices) {
        float xy[2] = {v.x, v.y};
        file->write(xy, 8);
    }
    int32_t tex = texture, props = properties;
    file->write(&tex, 4);
    file->write(&props, 4);
}

int QuibPolygon::countIntersections(const Qor::Vector2<float>& origin, const Qor::Vector2<float>& dir) const {
    int count = 0;
    size_t n = vertices.size();
    for (size_t i = 0; i < n; ++i) {
        Segment edge(vertices[i == 0 ? n - 1 : i - 1], vertices[i]);
        float t;
        if (edge.line_intersect(origin, dir, t) &&
            edge.point_inside(V2(origin.x + t * dir.x, origin.y + t * dir.y)))
            ++count;
    }
    return count;
}

bool QuibPolygon::pointInside(const Qor::Vector2<float>& p) const {
    // In the unit square, (0.5, 0.5) crosses one edge and is inside; (-1, 0) crosses two and is
    // outside.
    return (countIntersections(p, kInsideRayDir) & 1) != 0;
}

bool QuibPolygon::polyInside(const QuibPolygon& other) const {
    if (other.vertices.empty()) return false;
    return pointInside(other.vertices[0]);
}

float QuibPolygon::closestPoint(const Qor::Vector2<float>& p) const {
    // Compared as a square, so the result never exceeds 10000.
    float best = 1e8f;
    for (const auto& v : vertices) {
        float dx = p.x - v.x, dy = p.y - v.y;
        best = std::min(best, dx * dx + dy * dy);
    }
    return std::sqrt(best);
}

// Sums the signed turn at each vertex: a counter-clockwise square gives four times +90 degrees. A
// ring without any turn answers 1.
int QuibPolygon::getWindingOrder() const {
    size_t n = vertices.size();
    float sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto& v = vertices[i];
        const auto& u = vertices[(i + n - 1) % n];
        const auto& t = vertices[(i + n - 2) % n];
        float e1x = u.x - t.x, e1y = u.y - t.y;
        float e2x = v.x - u.x, e2y = v.y - u.y;
        float lens = std::sqrt(e1x * e1x + e1y * e1y) * std::sqrt(e2x * e2x + e2y * e2y);
        // A zero-length edge has no direction and so no turning angle.
        if (!(lens > 0)) continue;
        float s = (e1x * e2y - e1y * e2x) / lens;
        // Rounding could push the sine past 1, where asin gives NaN.
        s = std::max(-0.99999f, std::min(0.99999f, s));
        float angle = (float)std::asin((double)s);
        // asin stops at 90 degrees; a negative dot product marks a sharper turn, so 45 becomes
        // 135.
        if (e1x * e2x + e1y * e2y < 0) angle = angle > 0 ? Qor::PI - angle : -Qor::PI - angle;
        sum += angle;
    }
    return sum > 0 ? 0 : 1;
}

// After an erase i stays put, so whole runs go: A A B A becomes B A. One vertex is always kept.
void QuibPolygon::removeDuplicateVerts() {
    size_t i = 0;
    while (vertices.size() > 1 && i < vertices.size()) {
        const auto& prev = vertices[i == 0 ? vertices.size() - 1 : i - 1];
        if (vertices[i].x == prev.x && vertices[i].y == prev.y)
            vertices.erase(vertices.begin() + i);
        else
            ++i;
    }
}

// Without vertices the box stays inverted and overlaps nothing in the tier computation.
void QuibPolygon::computeBoundingBox() {
    minX = 1e8f;
    maxX = -1e8f;
    minY = 1e7f;
    maxY = -1e7f;
    for (const auto& v : vertices) {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
    }
}
