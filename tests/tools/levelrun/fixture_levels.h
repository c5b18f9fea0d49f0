#pragma once
// Small levels for the tests of the reaction-limited player, as level sources.
#include <gtest/gtest.h>

#include <string>

#include "levelrun.h"

namespace levelruntest {

// A low hall: the beam fired straight up (the ship starts pointing there)
// takes hold of the ceiling, and a swing to the right carries the ship
// through the coin into the exit.
inline const char* const kHall =
    "polygon texture=8 properties=1\n -9 -4\n 6 -4\n 6 6\n -9 6\nend\n"
    "polygon properties=1\n -6 0\n 3 0\n 3 1.5\n -6 1.5\nend\n"
    "object Start -3 0.3\n"
    "object Coin -2.6 0.33\n"
    "object Exit -2.0 0.88\n";

// A cave 10 long and 4 high with a pillar of rock rising from its floor in
// the middle, leaving a gap of the given height under the ceiling.
inline std::string pillarCave(float gap, const std::string& objects) {
    const std::string top = std::to_string(4 - gap);
    return "polygon texture=8 properties=1\n -3 -3\n 13 -3\n 13 7\n -3 7\nend\n"
           "polygon properties=1\n 0 0\n 10 0\n 10 4\n 0 4\nend\n"
           "polygon texture=8 properties=1\n 4.5 0\n 5.5 0\n 5.5 " +
           top + "\n 4.5 " + top + "\nend\n" + objects;
}

inline QuibLevel load(const std::string& text) {
    QuibLevel level;
    std::string error;
    EXPECT_TRUE(levelrun::loadLevelText(text, level, error)) << error;
    return level;
}

}  // namespace levelruntest
