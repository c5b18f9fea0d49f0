#pragma once
// A player who follows a route by watching his ship rather than a clock: he
// knows where the route's ship was a reaction before each of its changes of
// keys, waits until his own ship comes closest to that place, and presses
// the change a reaction of his own later. His presses follow his ship's
// motion, so his timing drifts with it and owes nothing to the route's ticks
// but what the level's physics makes of them.
//
// Where no place tells him when (the route's ship stood still since its last
// change, or the change comes too soon after the last for a look between),
// he counts: the route's interval from his own last press, give or take his
// reaction's spread.
#include <cstdint>
#include <random>
#include <vector>

#include "levelrun.h"
#include "quiblevel.h"
#include "vector2.h"

namespace levelrun {

// One player's reaction, in ticks from seeing to pressing: a lognormal or a
// gamma of this mean and standard deviation.
struct ClosedLoopReaction {
    double mean = 5;
    double sd = 1.5;
    bool gamma = false;
};

class ClosedLoopPlayer {
public:
    // How far from the route's place his ship may pass and still be seen to
    // reach it (level units); farther, he has lost the route.
    static constexpr float kReach = 1.0f;

    // `routeKeys`: the keys per tick of a winning run on `level`, played once
    // here for the places of its ship. A change that only lets Fire go is
    // the end of a tap, let go a tick after its press as the route does.
    ClosedLoopPlayer(const QuibLevel& level, const std::vector<uint8_t>& routeKeys);

    // One attempt, its randomness from `seed`: how it ended, and when given,
    // the keys he held and those his ship acted on (Player::actedKeys), on
    // every tick played. It ends early, still playing, when his ship leaves
    // the route (a place not reached).
    // With `opening`, its keys are played first as given (another run's
    // start), and he follows the route from the first of its changes after
    // them, from the state they left: a run made of two.
    RunResult play(const ClosedLoopReaction& reaction, unsigned seed,
                   std::vector<uint8_t>* keysHeld = nullptr, std::vector<uint8_t>* acted = nullptr,
                   const std::vector<uint8_t>* opening = nullptr) const;

    // How many of the route's changes he presses on what he sees, of
    // reaction `lead` (the rest he counts).
    int placeCued(int lead) const;

private:
    // The change's cue place, for a player who presses `lead` ticks after his
    // cue; false where he counts instead.
    bool cueOf(size_t change, int lead, Qor::Vector2<float>& place) const;

    struct Change {
        int tick;
        uint8_t keys;
    };
    const QuibLevel& level_;
    std::vector<Change> route_;
    std::vector<Qor::Vector2<float>> places_;  // the route's ship after each tick
    int ticks_ = 0;
};

}  // namespace levelrun
