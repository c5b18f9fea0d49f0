#pragma once
// What a ".quib" level may hold. The loader refuses a file past these bounds,
// the saver writes none, the editor keeps its edits inside them, and the level
// tools, fuzz targets and benchmarks take them from here.
#include <cmath>
#include <cstdint>

#include "vector2.h"

struct QuibLimits {
    // Largest |x| or |y| of a vertex or object. The shipped levels keep within
    // 140 units of the origin; beyond about 1e19 an edge's length overflows to
    // infinity, and the wall mesh keeps a marker triangle at 100000.
    static constexpr float MAX_COORDINATE = 10000.0f;
    // Most vertices, all polygons together, and most polygons. Preparing a
    // level (tiers, tessellation, walls, the crossing count) grows faster than
    // linearly in both: at these bounds the slowest level levelprep_bench
    // builds (long, leaning teeth) is ready in about a quarter of a second on
    // two cores, where 8,000 vertices took over half a second on a loaded
    // machine (figures in bench/README.md). The shipped levels have at most
    // 528 vertices in 11 polygons.
    static constexpr int MAX_VERTICES = 6000;
    static constexpr int MAX_POLYGONS = 1200;
    // Most places where edges cross one another. The editor saves no level
    // whose edges cross, but a file may hold a few; the tessellator's cost
    // grows with every crossing times the edges it passes, far faster than
    // with vertices (figures in bench/README.md).
    static constexpr int MAX_CROSSINGS = 1000;
    // Most objects: with the others, it bounds the size of a file, which a
    // load reads whole. The shipped levels have at most 20.
    static constexpr int MAX_OBJECTS = 10000;

    // The records of the file: magic, version and seed; a polygon's count,
    // texture and properties; a vertex; an object; the identity trailer.
    static constexpr int64_t HEADER_BYTES = 12;
    static constexpr int64_t POLYGON_BYTES = 12;
    static constexpr int64_t VERTEX_BYTES = 8;
    static constexpr int64_t OBJECT_BYTES = 10;
    static constexpr int64_t TRAILER_BYTES = 16;
    static constexpr int64_t MIN_FILE_BYTES = HEADER_BYTES + 4 + 4 + TRAILER_BYTES;
    // The largest file a level within the bounds makes; a larger one is refused unread.
    static constexpr int64_t MAX_FILE_BYTES = HEADER_BYTES + 4 + MAX_POLYGONS * POLYGON_BYTES +
                                              MAX_VERTICES * VERTEX_BYTES + 4 + MAX_OBJECTS * OBJECT_BYTES +
                                              TRAILER_BYTES;

    // Not a number and infinity are outside too.
    static bool inRange(float v) { return std::fabs(v) <= MAX_COORDINATE; }
    static bool inRange(const Qor::Vector2<float>& p) { return inRange(p.x) && inRange(p.y); }
    // The nearest point inside the bounds (a number that is not one goes to 0).
    static float clamp(float v) {
        if (!(v == v)) return 0;
        return v < -MAX_COORDINATE ? -MAX_COORDINATE : v > MAX_COORDINATE ? MAX_COORDINATE : v;
    }
    static Qor::Vector2<float> clamp(const Qor::Vector2<float>& p) {
        return Qor::Vector2<float>(clamp(p.x), clamp(p.y));
    }
};
