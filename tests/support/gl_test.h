#pragma once
// Opens a real SDL 1.2 window with an OpenGL context on the test run's X server
// (Xvfb with Mesa's software renderer) for tests labelled "gl".
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>

namespace vwtest {

// Mesa's software driver is unloaded when a test closes its window, taking its
// symbols with it; the few allocations it keeps until exit would then show up as
// anonymous leaks. Keeping it loaded lets the leak checker name (and the
// suppression file skip) them, while our own leaks are still reported. Called
// by the fixtures that open a window, before the first one: a test program
// without a window does not pay for loading the driver.
void pinSoftwareGLDriver();

class GLTest : public ::testing::Test {
protected:
    // Window size; tests can change these in their constructor.
    int width_ = 320;
    int height_ = 240;

    void SetUp() override;
    void TearDown() override;

    // RGBA bytes of the pixel at (x, y), y counted from the bottom as GL does.
    std::vector<uint8_t> pixel(int x, int y) const;
    // Whole back buffer as RGBA rows, bottom row first.
    std::vector<uint8_t> readPixels() const;
};

}  // namespace vwtest
