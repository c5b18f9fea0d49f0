#include "lookaheadplanner.h"

#include "levelrun.h"

namespace levelrun {

namespace {

using namespace keybits;

uint8_t tapFire(uint8_t keys) { return static_cast<uint8_t>(keys | F); }
uint8_t letGoOfFire(uint8_t keys) { return static_cast<uint8_t>(keys & ~F); }

// The keys a plan holds: turning or swinging, thrust or reeling, and both;
// fire is tapped alone or while turning (or swinging).
PlanKeys<uint8_t> planKeys() {
    return {{0, L, R, U, D, U | L, U | R, D | L, D | R}, {0, L, R}, tapFire, letGoOfFire};
}

}  // namespace

LookaheadPlanner::LookaheadPlanner(const Waypoints& waypoints, unsigned seed, PlannerSettings settings)
    : waypoints_(waypoints),
      seed_(seed),
      perception_(seed, settings.perception),
      choice_(planKeys(), settings.looks, settings.randomPlans, seed ^ 0x5eed5eedu) {}

float LookaheadPlanner::simulate(LiveRun& copy, const KeySchedule& schedule, int now,
                                 const Plan& plan) const {
    // The keys decided before come in at their expected times, a reaction
    // time on the plan's first keys, and each of its keys lasts one look.
    const int first = now + KeySchedule::kReactionTicks;
    const int ticks = KeySchedule::kReactionTicks + static_cast<int>(plan.size()) * kObserveTicks;
    return playPlan(copy, waypoints_, seed_, now, ticks, [&](int i) {
        const int tick = now + i;
        return tick < first ? schedule.expectedAt(tick) : plan[(tick - first) / kObserveTicks];
    });
}

uint8_t LookaheadPlanner::decide(const LiveRun& run, const KeySchedule& schedule, int now) {
    const SeenShip seen = perception_.look(run.ship(), now);
    const auto seeAsThePlayer = [&](LiveRun& copy) { copy.takeSeenShip(seen); };
    const auto play = [&](LiveRun& copy, const Plan& plan) { return simulate(copy, schedule, now, plan); };
    return choice_.choose(run, seeAsThePlayer, play).front();
}

}  // namespace levelrun
