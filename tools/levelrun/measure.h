#pragma once
// Figures of a level: its size, its recorded winning run's time and beam
// attachments, and how often the reaction-limited player wins it and in what
// time.
#include <map>
#include <string>
#include <vector>

#include "levelrun.h"

namespace levelrun {

struct Measure {
    std::string tier, name;
    int vertices = 0;
    int objects = 0;
    bool wins = false;  // the recorded run wins
    float seconds = 0;  // the recorded run's time as the game scores it
    int attachments = 0;
    int playerRuns = 0;       // the reaction-limited player's attempts
    int playerWins = 0;       // and how many of them won
    float playerSeconds = 0;  // the median time of its wins
    float success() const { return playerRuns ? static_cast<float>(playerWins) / playerRuns : 0; }
};

// Change of keys moved by at most this many ticks in a jittered copy.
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

// The reaction-limited player's attempts at each level: seeds firstSeed,
// firstSeed + 1, ... (apart from the seeds that make the levels). Two sets are
// kept apart: levels are shaped on the shaping set, and the table published in
// levels/README.md is measured on the published set, which is never used while
// shaping, so that the table does not fit the draws the levels were tuned on.
constexpr int kPlayerRuns = 40;
constexpr unsigned kShapingSeed = 1001;
constexpr unsigned kPublishedSeed = 50001;

// The player's time limit: three times the recorded run's time, at least
// 20 s and at most 180 s (180 s when no recorded run wins).
int playerTickLimit(const Measure& recorded);

// The figures of every level (runs: its recorded run by "Tier/Name"), the
// player's attempts of all levels spread over the worker processes. Each
// level done is named on standard error.
std::vector<Measure> measureLevels(const std::vector<Source>& levels,
                                   const std::map<std::string, std::string>& runs, int playerRuns,
                                   unsigned firstSeed, int workers);

// The table in Markdown, with each tier's medians and the aims that are met.
// `ladder` is every tier in order: a tier's aims follow its place in it, and
// its medians are compared with the tier right before it when that was
// measured too (it may not be, when only some levels are).
std::string measureTable(const std::vector<Measure>& rows, const std::vector<std::string>& ladder);

}  // namespace levelrun
