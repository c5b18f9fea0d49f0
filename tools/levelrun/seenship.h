#pragma once
// The ship as a player sees it on one look: where it is and where it points,
// how fast it moves and turns as judged from the looks before, and its beam's
// bends and length, each read with a person's precision.
#include <vector>

#include "vector2.h"

namespace levelrun {

struct SeenShip {
    Qor::Vector2<float> position;
    Qor::Vector2<float> velocity;
    float angle = 0;
    float spin = 0;                               // rad/s
    std::vector<Qor::Vector2<float>> holdPoints;  // the rope's anchor and bends, when attached
    float beamLength = 0;                         // the rope's wanted length, or how far the beam flew
};

}  // namespace levelrun
