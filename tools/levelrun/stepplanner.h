#pragma once
// A run made by planning ahead on every step, as a practised player who knows
// the level plays it: on each step it tries a few key plans of two seconds on a
// copy of the game as it stands, seen exactly, and takes the first step of the
// best. Its plans are ranked as the reaction-limited player ranks them (the
// way left to the coins and the exit, health lost, a win the sooner the
// better, death worst), and each grab costs some way too, so the run grabs no
// more often than the level asks; the beam search, ranking by place alone,
// grabs again and again where it waits or wanders. Plans are made of the
// steps of runs, so what it plays is a run.
#include <string>

#include "quiblevel.h"
#include "waypoints.h"

namespace levelrun {

struct PlannedRun {
    std::string steps;
    bool won = false;  // as the steps played again from the start win too
};

// The steps played from the level's start, until the attempt was won or lost
// or maxSteps were played; seed draws the random plans.
PlannedRun planRun(const QuibLevel& level, const Waypoints& waypoints, unsigned seed, int maxSteps);

}  // namespace levelrun
