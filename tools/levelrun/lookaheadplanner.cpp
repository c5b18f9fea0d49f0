#include "lookaheadplanner.h"

#include <algorithm>

#include "levelrun.h"
#include "planvalue.h"
#include "player.h"
#include "qrandom.h"
#include "savedgameglobals.h"

namespace levelrun {

namespace {

using namespace keybits;

// The keys a plan holds: turning or swinging, thrust or reeling, and both.
const uint8_t kHolds[] = {0, L, R, U, D, U | L, U | R, D | L, D | R};

}  // namespace

LookaheadPlanner::LookaheadPlanner(const Waypoints& waypoints, unsigned seed, PlannerSettings settings)
    : waypoints_(waypoints),
      settings_(settings),
      seed_(seed),
      random_(seed ^ 0x5eed5eedu),
      perception_(seed, settings.perception) {}

std::vector<LookaheadPlanner::Plan> LookaheadPlanner::candidates() {
    const int n = settings_.looks;
    std::vector<Plan> plans;
    if (!best_.empty()) {
        // The best plan of the last look, one look on, holding its last keys.
        Plan next(best_.begin() + 1, best_.end());
        next.push_back(static_cast<uint8_t>(best_.back() & ~F));
        plans.push_back(next);
    }
    for (uint8_t k : kHolds) plans.push_back(Plan(n, k));
    // Fire after a while, turning (or swinging) on the way.
    for (int wait : {0, 2})
        for (uint8_t k : {uint8_t(0), uint8_t(L), uint8_t(R)}) {
            Plan p(n, k);
            p[std::min(wait, n - 1)] |= F;
            plans.push_back(p);
        }
    // Random plans of a few held keys, each starting with a fire press now and then.
    std::uniform_int_distribution<int> hold(0, sizeof kHolds - 1), length(1, std::max(1, n / 2)), coin(0, 2);
    for (int r = 0; r < settings_.randomPlans; ++r) {
        Plan p;
        while ((int)p.size() < n) {
            const size_t start = p.size();
            const uint8_t k = kHolds[hold(random_)];
            const int len = length(random_);
            for (int i = 0; i < len && (int)p.size() < n; ++i) p.push_back(k);
            if (coin(random_) == 0) p[start] |= F;
        }
        plans.push_back(p);
    }
    return plans;
}

float LookaheadPlanner::simulate(LiveRun& copy, const KeySchedule& schedule, int now,
                                 const Plan& plan) const {
    // The copy's sparks draw from a stream of their own.
    Qor::qsrand(seed_ * 2654435761u + static_cast<unsigned>(now));
    const float health0 = copy.ship().health;
    const int first = now + KeySchedule::kReactionTicks;
    const int end = first + static_cast<int>(plan.size()) * kObserveTicks;
    float nearest = 1e9f;
    for (int tick = now; tick < end; ++tick) {
        const uint8_t keys = tick < first ? schedule.expectedAt(tick) : plan[(tick - first) / kObserveTicks];
        copy.step(keys);
        const int state = copy.ship().playState;
        if (state == Player::WON) return planvalue::won(tick - now);
        if (state == Player::DEAD) return planvalue::died(tick - now);
        nearest = std::min(nearest, waypoints_.remaining(copy.ship().ship.getPos(0), copy.level().objects));
    }
    const float last = waypoints_.remaining(copy.ship().ship.getPos(0), copy.level().objects);
    return planvalue::unfinished(last, nearest, copy.ship().health - health0);
}

uint8_t LookaheadPlanner::decide(const LiveRun& run, const KeySchedule& schedule, int now) {
    // Whatever the copy's ticks change outside the ship is put back after.
    SavedGameGlobals saved;
    if (!copy_) copy_.reset(new LiveRun(run.level()));
    const SeenShip seen = perception_.look(run.ship(), now);
    const std::vector<Plan> plans = candidates();
    size_t best = 0;
    float bestValue = 0;
    for (size_t i = 0; i < plans.size(); ++i) {
        copy_->copyFrom(run);
        copy_->takeSeenShip(seen);
        const float value = simulate(*copy_, schedule, now, plans[i]);
        if (i == 0 || value > bestValue) {
            best = i;
            bestValue = value;
        }
    }
    best_ = plans[best];
    return best_.front();
}

}  // namespace levelrun
