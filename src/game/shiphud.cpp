// Geometry of the health gauge's bars.
#include "shiphud.h"

namespace shiphud {

bool barQuad(const Qor::Vector2<float>& min, const Qor::Vector2<float>& max, float fraction, float texLow,
             float texHigh, float texOffset, BarQuad& out) {
    // The negated test turns away a NaN fraction as well.
    if (!(fraction > 0)) return false;
    const float height = max.y - min.y;
    // Bar 1 at half health: 0.125 + 0.75 * 0.5 gives row 0.5, so in the 256-unit frame it spans
    // 528 to 624.
    const float top = texLow + (texHigh - texLow) * fraction;
    out.min = Qor::Vector2<float>(min.x, min.y + height * texLow);
    out.max = Qor::Vector2<float>(max.x, min.y + height * top);
    out.uvMin = Qor::Vector2<float>(0, texLow + texOffset);
    out.uvMax = Qor::Vector2<float>(1, top + texOffset);
    return true;
}

}  // namespace shiphud
