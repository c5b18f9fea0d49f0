#pragma once
// The game's one pseudo-random generator. Its formulas expect values 0..32767
// (r / 32767 is taken as uniform in [0, 1]), which glibc's rand() does not give.
// Deterministic for a seed, so a stored seed repeats a layout. Each thread has
// its own sequence, starting as if seeded with 1; the game draws on its main thread.

namespace Qor {

constexpr int QRAND_MAX = 32767;

// Next value, 0..QRAND_MAX.
int qrand();
// Restarts the sequence; the generator starts as if seeded with 1.
void qsrand(unsigned seed);
// Where the sequence stands: qsrand(qrandState()) goes on with the same values,
// so a side computation that draws can be undone.
unsigned qrandState();

}  // namespace Qor
