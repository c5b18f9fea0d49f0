#pragma once
// What a person reads off the screen on each look at the ship: its place,
// its heading, the beam's bends and length, each with a small random error
// (drawn from the attempt's own seed, never from the game's generator), and
// its velocity and spin judged from the places and headings seen on this look
// and the one before, since motion is not something a person reads directly.
#include <random>

#include "player.h"
#include "seenship.h"

namespace levelrun {

struct PerceptionSettings {
    // One screen pixel in level units at the game's default view: the camera
    // stands 4 units from the level with a 45 degree vertical field of view,
    // so 2 * 4 * tan(22.5 deg) = 3.31 units fill the 768 pixels of the default
    // window: about 0.0043 units (231 pixels to a unit).
    static constexpr float kPixel = 0.0043f;
    // Places and lengths are read to about three pixels.
    float positionError = 3 * kPixel;
    // The heading is read from the hull's outline: three pixels at its rim.
    float angleError = 3 * kPixel / 0.2f;
};

class Perception {
public:
    explicit Perception(unsigned seed, PerceptionSettings settings = PerceptionSettings());

    // The ship as seen on tick now; looks come in tick order. The first look
    // sees no motion.
    SeenShip look(const Player& ship, int now);

private:
    Qor::Vector2<float> blur(const Qor::Vector2<float>& p);

    PerceptionSettings settings_;
    std::mt19937 random_;
    std::normal_distribution<float> unit_{0.0f, 1.0f};
    bool seenBefore_ = false;
    int lastTick_ = 0;
    Qor::Vector2<float> lastPosition_;
    float lastAngle_ = 0;
};

}  // namespace levelrun
