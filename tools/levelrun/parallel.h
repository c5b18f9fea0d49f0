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

}  // namespace levelrun
