// The shared scroll of the menus' background: speed, the wrap at the aspect
// ratio, and one value for every screen.
#include <gtest/gtest.h>

#include "menubackground.h"

TEST(MenuBackground, ScrollsAndWrapsAtTheAspectRatio) {
    texture_offset = 0;
    const float a = 1023.0f / 767.0f;
    advanceTextureOffset(1, a);
    EXPECT_FLOAT_EQ(0.02f, texture_offset);
    texture_offset = a - 0.01f;
    advanceTextureOffset(1, a);  // passes a: one aspect ratio comes off
    EXPECT_NEAR(0.01f, texture_offset, 1e-5);
    // A wider window wraps later.
    texture_offset = a - 0.01f;
    advanceTextureOffset(1, 2.0f);
    EXPECT_NEAR(a + 0.01f, texture_offset, 1e-5);
    texture_offset = 0;
}
