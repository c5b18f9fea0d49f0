#include "stepplanner.h"

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "levelrun.h"
#include "liverun.h"
#include "planvalue.h"
#include "player.h"
#include "qrandom.h"
#include "savedgameglobals.h"

namespace levelrun {

namespace {

using Plan = std::string;

// Steps held throughout: nothing, turning or swinging, thrust or reeling, and
// thrust while turning.
const char kHolds[] = "0234567";
constexpr int kPlanSteps = 8;  // 2 s
constexpr int kRandomPlans = 4;

// Path length that one grab is worth.
constexpr float kGrabCost = 0.3f;

class StepPlanner {
public:
    StepPlanner(const Waypoints& waypoints, unsigned seed)
        : waypoints_(waypoints), seed_(seed), random_(seed) {}

    char decide(const LiveRun& run) {
        // Whatever the copy's ticks change outside the ship is put back after.
        SavedGameGlobals saved;
        if (!copy_) copy_.reset(new LiveRun(run.level()));
        const std::vector<Plan> plans = candidates();
        size_t best = 0;
        float bestValue = 0;
        for (size_t i = 0; i < plans.size(); ++i) {
            copy_->copyFrom(run);
            const float value = simulate(plans[i], run.ticks());
            if (i == 0 || value > bestValue) {
                best = i;
                bestValue = value;
            }
        }
        best_ = plans[best];
        return best_[0];
    }

private:
    std::vector<Plan> candidates() {
        std::vector<Plan> plans;
        if (!best_.empty()) {
            // The last step's best plan, one step on; its last step is held,
            // without its fire press.
            plans.push_back(best_.substr(1) + withoutFire(best_.back()));
        }
        for (const char* k = kHolds; *k; ++k) plans.push_back(Plan(kPlanSteps, *k));
        for (int wait : {0, 2})
            for (char k : {'0', '2', '3'}) {
                Plan p(kPlanSteps, k);
                p[wait] = withFire(k);
                plans.push_back(p);
            }
        std::uniform_int_distribution<int> hold(0, sizeof kHolds - 2), length(1, kPlanSteps / 2), coin(0, 2);
        for (int r = 0; r < kRandomPlans; ++r) {
            Plan p;
            while ((int)p.size() < kPlanSteps) {
                const size_t start = p.size();
                const char k = kHolds[hold(random_)];
                for (int i = length(random_); i > 0 && (int)p.size() < kPlanSteps; --i) p.push_back(k);
                if (coin(random_) == 0) p[start] = withFire(k);
            }
            plans.push_back(p);
        }
        return plans;
    }

    float simulate(const Plan& plan, int now) {
        // The copy's sparks draw from a stream of their own.
        Qor::qsrand(seed_ * 2654435761u + static_cast<unsigned>(now));
        const float health0 = copy_->ship().health;
        const int grabs0 = copy_->attachments();
        float nearest = 1e9f;
        int tick = 0;
        for (char step : plan)
            for (int t = 0; t < kStepTicks; ++t, ++tick) {
                copy_->step(stepKeys(step, t));
                const int state = copy_->ship().playState;
                if (state == Player::WON) return planvalue::won(tick);
                if (state == Player::DEAD) return planvalue::died(tick);
                nearest = std::min(
                    nearest, waypoints_.remaining(copy_->ship().ship.getPos(0), copy_->level().objects));
            }
        const float last = waypoints_.remaining(copy_->ship().ship.getPos(0), copy_->level().objects);
        return planvalue::unfinished(last, nearest, copy_->ship().health - health0) -
               kGrabCost * (copy_->attachments() - grabs0);
    }

    std::unique_ptr<LiveRun> copy_;  // made on the first step
    const Waypoints& waypoints_;
    unsigned seed_;
    std::mt19937 random_;
    Plan best_;
};

}  // namespace

PlannedRun planRun(const QuibLevel& level, const Waypoints& waypoints, unsigned seed, int maxSteps) {
    // The real attempt is stepped from a fresh start with the steps' own keys,
    // as playRun steps them, so its outcome is the run's.
    LiveRun run(level);
    StepPlanner planner(waypoints, seed);
    PlannedRun planned;
    while (run.playing() && (int)planned.steps.size() < maxSteps) {
        const char step = planner.decide(run);
        planned.steps += step;
        for (int t = 0; t < kStepTicks; ++t) run.step(stepKeys(step, t));
    }
    planned.won = run.ship().playState == Player::WON;
    return planned;
}

}  // namespace levelrun
