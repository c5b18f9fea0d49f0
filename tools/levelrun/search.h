#pragma once
// A beam search for a winning run of a level. Every candidate is played from
// the start again, scored by the coins it left and its distance along the cave
// (a grid flood fill around the rock) to the nearest coin, or to the exit once
// the coins are taken; the best few, one per place and beam state, go on.
// Beside it the step planner (stepplanner.h) plays the level a few times with
// seeds of its own. Of the winning runs met, the one that most often still wins
// with its key changes moved a few ticks (as a player's timing moves them) is
// kept, and of those as jitter-proof the one that grabs least; then its steps
// are merged into held keys wherever that costs no such wins: the recorded run
// is one a player could repeat.
#include <string>

#include "quiblevel.h"

namespace levelrun {

struct SearchLimits {
    int width = 40;   // candidates kept per step
    int depth = 220;  // the longest run, in steps
    int workers = 1;  // processes that play candidates side by side
};

// The winning steps, or an empty string when none was found within the limits.
// The search also starts from the prefixes of an earlier run (may be empty),
// and keeps that run when it still wins and nothing more jitter-proof, or as
// jitter-proof with fewer grabs, is found.
std::string findWinningRun(const QuibLevel& level, const SearchLimits& limits, const std::string& earlier);

}  // namespace levelrun
