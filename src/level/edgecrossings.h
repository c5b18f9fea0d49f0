#pragma once
// Finds the places where a level's edges cross one another: where each edge
// passes from one side of the other to the other side, decided exactly, so
// edges of any length crossing at any angle are found. Edges that only touch
// (a corner on an edge, edges along one line) do not cross, and edges that
// share a stored vertex meet there by construction.
#include <cstdint>
#include <vector>

#include "quibpolygon.h"

class EdgeCrossings {
public:
    // The number of crossing pairs of edges, or the first count past
    // stopAbove: the caller only needs to know that it is too many.
    static int64_t count(const std::vector<QuibPolygon>& polygons, int64_t stopAbove);
    // Whether any two edges cross; `at` receives the crossing point of the
    // first pair found (the editor shows it before refusing a save).
    static bool findAny(const std::vector<QuibPolygon>& polygons, Qor::Vector2<float>& at);
};
