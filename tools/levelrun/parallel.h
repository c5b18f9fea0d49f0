#pragma once
// Runs many independent jobs on several worker processes. The game's
// simulation keeps some state in globals, so threads would share it; forked
// workers each get their own copy. Every job writes a fixed-size result into
// a slot of a shared array.
#include <cstddef>
#include <functional>

namespace levelrun {

// Calls job(i, slot) for i in [0, count), slot pointing at results + i * size.
// With workers > 1 the jobs are spread over that many child processes, each
// taking the next job left when it is done with one; when a worker cannot be
// started or dies, the jobs it left undone are run here instead, so every slot
// is always filled.
void parallelFor(int count, int workers, size_t size, void* results, const std::function<void(int, void*)>& job);

// Calls job(i, slot) for i in [0, count), each in a child process of its own,
// one after the other: every job starts from this process's state as it is
// now and whatever it changes is gone when it ends. A job whose child cannot
// be started or dies leaves its slot as it was. The way to try things out on
// a copy of a running game, whose state lies in globals and in the physics.
void forkEach(int count, size_t size, void* results, const std::function<void(int, void*)>& job);

}  // namespace levelrun
