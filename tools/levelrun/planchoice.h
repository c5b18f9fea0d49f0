#pragma once
// How a look-ahead chooses its keys, for the reaction-limited player (a plan
// holds key bits, one set a look) and the step planner (a plan is a run's
// steps): on each turn it tries a small set of plans on a copy of the game as
// it stands, ranks each by what came of it (planvalue.h) and keeps the best,
// which one turn on is tried again first, so a plan is refined from turn to
// turn. The plans: that best one, each hold kept throughout, a fire tap now or
// a little later on a few holds, and a few drawn at random of held keys, each
// starting with a fire tap now and then.
#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "liverun.h"
#include "planvalue.h"
#include "player.h"
#include "qrandom.h"
#include "savedgameglobals.h"
#include "waypoints.h"

namespace levelrun {

// What the plans are made of, as one kind of key.
template <class Key>
struct PlanKeys {
    std::vector<Key> holds;      // what a plan may hold throughout
    std::vector<Key> fireHolds;  // what a fire tap may come with
    Key (*withFire)(Key);        // the key that taps fire too
    Key (*withoutFire)(Key);     // what it holds after the tap
};

// Plays a plan of `ticks` ticks on `copy`, the keys of each from
// keysAt(tick into the plan), and ranks what came of it; each grab of the
// beam costs grabCost of the way. seed and now give the copy's sparks a
// stream of their own.
template <class KeysAt>
float playPlan(LiveRun& copy, const Waypoints& waypoints, unsigned seed, int now, int ticks, KeysAt keysAt,
               float grabCost = 0) {
    Qor::qsrand(seed * 2654435761u + static_cast<unsigned>(now));
    const float health0 = copy.ship().health;
    const int grabs0 = copy.attachments();
    float nearest = 1e9f;
    for (int tick = 0; tick < ticks; ++tick) {
        copy.step(keysAt(tick));
        const int state = copy.ship().playState;
        if (state == Player::WON) return planvalue::won(tick);
        if (state == Player::DEAD) return planvalue::died(tick);
        nearest = std::min(nearest, waypoints.remaining(copy.ship().ship.getPos(0), copy.level().objects));
    }
    const float last = waypoints.remaining(copy.ship().ship.getPos(0), copy.level().objects);
    return planvalue::unfinished(last, nearest, copy.ship().health - health0) -
           grabCost * static_cast<float>(copy.attachments() - grabs0);
}

template <class Plan>
class PlanChoice {
public:
    using Key = typename Plan::value_type;

    // Plans of `length` keys, `randomPlans` of them drawn from `randomSeed`.
    PlanChoice(PlanKeys<Key> keys, int length, int randomPlans, unsigned randomSeed)
        : keys_(std::move(keys)), length_(length), randomPlans_(randomPlans), random_(randomSeed) {}

    // The best plan from the game as `run` stands: each is played on a copy
    // of it, made ready by prepare(copy) and valued by play(copy, plan); of
    // equal values the first tried wins. The real run, and the game's state
    // outside the ship, are left as they were.
    template <class Prepare, class Play>
    const Plan& choose(const LiveRun& run, Prepare prepare, Play play) {
        SavedGameGlobals saved;
        if (!copy_) copy_.reset(new LiveRun(run.level()));
        const std::vector<Plan> plans = candidates();
        size_t best = 0;
        float bestValue = 0;
        for (size_t i = 0; i < plans.size(); ++i) {
            copy_->copyFrom(run);
            prepare(*copy_);
            const float value = play(*copy_, plans[i]);
            if (i == 0 || value > bestValue) {
                best = i;
                bestValue = value;
            }
        }
        best_ = plans[best];
        return best_;
    }

private:
    std::vector<Plan> candidates() {
        const int n = length_;
        std::vector<Plan> plans;
        if (!best_.empty()) {
            // The best plan of the last turn, one turn on, holding its last keys.
            Plan next(best_.begin() + 1, best_.end());
            next.push_back(keys_.withoutFire(best_.back()));
            plans.push_back(next);
        }
        for (Key k : keys_.holds) plans.push_back(Plan(n, k));
        // Fire after a while, turning (or swinging) on the way.
        for (int wait : {0, 2})
            for (Key k : keys_.fireHolds) {
                Plan p(n, k);
                p[std::min(wait, n - 1)] = keys_.withFire(k);
                plans.push_back(p);
            }
        std::uniform_int_distribution<int> hold(0, static_cast<int>(keys_.holds.size()) - 1),
            length(1, std::max(1, n / 2)), coin(0, 2);
        for (int r = 0; r < randomPlans_; ++r) {
            Plan p;
            while ((int)p.size() < n) {
                const size_t start = p.size();
                const Key k = keys_.holds[hold(random_)];
                const int len = length(random_);
                for (int i = 0; i < len && (int)p.size() < n; ++i) p.push_back(k);
                if (coin(random_) == 0) p[start] = keys_.withFire(k);
            }
            plans.push_back(p);
        }
        return plans;
    }

    PlanKeys<Key> keys_;
    int length_;
    int randomPlans_;
    std::mt19937 random_;
    std::unique_ptr<LiveRun> copy_;  // made on the first turn
    Plan best_;
};

}  // namespace levelrun
