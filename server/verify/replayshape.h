#pragma once
// What the game's reader lets through but recording never writes: a replay
// whose key ticks do not stand where the live game stores them cannot be a
// recorded attempt, and is refused before anything is simulated.
#include <string>

#include "replay.h"

// Empty when the loaded replay's attempt length is within the replay limits
// and its key ticks are as recording stores them: the first on tick 0, tick
// numbers rising and within the attempt, a plain key tick only where the
// buttons change, and a full state exactly on every 120th tick. Otherwise
// the first fault found, for the log.
std::string replayShapeProblem(const Replay& replay);

// The bytes the game writes for the loaded replay are exactly `bytes`: the
// identity in the trailer is the digest of what it holds, and nothing the
// reader would pass over (a flag bit, a value it drops) was changed. Builds
// the file again from the replay, which keeps its identity when it holds.
bool writtenAsTheGameWrites(Replay& replay, const char* bytes, size_t size);
