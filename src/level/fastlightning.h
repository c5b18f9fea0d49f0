#pragma once
// A jagged electric bolt drawn as a line strip. Its shape comes from midpoint
// displacement driven by a shared pool of slowly drifting random values, so
// every bolt wriggles smoothly and many bolts cost little.
#include <cstdint>
#include <vector>

#include "vector3.h"

class FastLightning {
public:
    struct RandVar {
        float value;  // always within [-1, 1]
        float speed;  // drift per second divided by 7; magnitude 0.2 to 1
    };

    // The pool shared by every bolt; empty until setNumRandVars.
    static std::vector<RandVar> randVars;
    // Resizes the pool to n entries and gives every entry fresh values.
    static void setNumRandVars(int n);
    // Drifts every value by speed * dt * 7, bouncing between -1 and 1.
    static void updateRandVars(float dt);

    uint32_t cursor = 0;               // position in the pool while the cache is rebuilt
    uint32_t start = 0;                // this bolt's own starting position in the pool
    std::vector<Qor::Vector3> points;  // the bolt in unit space, (0,0,0) to (1,0,0)
    int subdivs = 0;

    // 2^n + 1 points and a new random starting position.
    void setSubdivs(int n);
    // Rebuilds the points from the current pool values. With an empty pool the
    // bolt is the straight line.
    void updateDrawCache();
    // Draws the cached bolt from a to b with the caller's colour, width and state.
    void draw(const Qor::Vector3& a, const Qor::Vector3& b) const;

private:
    void subdivide(size_t i, size_t j);
};
