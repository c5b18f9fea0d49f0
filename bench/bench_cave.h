#pragma once
// What the headless game benchmarks share: a sound sink that plays nothing, and
// a cave level in the level compiler's text form.
#include <cmath>
#include <cstdio>
#include <string>

#include "leveltext.h"
#include "objectsoundsink.h"
#include "quiblevel.h"

namespace bench {

using Silent = SilentSoundSink;

// A rock slab with a bumpy round cave of `n` vertices cut into it: its radius is
// `radius` give or take `bump`, in `lobes` waves around; the ship starts at (0, startY).
inline std::string caveText(int n, double radius, double bump, int lobes, int startY) {
    std::string t = "polygon texture=0 properties=1\n -20 -20\n 20 -20\n 20 20\n -20 20\nend\n";
    t += "polygon texture=0 properties=1\n";
    const double pi = 3.14159265358979;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * pi * i / n;
        const double r = radius + bump * std::sin(lobes * a);
        t += " " + std::to_string(r * std::cos(a)) + " " + std::to_string(r * std::sin(a)) + "\n";
    }
    return t + "end\nobject \"Start\" 0 " + std::to_string(startY) + "\n";
}

// Builds `level` from caveText(...) and readies it as a load does (tiers,
// winding, bounds); false, with a message, when the text does not parse.
inline bool loadCave(QuibLevel& level, int n, double radius, double bump, int lobes, int startY) {
    std::string error;
    if (!parseLevelText(caveText(n, radius, bump, lobes, startY), level, error)) {
        std::fprintf(stderr, "cave level: %s\n", error.c_str());
        return false;
    }
    level.calculatePolygonTiers();
    level.fixWindingOrder();
    level.computeBoundingBox();
    return true;
}

}  // namespace bench
