#include "qrandom.h"

#include <cstdint>

namespace Qor {

namespace {
// The classic C library congruential generator: fast, deterministic on every
// platform, and exactly 15 bits per draw.
// One sequence per thread: the game draws on its main thread, and ships stepped
// on other threads (a score server's verifications) neither race it nor move it.
thread_local uint32_t state = 1;
}  // namespace

int qrand() {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state / 65536u) % 32768u);
}

void qsrand(unsigned seed) { state = seed; }

unsigned qrandState() { return state; }

}  // namespace Qor
