#include "closedloopplayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "liverun.h"
#include "playerstate.h"

namespace levelrun {

namespace {

// The route's ship must move this far between a change and the next one's
// cue for the place to tell the player anything (level units): a ship at
// rest passes no closest point.
constexpr float kMoved = 0.25f;

// Past the route's interval and two reactions, this many more ticks without
// reaching the place: he has lost the route.
constexpr int kLostAfter = 60;

// His reaction, drawn per press.
class Reaction {
public:
    explicit Reaction(const ClosedLoopReaction& r) : gamma_(r.gamma) {
        const double mean = std::max(r.mean, 0.1), sd = std::max(r.sd, 0.01);
        const double s2 = std::log(1 + sd * sd / (mean * mean));
        lognormal_ = std::lognormal_distribution<double>(std::log(mean) - s2 / 2, std::sqrt(s2));
        gammaOf_ = std::gamma_distribution<double>(mean * mean / (sd * sd), sd * sd / mean);
    }
    double operator()(std::mt19937& rng) { return gamma_ ? gammaOf_(rng) : lognormal_(rng); }

private:
    bool gamma_;
    std::lognormal_distribution<double> lognormal_;
    std::gamma_distribution<double> gammaOf_;
};

}  // namespace

ClosedLoopPlayer::ClosedLoopPlayer(const QuibLevel& level, const std::vector<uint8_t>& routeKeys)
    : level_(level) {
    LiveRun run(level);
    for (size_t t = 0; t < routeKeys.size() && run.playing(); ++t) {
        run.step(routeKeys[t]);
        places_.push_back(run.ship().ship.getPos(0));
    }
    ticks_ = static_cast<int>(places_.size());
    uint8_t held = 0;
    for (int t = 0; t < ticks_; ++t)
        if (routeKeys[static_cast<size_t>(t)] != held) {
            held = routeKeys[static_cast<size_t>(t)];
            route_.push_back({t, held});
        }
}

bool ClosedLoopPlayer::cueOf(size_t change, int lead, Qor::Vector2<float>& place) const {
    const int before = change ? route_[change - 1].tick : -1;
    const int cue = route_[change].tick - 1 - lead;
    if (cue <= before + 1 || cue >= ticks_) return false;
    place = places_[static_cast<size_t>(cue)];
    return (place - places_[static_cast<size_t>(std::max(before, 0))]).length() >= kMoved;
}

int ClosedLoopPlayer::placeCued(int lead) const {
    int n = 0;
    Qor::Vector2<float> place;
    for (size_t i = 0; i < route_.size(); ++i) n += cueOf(i, lead, place);
    return n;
}

RunResult ClosedLoopPlayer::play(const ClosedLoopReaction& reaction, unsigned seed,
                                 std::vector<uint8_t>* keysHeld, std::vector<uint8_t>* acted,
                                 const std::vector<uint8_t>* opening) const {
    std::mt19937 rng(seed);
    Reaction react(reaction);
    const int lead = static_cast<int>(std::lround(reaction.mean));
    const uint8_t fire = PlayerState::KEY_BIT_FIRE;
    LiveRun run(level_);
    if (keysHeld) keysHeld->clear();
    if (acted) acted->clear();
    uint8_t held = 0;
    size_t next = 0;
    int lastPress = -1, scheduled = -1;
    bool watching = false;
    Qor::Vector2<float> place;
    float closest = std::numeric_limits<float>::infinity();
    // What he does about the next change, once the last is pressed: a tap's
    // end a hold later, a count from his last press, or a watch for the place.
    auto plan = [&]() {
        if (next >= route_.size()) return;
        const Change& c = route_[next];
        const int interval = next ? c.tick - route_[next - 1].tick : c.tick + 1;
        if (next && c.keys == (route_[next - 1].keys & ~fire)) {
            scheduled = lastPress + interval;
        } else if (!cueOf(next, lead, place)) {
            const int off = static_cast<int>(std::lround(react(rng) - reaction.mean));
            scheduled = std::max(lastPress + 1, lastPress + interval + off);
        } else {
            watching = true;
            closest = std::numeric_limits<float>::infinity();
        }
    };
    const int opened = opening ? static_cast<int>(opening->size()) : 0;
    while (next < route_.size() && route_[next].tick < opened) lastPress = route_[next++].tick;
    plan();
    const int limit = std::max(ticks_, opened) + 600;
    for (int t = 0; t < limit && run.playing(); ++t) {
        if (t < opened) {
            held = (*opening)[static_cast<size_t>(t)];
        } else if (scheduled >= 0 && scheduled <= t) {
            held = route_[next++].keys;
            lastPress = t;
            scheduled = -1;
            plan();
        }
        run.step(held);
        if (keysHeld) keysHeld->push_back(held);
        if (acted) acted->push_back(run.ship().actedKeys);
        if (!watching) continue;
        const float d = (run.ship().ship.getPos(0) - place).length();
        if (closest < ClosedLoopPlayer::kReach && d >= closest) {
            // The ship was closest a tick ago: he presses a reaction after.
            watching = false;
            scheduled = std::max(t + 1, t + static_cast<int>(std::lround(react(rng))));
            continue;
        }
        closest = d;
        const int interval = next ? route_[next].tick - route_[next - 1].tick : route_[next].tick;
        if (t - lastPress > interval + 2 * lead + kLostAfter) break;
    }
    RunResult r;
    r.playState = run.ship().playState;
    r.health = run.ship().health;
    r.grappleState = run.ship().grappleState;
    r.position = run.ship().ship.getPos(0);
    r.timedTicks = run.ship().tickCount;
    r.ticks = run.ticks();
    r.attachments = run.attachments();
    r.coinsLeft = run.level().countObjects(2);
    return r;
}

}  // namespace levelrun
