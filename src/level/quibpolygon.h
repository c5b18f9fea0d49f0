#pragma once
// One closed polygon of a level. The closing edge runs from the last vertex
// back to the first; edges are always taken from the previous vertex to the
// current one, starting with the closing edge.
#include <vector>

#include "vector2.h"

namespace Qor {
class ReadFile;
class WriteFile;
}  // namespace Qor

class QuibPolygon {
public:
    enum { CAN_ATTACH = 1 };  // the beam may attach to this polygon's edges
    enum { TEXTURE_COUNT = 13 };

    int tier = -1;  // nesting depth: even = rock, odd = hole, -1 = not computed
    std::vector<Qor::Vector2<float>> vertices;
    int texture = 0;                               // polygon texture 0..12
    int properties = 1;                            // bit set, see CAN_ATTACH
    float minX = 0, minY = 0, maxX = 0, maxY = 0;  // filled by the tier computation

    // The texture the game draws: a number outside 0..12 (a damaged or
    // hand-made file) draws as the last one.
    int drawnTexture() const { return texture >= 0 && texture < TEXTURE_COUNT ? texture : TEXTURE_COUNT - 1; }
    bool hasProperty(int bits) const { return (properties & bits) != 0; }
    void setProperty(int bits, bool on) {
        if (on)
            properties |= bits;
        else
            properties &= ~bits;
    }

    // The polygon record: vertex count, vertices (x, y), texture, properties.
    // The version changes nothing. Returns false when the record runs past the
    // data; the polygon is then left without vertices.
    bool load(Qor::ReadFile* file, int version);
    void write(Qor::WriteFile* file) const;

    // Number of edges crossed by the ray origin + t*dir, t >= 0.
    int countIntersections(const Qor::Vector2<float>& origin, const Qor::Vector2<float>& dir) const;
    // Whether p lies inside (odd crossing count along the fixed inside ray).
    bool pointInside(const Qor::Vector2<float>& p) const;
    // Whether the first vertex of other lies inside this polygon.
    bool polyInside(const QuibPolygon& other) const;
    // Distance from p to the nearest vertex (10000 without vertices).
    float closestPoint(const Qor::Vector2<float>& p) const;
    // 0 for a counter-clockwise ring (y up), 1 for a clockwise one.
    int getWindingOrder() const;
    // Removes vertices equal to the one before them in the ring.
    void removeDuplicateVerts();
    // Bounding box over the vertices, from the tier computation's start values.
    void computeBoundingBox();
};

// Direction of every inside test's ray; fixed so that results are reproducible.
extern const Qor::Vector2<float> kInsideRayDir;
