#include "search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "levelrun.h"
#include "liverun.h"
#include "measure.h"
#include "parallel.h"
#include "player.h"
#include "stepplanner.h"
#include "waypoints.h"

namespace levelrun {

namespace {

using V2 = Qor::Vector2<float>;

// What the search keeps of a played candidate; plain data, so that a worker
// process can hand it back.
struct Outcome {
    float score = 0;
    int playState = 0;
    int grappleState = 0;
    int coinsLeft = 0;
    float x = 0, y = 0;
};

struct Candidate {
    std::string steps;
    Outcome outcome;
};

// Winners met after the first one are collected for this many more steps, or
// until there are this many of them.
constexpr int kExtraSteps = 6;
constexpr int kMostWinners = 24;
// The jittered copies that rank winners.
constexpr int kRankCopies = 50;
constexpr unsigned kRankSeed = 50000;
// The step planner's runs tried beside the search (seeds apart from the
// level generator's and the reaction-limited player's), each at most three
// minutes long.
constexpr int kPlannedRuns = 24;
constexpr unsigned kPlanSeed = 7000;
constexpr int kMostPlannedSteps = 720;

class Search {
public:
    Search(const QuibLevel& level, int workers) : level_(level), waypoints_(level), workers_(workers) {}

    Outcome evaluate(const std::string& steps) const {
        LiveRun run(level_);
        for (uint8_t keys : runKeys(steps)) run.step(keys);
        const Player& ship = run.ship();
        const V2 at = ship.ship.getPos(0);
        Outcome o{0, ship.playState, ship.grappleState, run.level().countObjects(2), at.x, at.y};
        if (ship.playState == Player::WON)
            o.score = 1e9f;
        else if (ship.playState == Player::DEAD)
            o.score = -1e9f;
        else
            o.score = -waypoints_.remaining(at, run.level().objects) + ship.health * 2;
        return o;
    }

    std::vector<Candidate> evaluateAll(const std::vector<std::string>& steps) const {
        std::vector<Outcome> outcomes(steps.size());
        parallelFor(static_cast<int>(steps.size()), workers_, sizeof(Outcome), outcomes.data(),
                    [&](int i, void* slot) { *static_cast<Outcome*>(slot) = evaluate(steps[i]); });
        std::vector<Candidate> out;
        for (size_t i = 0; i < steps.size(); ++i) out.push_back({steps[i], outcomes[i]});
        return out;
    }

    // Beam search; returns the most jitter-proof winner found, or an empty
    // string. The search starts from the prefixes of an earlier run as well as
    // from nothing, so a run that a small change to the level broke is mended
    // from where it still goes the right way.
    std::string run(int width, int depth, const std::string& earlier) const {
        std::vector<std::string> starts = {""};
        for (size_t n = 5; n < earlier.size(); n += 5) starts.push_back(earlier.substr(0, n));
        if (!earlier.empty()) starts.push_back(earlier);
        std::vector<std::string> winners;
        std::vector<Candidate> next;
        for (Candidate& c : evaluateAll(starts)) {
            if (c.outcome.playState == Player::WON) winners.push_back(c.steps);
            if (c.outcome.playState == Player::PLAYING) next.push_back(std::move(c));
        }
        int stopAt = winners.empty() ? depth : std::min(depth, kExtraSteps);
        std::vector<Candidate> beam = select(next, width);
        for (int level = 0; level < stopAt && !beam.empty() && (int)winners.size() < kMostWinners; ++level) {
            std::vector<std::string> steps;
            for (const Candidate& b : beam)
                for (int k = 0; k < kStepKinds; ++k) steps.push_back(b.steps + char('0' + k));
            next.clear();
            for (Candidate& c : evaluateAll(steps)) {
                if (c.outcome.playState == Player::WON) winners.push_back(c.steps);
                if (c.outcome.playState == Player::PLAYING) next.push_back(std::move(c));
            }
            if (!winners.empty() && stopAt == depth) stopAt = std::min(depth, level + 1 + kExtraSteps);
            beam = select(next, width);
        }
        for (std::string& p : plannedRuns()) winners.push_back(std::move(p));
        if (winners.empty()) return "";
        const std::string best = holdLonger(mostTolerant(winners));
        // A run that still wins is kept unless the new one is more jitter-proof,
        // or as jitter-proof with fewer grabs.
        const bool earlierWins = std::find(winners.begin(), winners.end(), earlier) != winners.end();
        return earlierWins && !better(best, earlier) ? earlier : best;
    }

    // The best candidates, one per place, beam state and coins left.
    static std::vector<Candidate> select(std::vector<Candidate>& all, int width) {
        std::sort(all.begin(), all.end(),
                  [](const Candidate& a, const Candidate& b) { return a.outcome.score > b.outcome.score; });
        std::vector<Candidate> beam;
        std::set<std::string> places;
        for (Candidate& c : all) {
            if ((int)beam.size() >= width) break;
            char key[64];
            snprintf(key, sizeof key, "%d,%d,%d,%d", (int)std::floor(c.outcome.x / 0.4f),
                     (int)std::floor(c.outcome.y / 0.4f), c.outcome.grappleState, c.outcome.coinsLeft);
            if (places.insert(key).second) beam.push_back(std::move(c));
        }
        return beam;
    }

private:
    struct Judged {
        int wins;   // jittered copies of the run that win; -1 when the run itself does not
        int grabs;  // the run's attachments
    };

    // Each run is judged once: the choice of the winner, the merging of held
    // keys and the comparison with the earlier run ask again for the same runs.
    const Judged& judge(const std::string& steps) const {
        auto known = judged_.find(steps);
        if (known != judged_.end()) return known->second;
        const RunResult r = playRun(level_, steps);
        const int wins = r.playState != Player::WON
                             ? -1
                             : jitteredWins(level_, runKeys(steps), kRankSeed, kRankCopies, workers_);
        return judged_[steps] = Judged{wins, r.attachments};
    }
    int rank(const std::string& steps) const { return judge(steps).wins; }

    // More jitter-proof, or as jitter-proof with fewer grabs.
    bool better(const std::string& a, const std::string& b) const {
        const Judged &x = judge(a), &y = judge(b);
        return x.wins > y.wins || (x.wins == y.wins && x.grabs < y.grabs);
    }

    // Runs of the step planner, each with its own seed, that win.
    std::vector<std::string> plannedRuns() const {
        struct Slot {
            char steps[kMostPlannedSteps + 1];
        };
        std::vector<Slot> slots(kPlannedRuns);
        parallelFor(kPlannedRuns, workers_, sizeof(Slot), slots.data(), [&](int i, void* slot) {
            const PlannedRun p = planRun(level_, waypoints_, kPlanSeed + i, kMostPlannedSteps);
            snprintf(static_cast<Slot*>(slot)->steps, sizeof(Slot::steps), "%s", p.won ? p.steps.c_str() : "");
        });
        std::vector<std::string> won;
        for (const Slot& s : slots)
            if (s.steps[0]) won.push_back(s.steps);
        return won;
    }

    static int keyChanges(const std::string& steps) {
        const std::vector<uint8_t> keys = runKeys(steps);
        int changes = 0;
        for (size_t i = 1; i < keys.size(); ++i) changes += keys[i] != keys[i - 1];
        return changes;
    }

    // The winner most of whose copies win; then the one with fewer grabs,
    // then fewer key changes, then the shorter.
    std::string mostTolerant(const std::vector<std::string>& winners) const {
        std::string best = winners.front();
        for (const std::string& w : winners) {
            if (better(best, w)) continue;
            if (better(w, best) || keyChanges(w) < keyChanges(best) ||
                (keyChanges(w) == keyChanges(best) && w.size() < best.size()))
                best = w;
        }
        return best;
    }

    // Each step in turn becomes the held part of the step before it, as long
    // as the run wins as often with no more grabs; a player holds a key rather
    // than tapping it.
    std::string holdLonger(std::string steps) const {
        for (size_t i = 1; i < steps.size(); ++i) {
            std::string merged = steps;
            merged[i] = withoutFire(steps[i - 1]);
            if (merged[i] == steps[i]) continue;
            const Judged &was = judge(steps), &now = judge(merged);
            if (now.wins >= was.wins && now.grabs <= was.grabs) steps = merged;
        }
        return steps;
    }

    const QuibLevel& level_;
    Waypoints waypoints_;
    int workers_;
    mutable std::map<std::string, Judged> judged_;
};

}  // namespace

std::string findWinningRun(const QuibLevel& level, const SearchLimits& limits, const std::string& earlier) {
    return Search(level, limits.workers).run(limits.width, limits.depth, earlier);
}

}  // namespace levelrun
