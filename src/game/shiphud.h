#pragma once
// Layout of the ship's health gauge on the virtual screen (767 units high, y
// up) and the geometry of its bars, kept free of graphics calls.
#include "vector2.h"

namespace shiphud {

// The gauge frame, top left.
constexpr float FRAME_LEFT = 15, FRAME_BOTTOM = 496, FRAME_RIGHT = 79, FRAME_TOP = 752;
// Rows of the frame that each bar spans: bar 1 shows health 0..1, bar 2 the
// part above 1 (Mega Health), drawn over it.
constexpr float BAR1_LOW = 0.125f, BAR1_HIGH = 0.875f;
constexpr float BAR2_LOW = 0.099609375f, BAR2_HIGH = 0.900390625f;
constexpr float BAR_ALPHA = 0.8f;
constexpr float EASE_SPEED = 3;        // health units per second
constexpr float SCROLL_SPEED = 0.06f;  // texture heights per second
// The coin counter beside the gauge.
constexpr float COIN_X = 115, COIN_Y = 722;

// The rectangle and texture rows of one bar filled to `fraction`.
struct BarQuad {
    Qor::Vector2<float> min, max;      // on the virtual screen
    Qor::Vector2<float> uvMin, uvMax;  // texture coordinates
};

// The bar fills from row texLow of the frame upwards in proportion to fraction
// and shows the matching texture rows shifted by texOffset. False (out
// untouched) when fraction is 0 or less: nothing to draw.
bool barQuad(const Qor::Vector2<float>& min, const Qor::Vector2<float>& max, float fraction, float texLow,
             float texHigh, float texOffset, BarQuad& out);

}  // namespace shiphud
