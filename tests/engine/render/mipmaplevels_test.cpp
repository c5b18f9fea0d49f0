// Mip-map levels halved on the processor: the rounded 2 x 2 average, a side of
// 1 kept, and rows that carry padding read by their stride.
#include "mipmaplevels.h"

#include <gtest/gtest.h>

using Qor::halvedLevel;

TEST(MipMapLevels, HalvingAveragesRoundedAndKeepsASideOfOne) {
    struct Case {
        const char* what;
        int width, height, components;
        size_t stride;
        std::vector<unsigned char> pixels;
        int newWidth, newHeight;
        std::vector<unsigned char> want;
    } cases[] = {
        // (1 + 2 + 3 + 4 + 2) / 4 = 3; (0 + 0 + 0 + 1 + 2) / 4 = 0; (255 * 4 + 2) / 4 = 255.
        {"2x2, one byte", 2, 2, 1, 2, {1, 2, 3, 4}, 1, 1, {3}},
        {"2x2, rounds down below a half", 2, 2, 1, 2, {0, 0, 0, 1}, 1, 1, {0}},
        {"2x2, rounds a half up", 2, 2, 1, 2, {0, 0, 1, 1}, 1, 1, {1}},
        {"2x2, white stays white", 2, 2, 1, 2, {255, 255, 255, 255}, 1, 1, {255}},
        {"4x2 of two bytes, channels apart", 4, 2, 2, 8, {10, 200, 20, 200, 0, 0, 0, 0, 30, 100, 40, 100, 8, 4, 8, 4},
         2, 1, {25, 150, 4, 2}},
        {"1x4, a column of one", 1, 4, 1, 1, {0, 10, 100, 101}, 1, 2, {5, 101}},
        {"4x1, a row of one", 4, 1, 1, 4, {0, 10, 100, 101}, 2, 1, {5, 101}},
        // Three-byte texels, rows padded to 8 bytes: the padding is never read.
        {"2x2 RGB, padded rows", 2, 2, 3, 8, {10, 20, 30, 14, 24, 34, 99, 99, 18, 28, 38, 22, 32, 42, 77, 77}, 1, 1,
         {16, 26, 36}},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        const std::vector<unsigned char> got =
            halvedLevel(c.pixels.data(), c.width, c.height, c.components, c.stride, w, h);
        EXPECT_EQ(w, c.newWidth) << c.what;
        EXPECT_EQ(h, c.newHeight) << c.what;
        EXPECT_EQ(got, c.want) << c.what;
    }
}
