#pragma once
// A player with a person's handicaps, to prove that a person can win a level:
// it plays through the real game's ticks (a LiveRun) but sees the game only
// on every kObserveTicks-th tick, and each change of keys it decides on takes
// effect a reaction time later, moved by a few random ticks (KeySchedule).
// What it decides is up to its Decider.
#include <cstdint>
#include <vector>

#include "decider.h"
#include "quiblevel.h"

namespace levelrun {

// 150 ms between two looks at the screen.
constexpr int kObserveTicks = 9;

struct ReactionResult {
    int playState = 0;    // Player::PlayState; PLAYING when the time ran out
    int ticks = 0;        // ticks stepped
    int timedTicks = 0;   // the ship's counted ticks (the score's time)
    int attachments = 0;  // times the beam took hold
};

// Plays the level from its start until it is won or lost or tickLimit ticks
// have passed. seed draws the shifts of the key changes. keysHeld, when
// given, receives the keys of every tick played.
ReactionResult playReactionLimited(const QuibLevel& level, Decider& decider, unsigned seed, int tickLimit,
                                   std::vector<uint8_t>* keysHeld = nullptr);

}  // namespace levelrun
