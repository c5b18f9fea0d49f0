#pragma once
// Which address a pool's free thread serves next, from the addresses with
// jobs queued, in their turn order: the one running the fewest jobs, then
// the one that has used the least of the threads' time (by the pool's
// measure: lately, or beyond its share), then the earliest in turn. An
// address at its bound of jobs running waits. The last free threads may be
// kept for the addresses that have used less than a quantum by it: a few dozen hosts whose every job lasts seconds (a long
// replay's verification) would otherwise take every thread, and a player's
// job of a few milliseconds would wait for one of theirs to end.
#include <cstddef>
#include <functional>

struct TurnCandidate {
    size_t running = 0;    // its jobs running now
    long long quanta = 0;  // the threads' time it used (the pool's measure), in whole quanta
    // Among as many quanta, finer: what it owes of its share in
    // milliseconds, less than none for what it was owed while it waited.
    long long owedMs = 0;
};

struct TurnRules {
    size_t runningPerAddress = 1;
    size_t freeThreads = 1;   // counting the one that asks
    size_t keptForLight = 0;  // free threads only an address with no quantum may take
    // No address owes less: one that owes this, holding nothing, has no one
    // before it.
    long long leastOwedMs = 0;
};

// The index in turn order of the address that goes next, or `count` when
// none may. `candidate(i)` describes the i-th in turn; it is asked no further
// than the first address that holds nothing, owes the least there is, and may go.
size_t chooseTurn(size_t count, const std::function<TurnCandidate(size_t)>& candidate, const TurnRules& rules);
