#pragma once
// The shipped levels that have a winning run (tests/levels/winning_runs.txt),
// compiled from their sources and saved into a folder of their own, so that a
// LevelCatalog loaded from it holds them under the identities their replays
// name. For the benchmarks built with VW_SOURCE_DIR.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "levelrun.h"

// "A,B,C" as its items: the benchmarks' lists of levels.
inline std::vector<std::string> splitList(const char* s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(item);
    return out;
}

struct ShippedLevels {
    std::vector<levelrun::Source> all;
    std::map<std::string, std::string> runs;  // by "Tier/Name"
    std::vector<levelrun::Source*> levels;    // those with a run (and named in `only`), in the order saved
};

// Saves them as folder/levels/<index>.quib; `only` (when not empty) names the
// levels to take. False when one cannot be saved.
inline bool loadShippedLevels(const std::string& folder, ShippedLevels& out,
                              const std::vector<std::string>& only = {}) {
    mkdir((folder + "/levels").c_str(), 0700);
    std::vector<std::string> errors;
    out.all = levelrun::loadLevels(std::string(VW_SOURCE_DIR) + "/levels", errors);
    for (const std::string& e : errors) fprintf(stderr, "%s\n", e.c_str());
    out.runs = levelrun::parseRuns(
        levelrun::readText(std::string(VW_SOURCE_DIR) + "/tests/levels/winning_runs.txt"));
    for (levelrun::Source& s : out.all)
        if (out.runs.count(s.id()) && (only.empty() || std::count(only.begin(), only.end(), s.id()))) {
            if (s.level.save(folder + "/levels/" + std::to_string(out.levels.size()) + ".quib") !=
                QuibLevel::SAVE_OK)
                return false;
            out.levels.push_back(&s);
        }
    return true;
}
