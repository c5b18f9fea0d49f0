#pragma once
// Shared pieces of the verification tests: the shipped levels compiled from
// their sources with their winning runs, a catalog of levels saved into the
// test's folder, genuine replays recorded as the live game records them, and
// forgeries made by editing a genuine replay and saving it as the game would.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "levelcatalog.h"
#include "levelrun.h"
#include "replayrecorder.h"
#include "replayverifier.h"
#include "temp_dir_test.h"

namespace verifytest {

const std::string kLevelRoot = std::string(VW_TEST_DATA_DIR) + "/../../../levels";
const std::string kRunsFile = std::string(VW_TEST_DATA_DIR) + "/../../levels/winning_runs.txt";

// Every shipped level, compiled from its source as the game loads it.
inline const std::vector<levelrun::Source>& shippedLevels() {
    static const std::vector<levelrun::Source> all = [] {
        std::vector<std::string> errors;
        std::vector<levelrun::Source> out = levelrun::loadLevels(kLevelRoot, errors);
        for (const std::string& e : errors) ADD_FAILURE() << e;
        return out;
    }();
    return all;
}

inline const std::map<std::string, std::string>& winningRuns() {
    static const std::map<std::string, std::string> runs = levelrun::parseRuns(levelrun::readText(kRunsFile));
    return runs;
}

inline QuibLevel shippedLevel(const std::string& id) {
    for (const levelrun::Source& s : shippedLevels())
        if (s.id() == id) return s.level;
    ADD_FAILURE() << "no level " << id;
    return QuibLevel();
}

inline MD5Hash playerId(const std::string& name) {
    MD5Hash h;
    h.setPlainText(name.data(), static_cast<int>(name.size()));
    return h;
}

inline std::vector<uint8_t> bytesOf(const std::vector<char>& file) { return std::vector<uint8_t>(file.begin(), file.end()); }

// The replay saved again after `edit`, as the game saves it: a fresh
// identity, scrambled with the same seed.
inline std::vector<uint8_t> forged(const Replay& genuine, const std::function<void(Replay&)>& edit) {
    Replay r = genuine;
    edit(r);
    return bytesOf(r.buildFile(7));
}

class VerifyTest : public vwtest::TempDirTest {
protected:
    // Saves the level into the test's folder (which gives it its identity)
    // and loads the catalog from there. Returns the level as saved.
    QuibLevel addLevel(QuibLevel level, const std::string& name) {
        EXPECT_EQ(level.save(path(name + ".quib")), QuibLevel::SAVE_OK);
        return level;
    }
    void loadCatalog() { ASSERT_EQ(catalog.load("", tempDir()), LevelCatalog::LOADED) << catalog.problem(); }

    // The shipped level's winning run, recorded on the level as saved here.
    RecordedAttempt recordWin(const QuibLevel& level, const std::string& id) {
        auto run = winningRuns().find(id);
        EXPECT_NE(run, winningRuns().end()) << id;
        RecordedAttempt a = recordAttempt(level, levelrun::runKeys(run == winningRuns().end() ? "" : run->second),
                                          "Ada", playerId("Ada"), 7);
        EXPECT_TRUE(a.won) << id;
        return a;
    }

    LevelCatalog catalog;
};

}  // namespace verifytest
