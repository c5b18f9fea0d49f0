#include "stepplanner.h"

#include "levelrun.h"
#include "planchoice.h"

namespace levelrun {

namespace {

using Plan = std::string;

constexpr int kPlanSteps = 8;  // 2 s
constexpr int kRandomPlans = 4;

// Path length that one grab is worth.
constexpr float kGrabCost = 0.3f;

// Steps held throughout: nothing, turning or swinging, thrust or reeling, and
// thrust while turning; fire is tapped alone or while turning (or swinging).
PlanKeys<char> planKeys() { return {{'0', '2', '3', '4', '5', '6', '7'}, {'0', '2', '3'}, withFire, withoutFire}; }

// Plays a plan's steps on the copy as a run plays them.
float playSteps(LiveRun& copy, const Waypoints& waypoints, unsigned seed, int now, const Plan& plan) {
    return playPlan(
        copy, waypoints, seed, now, static_cast<int>(plan.size()) * kStepTicks,
        [&](int tick) { return stepKeys(plan[tick / kStepTicks], tick % kStepTicks); }, kGrabCost);
}

}  // namespace

PlannedRun planRun(const QuibLevel& level, const Waypoints& waypoints, unsigned seed, int maxSteps) {
    // The real attempt is stepped from a fresh start with the steps' own keys,
    // as playRun steps them, so its outcome is the run's.
    LiveRun run(level);
    PlanChoice<Plan> choice(planKeys(), kPlanSteps, kRandomPlans, seed);
    const auto play = [&](LiveRun& copy, const Plan& plan) {
        return playSteps(copy, waypoints, seed, run.ticks(), plan);
    };
    PlannedRun planned;
    while (run.playing() && (int)planned.steps.size() < maxSteps) {
        const char step = choice.choose(run, [](LiveRun&) {}, play).front();
        planned.steps += step;
        for (int t = 0; t < kStepTicks; ++t) run.step(stepKeys(step, t));
    }
    planned.won = run.ship().playState == Player::WON;
    return planned;
}

}  // namespace levelrun
