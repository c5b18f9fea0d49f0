#pragma once
// Counts the places where a level's edges cross one another. Edges that
// share a stored vertex meet there by construction and do not count, as in
// the editor's check before a save.
#include <cstdint>
#include <vector>

#include "quibpolygon.h"

class EdgeCrossings {
public:
    // The number of crossing pairs of edges, or the first count past
    // stopAbove: the caller only needs to know that it is too many. Sorts the
    // edges by their boxes' left side and compares each only with those whose
    // boxes overlap it.
    static int64_t count(const std::vector<QuibPolygon>& polygons, int64_t stopAbove);
};
