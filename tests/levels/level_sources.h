#pragma once
// The level sources under levels/ as the tests read them, and their winning
// runs (tools/levelrun finds them).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "levelorderer.h"
#include "levelrun.h"
#include "player.h"

namespace levelsrc {

const std::string kLevelRoot = std::string(VW_TEST_DATA_DIR) + "/../../levels";
const std::string kRunsFile = std::string(VW_TEST_DATA_DIR) + "/winning_runs.txt";
const std::vector<std::string> kTiers = {"Tutorials", "Noob", "Medium", "Gosu", "Zesty", "Psycho"};

using levelrun::readText;

// "order.txt" lines exactly as the level browser cuts them: at CR, LF and NUL,
// empty lines dropped, nothing trimmed.
inline std::vector<std::string> orderLines(const std::string& text) { return LevelOrderer::splitLines(text); }

// The level sources of a tier folder, by name without ".txt".
inline std::set<std::string> levelNames(const std::string& tier) {
    return levelrun::levelNames(kLevelRoot, tier);
}

using levelrun::Source;

// Every level source, compiled and loaded back through the real file reader
// so that tiers, winding and the bounding box are what the game sees.
inline const std::vector<Source>& allLevels() {
    static std::vector<Source> all = [] {
        std::vector<std::string> errors;
        std::vector<Source> out = levelrun::loadLevels(kLevelRoot, errors);
        for (const std::string& e : errors) ADD_FAILURE() << e;
        return out;
    }();
    return all;
}

inline const QuibLevel* findLevel(const std::string& tier, const std::string& name) {
    for (const Source& s : allLevels())
        if (s.tier == tier && s.name == name) return &s.level;
    return nullptr;
}

// Open space: inside the outer rock and a hole of it, and in no island (the
// level's own pointInside looks no deeper than the first hole). Rock and holes
// alternate, so a point in open space lies inside an even number of polygons.
inline bool inOpenSpace(const QuibLevel& level, const Qor::Vector2<float>& p) {
    int containing = 0;
    for (const QuibPolygon& poly : level.polygons)
        if (poly.pointInside(p)) ++containing;
    return !level.pointInside(p) && containing > 0 && containing % 2 == 0;
}

using levelrun::playKeys;
using levelrun::playRun;
using levelrun::RunResult;

inline std::map<std::string, std::string> winningRuns() { return levelrun::parseRuns(readText(kRunsFile)); }

}  // namespace levelsrc
