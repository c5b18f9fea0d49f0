#pragma once
// What a reaction-limited player decides with: on each of its looks it sees
// the game as it stands and its own keys decided so far, nothing else.
#include <cstdint>

#include "keyschedule.h"
#include "liverun.h"

namespace levelrun {

class Decider {
public:
    virtual ~Decider() = default;
    // The keys to hold from now on (a reaction time later), decided on tick
    // now from the game as it stands (not to be stepped: a look-ahead steps
    // copies of it) and the keys decided before.
    virtual uint8_t decide(const LiveRun& run, const KeySchedule& schedule, int now) = 0;
};

}  // namespace levelrun
