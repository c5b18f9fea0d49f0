#pragma once
// Figures of a level and its winning run: its size, the run's time and beam
// attachments, and how much slack the run has (tolerance).
#include <string>
#include <vector>

#include "levelrun.h"

namespace levelrun {

struct Measure {
    std::string tier, name;
    int vertices = 0;
    int objects = 0;
    bool wins = false;  // the recorded run wins
    float seconds = 0;  // the run's time as the game scores it
    int attachments = 0;
    float tolerance = 0;  // share of jittered copies that still win
};

constexpr int kToleranceCopies = 50;
constexpr int kMaxShift = 3;

// The run's key bits with every change of keys moved by its own random shift
// of -kMaxShift to +kMaxShift ticks (seeded, so a copy is reproducible), the
// changes kept in their order; the run keeps going with no keys for a second
// after its end.
std::vector<uint8_t> jitteredKeys(const std::vector<uint8_t>& keys, unsigned seed);

// How many of the jittered copies seeded firstSeed, firstSeed + 1, ... win,
// played on the given number of worker processes.
int jitteredWins(const QuibLevel& level, const std::vector<uint8_t>& keys, unsigned firstSeed, int copies,
                 int workers);

// The seeds of the copies that measure a run's tolerance.
constexpr unsigned kToleranceSeed = 1000;

Measure measureLevel(const Source& level, const std::string& steps, int workers = 1);

// The table in Markdown, with each tier's medians and the aims that are met.
std::string measureTable(const std::vector<Measure>& rows);

}  // namespace levelrun
