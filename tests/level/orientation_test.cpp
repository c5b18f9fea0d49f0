// The exact side-of-line test behind the crossing count.
#include "orientation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

using V2 = Qor::Vector2<float>;

TEST(Orientation, SidesOfALine) {
    const float up = std::nextafter(24.0f, 25.0f), down = std::nextafter(24.0f, 23.0f);
    const struct {
        const char* what;
        V2 a, b, c;
        int side;
    } cases[] = {
        {"left", {0, 0}, {1, 0}, {0, 1}, 1},
        {"right", {0, 0}, {1, 0}, {0, -1}, -1},
        {"on the line", {0.5f, 0.5f}, {12, 12}, {24, 24}, 0},
        {"one step above the line", {0.5f, 0.5f}, {12, 12}, {24, up}, 1},
        {"one step below the line", {0.5f, 0.5f}, {12, 12}, {24, down}, -1},
        {"on a line far out", {9999, -9999}, {9998, -9998}, {-9999, 9999}, 0},
        {"a speck", {0, 0}, {1e-20f, 0}, {0, 1e-20f}, 1},
        {"all on one point", {3, 4}, {3, 4}, {3, 4}, 0},
        // The determinant in plain doubles gets these wrong: subtracting a
        // speck from a coordinate thousands of times larger rounds it away, so
        // a point just off the line reads as on it, and points on one line
        // read as off it.
        {"a speck above a far line", {7162, 0x1.d451p-133f}, {3391, -7696}, {7972.17578125f, 1653.4375f}, 1},
        {"a speck below a far line", {7162, -0x1.78e51p-48f}, {3391, -7696}, {7972.17578125f, 1653.4375f}, -1},
        {"a speck above the line, bigger", {7162, 0x1.414c34p-45f}, {3391, -7696}, {7972.17578125f, 1653.4375f},
         1},
        {"on a steep line from a speck", {0x1.ca91ep-40f, 0x1.57ed68p-38f}, {1046, 3138}, {2490, 7470}, 0},
        {"on a line from a speck, the third behind", {0x1.4fd5p-22f, 0x1.25da6p-22f}, {4720, 4130}, {-1656, -1449},
         0},
    };
    for (const auto& c : cases) EXPECT_EQ(orientation(c.a, c.b, c.c), c.side) << c.what;
}

namespace {

// A float m * 2^e that, times 2^50, is a whole number below 2^61.
float latticeFloat(std::mt19937& rng) {
    const int m = (int)(rng() % (1u << 24)) - (1 << 23);
    const int e = -50 + (int)(rng() % 39);
    return std::ldexp((float)m, e);
}

__int128 scaled(float v) { return (__int128)std::ldexp((double)v, 50); }

int exactSide(const V2& a, const V2& b, const V2& c) {
    const __int128 d = (scaled(b.x) - scaled(a.x)) * (scaled(c.y) - scaled(a.y)) -
                       (scaled(b.y) - scaled(a.y)) * (scaled(c.x) - scaled(a.x));
    return (d > 0) - (d < 0);
}

}  // namespace

// Points of widely different magnitudes, the third nearly on the line of the
// first two: the sign must match integer arithmetic on the same values.
TEST(Orientation, AgreesWithIntegerArithmeticOnNearlyCollinearPoints) {
    std::mt19937 rng(7);
    int onTheLine = 0;
    for (int i = 0; i < 200000; ++i) {
        const V2 a(latticeFloat(rng), latticeFloat(rng)), b(latticeFloat(rng), latticeFloat(rng));
        const float t = (float)(rng() % 1000) / 256.0f;
        V2 c(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
        if (i % 2) c = V2(latticeFloat(rng), latticeFloat(rng));
        // Only a third point on the lattice and within its range has an exact
        // integer image.
        if (std::ldexp((double)c.x, 50) != std::floor(std::ldexp((double)c.x, 50)) ||
            std::ldexp((double)c.y, 50) != std::floor(std::ldexp((double)c.y, 50)) ||
            std::fabs(c.x) >= 0x1p11 || std::fabs(c.y) >= 0x1p11)
            continue;
        const int want = exactSide(a, b, c);
        onTheLine += want == 0;
        ASSERT_EQ(orientation(a, b, c), want)
            << a.x << "," << a.y << " " << b.x << "," << b.y << " " << c.x << "," << c.y;
    }
    EXPECT_GT(onTheLine, 100);
}
