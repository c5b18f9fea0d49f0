#pragma once
// Helpers for the level tests: levels written in the text form, loaded through
// the real file reader so that tiers and winding are computed as in the game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "leveltext.h"
#include "memoryreadfile.h"
#include "quiblevel.h"

namespace leveltest {

using V2 = Qor::Vector2<float>;

// Parses `text`, writes it with a fixed seed and loads the bytes back.
inline QuibLevel loadText(const std::string& text) {
    QuibLevel src;
    std::string error;
    EXPECT_TRUE(parseLevelText(text, src, error)) << error;
    std::vector<char> bytes;
    MD5Hash id;
    src.buildFile(7, bytes, id);
    QuibLevel level;
    Qor::MemoryReadFile f(bytes.data(), (int)bytes.size());
    EXPECT_EQ(level.load(&f), 0);
    return level;
}

// An axis-aligned square polygon as text, listed counter-clockwise or clockwise.
inline std::string square(float cx, float cy, float half, bool ccw = true, int properties = 1,
                          int texture = 0) {
    std::vector<V2> v = {
        {cx - half, cy - half}, {cx + half, cy - half}, {cx + half, cy + half}, {cx - half, cy + half}};
    std::string s =
        "polygon texture=" + std::to_string(texture) + " properties=" + std::to_string(properties) + "\n";
    for (int i = 0; i < 4; ++i) {
        const V2& p = v[ccw ? i : 3 - i];
        s += std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
    }
    return s + "end\n";
}

}  // namespace leveltest
