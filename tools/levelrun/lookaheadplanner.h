#pragma once
// How the reaction-limited player decides: on every look it tries a small set
// of key plans on a copy of the game as it stands (the real run's state, its
// random generator included, is left untouched), with the keys it already
// decided coming in at their expected times, and holds the first keys of the
// plan that ends best. The copy's ship is put where the player sees it
// (Perception): a place and heading read to a few pixels, a motion judged
// from the looks before, so its plans go wrong where a level leaves little
// margin. A plan holds one set of keys per look for a couple of seconds; a
// fire press lasts one look. It ends best when it wins, else when it gets
// furthest towards the coins left and then the exit (Waypoints), losing the
// least health, and worst when the ship dies. The best plan, one look on, is
// tried again on the next look, so the plan is refined from look to look as a
// person's intent is.
#include <cstdint>
#include <vector>

#include "perception.h"
#include "planchoice.h"
#include "reactionplayer.h"
#include "waypoints.h"

namespace levelrun {

struct PlannerSettings {
    int looks = 12;       // looks a plan covers (12 x 150 ms = 1.8 s)
    int randomPlans = 4;  // plans drawn at random beside the fixed ones
    PerceptionSettings perception;
};

class LookaheadPlanner : public Decider {
public:
    using Plan = std::vector<uint8_t>;  // the keys held from each look on

    // seed draws the random plans and the errors of what is seen, and reseeds
    // the game's generator for the copy, so a copy never draws the real run's
    // coming random values.
    LookaheadPlanner(const Waypoints& waypoints, unsigned seed, PlannerSettings settings = PlannerSettings());

    uint8_t decide(const LiveRun& run, const KeySchedule& schedule, int now) override;

    // The value of playing plan from tick now on the given copy (which it
    // steps): higher is better.
    float simulate(LiveRun& copy, const KeySchedule& schedule, int now, const Plan& plan) const;

private:
    const Waypoints& waypoints_;
    unsigned seed_;
    Perception perception_;
    PlanChoice<Plan> choice_;
};

}  // namespace levelrun
