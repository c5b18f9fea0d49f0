// The jittered copies of a run: every change of keys moves by at most a few
// ticks, and the run still presses the same keys in the same order, so a copy
// differs from the run in its timing alone. The levels table: each tier's
// summary names the aims it misses. And the runs file after a search.
#include "measure.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "levelrun.h"
#include "playerstate.h"

using levelrun::jitteredKeys;
using levelrun::kMaxShift;

namespace {

struct Change {
    int tick;
    uint8_t keys;
};

std::vector<Change> changes(const std::vector<uint8_t>& keys) {
    std::vector<Change> out;
    uint8_t held = 0;
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] != held) out.push_back({static_cast<int>(i), held = keys[i]});
    return out;
}

}  // namespace

TEST(JitteredCopies, KeepTheKeysInOrderAndMoveEachChangeALittle) {
    const uint8_t F = PlayerState::KEY_BIT_FIRE, R = PlayerState::KEY_BIT_RIGHT, L = PlayerState::KEY_BIT_LEFT;
    // Taps of one tick, held keys, and changes close together.
    std::vector<uint8_t> run(200, 0);
    run[0] = F;
    for (int t = 10; t < 60; ++t) run[t] = R;
    run[61] = F;
    run[62] = L;
    for (int t = 63; t < 120; ++t) run[t] = L | F;
    const std::vector<Change> original = changes(run);
    bool moved = false;
    for (unsigned seed = 0; seed < 50; ++seed) {
        SCOPED_TRACE(seed);
        const std::vector<uint8_t> copy = jitteredKeys(run, seed);
        const std::vector<Change> got = changes(copy);
        ASSERT_EQ(got.size(), original.size()) << "a change was lost or added";
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].keys, original[i].keys);
            // Pushed later only to stay after the change before it.
            const int limit = kMaxShift + static_cast<int>(i);
            EXPECT_LE(std::abs(got[i].tick - original[i].tick), limit);
            if (got[i].tick != original[i].tick) moved = true;
        }
        EXPECT_GE(copy.size(), run.size() + kMaxShift);
        EXPECT_EQ(copy, jitteredKeys(run, seed)) << "a copy is reproducible";
    }
    EXPECT_TRUE(moved);
}

namespace {

levelrun::Measure level(const std::string& tier, const std::string& name, float seconds, int attachments,
                        int wins, float playerSeconds) {
    levelrun::Measure m;
    m.tier = tier;
    m.name = name;
    m.wins = true;
    m.seconds = seconds;
    m.attachments = attachments;
    m.playerRuns = 20;
    m.playerWins = wins;
    m.playerSeconds = playerSeconds;
    return m;
}

const std::vector<std::string> kLadder = {"Tutorials", "Noob", "Medium", "Gosu"};

// The Aims cell of a tier's summary row.
std::string aims(const std::string& table, const std::string& tier) {
    const size_t summary = table.find("| Aims |");
    const size_t row = table.find("| " + tier + " |", summary);
    const size_t end = table.find('\n', row);
    const std::string line = table.substr(row, end - row);
    const size_t last = line.rfind(" | ", line.size() - 3);
    return line.substr(last + 3, line.size() - last - 5);
}

}  // namespace

TEST(LevelsTable, NamesEveryAimThatATierMisses) {
    using levelrun::measureTable;
    const std::vector<levelrun::Measure> good = {
        level("Tutorials", "a", 5, 1, 20, 5), level("Tutorials", "b", 6, 1, 19, 6),
        level("Noob", "c", 20, 2, 16, 20),    level("Noob", "d", 22, 2, 15, 21),
        level("Medium", "e", 30, 4, 11, 30),  level("Medium", "f", 32, 3, 12, 33),
        level("Gosu", "g", 50, 6, 5, 60),     level("Gosu", "h", 52, 7, 4, 61),
    };
    const std::string table = measureTable(good, kLadder);
    for (const char* tier : {"Tutorials", "Noob", "Medium", "Gosu"})
        EXPECT_EQ(aims(table, tier), "met") << tier;
    EXPECT_NE(table.find("| Gosu | h | 0 | 0 | 52.00 | 7 | 0.20 | 61.00 |"), std::string::npos) << table;

    const struct {
        const char* what;
        size_t row;
        levelrun::Measure changed;
        const char* tier;
        const char* missed;
    } cases[] = {
        {"a tutorial below 0.9", 1, level("Tutorials", "b", 6, 1, 17, 6), "Tutorials", "b success below 0.9"},
        {"a Gosu level below 0.2", 7, level("Gosu", "h", 52, 7, 3, 61), "Gosu", "h success below 0.2"},
        {"a recorded run that loses", 2,
         [] {
             levelrun::Measure m = level("Noob", "c", 20, 2, 16, 20);
             m.wins = false;
             return m;
         }(),
         "Noob", "c is not won by its recorded run"},
        {"success not falling", 4, level("Medium", "e", 30, 4, 20, 30), "Medium",
         "median success not below the tier before"},
        {"the player's time not rising", 6, level("Gosu", "g", 50, 6, 5, 1), "Gosu",
         "median player's time not above the tier before"},
        {"the recorded time not rising", 6, level("Gosu", "g", 5, 6, 5, 60), "Gosu",
         "median recorded time not above the tier before"},
        {"attachments not rising", 5, level("Medium", "f", 32, 0, 12, 33), "Medium",
         "median attachments not above the tier before"},
        {"attachments more than doubled", 7, level("Gosu", "h", 52, 30, 4, 61), "Gosu",
         "median attachments more than twice the tier before"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<levelrun::Measure> rows = good;
        rows[c.row] = c.changed;
        const std::string got = aims(measureTable(rows, kLadder), c.tier);
        EXPECT_NE(got.find(c.missed), std::string::npos) << got;
    }
}

// Measuring one tier alone (--level) judges it by its own place in the ladder:
// Noob's least success is 0.7, not the first tier's 0.9, and with the tier
// before it unmeasured there is nothing to compare its medians with.
TEST(LevelsTable, ATierMeasuredAloneKeepsItsOwnAims) {
    const std::vector<levelrun::Measure> noob = {level("Noob", "c", 20, 2, 15, 20), level("Noob", "d", 22, 2, 16, 21)};
    EXPECT_EQ(aims(levelrun::measureTable(noob, kLadder), "Noob"), "met");
    const std::vector<levelrun::Measure> weak = {level("Noob", "c", 20, 2, 13, 20), level("Noob", "d", 22, 2, 16, 21)};
    EXPECT_EQ(aims(levelrun::measureTable(weak, kLadder), "Noob"), "c success below 0.7");
}

// A search that finds nothing (the level changed past what it can cross) must
// not take the level's earlier run out of the runs file.
TEST(RunsFile, AFailedSearchKeepsTheEarlierRun) {
    std::map<std::string, std::string> runs = {{"Psycho/Vortex", "aab"}, {"Gosu/Narrow Way", "ccd"}};
    levelrun::recordSearch(runs, "Psycho/Vortex", "");
    EXPECT_EQ(runs["Psycho/Vortex"], "aab");
    levelrun::recordSearch(runs, "Psycho/Vortex", "eef");
    EXPECT_EQ(runs["Psycho/Vortex"], "eef");
    levelrun::recordSearch(runs, "Tutorials/Simple", "");
    EXPECT_EQ(runs.count("Tutorials/Simple"), 0u);
    EXPECT_EQ(runs["Gosu/Narrow Way"], "ccd");
}
