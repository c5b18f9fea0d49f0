#pragma once
// The campaign run: one tier's levels played in order with lives, continues and
// a running total time. The shell owns the one MainGame (the resource list
// points at it), starts, advances, saves and ends runs; this class holds the
// run's numbers and its level sequence and does the bookkeeping.
#include <cstdint>
#include <string>

#include "levelorderer.h"
#include "maingamesave.h"

class Replay;

// Tier names, index = tier; also the tier folders under "lev/".
extern const std::string difficultyNames[6];

class MainGame {
public:
    static constexpr int NUM_TIERS = 6;
    static constexpr int START_LIVES = 2;

    // Inactive, no tier yet.
    MainGame();

    // Ends the run: inactive, no time used, not finished. The level position,
    // continues, lives, tier and sequence stay.
    void disable();
    // A fresh run of the tier; the tier's folder is read again only when the
    // tier changes.
    void setDifficultyLevel(int tier);
    // Level position, continues, time and lives from a saved run, and back.
    void load(const MainGameSave& saved);
    void save(MainGameSave& slot) const;
    // Counts the level just won. After the last level the run is finished, its
    // score goes into the score cache and the position starts over at 0.
    void nextLevel(const Replay& replay);

    // The file name (no folder, no extension) of entry `index` of the
    // sequence; "Complete" for any position outside it.
    std::string getMapName(int index) const;
    // The tier's name; the tier must be 0..5.
    const std::string& getDifficultyName(int tier) const;
    // The first tier whose name equals `name` exactly, else -1.
    static int getDifficultyLevelFromName(const std::string& name);
    // The tier folder's levels in play order: its ".quib" files, nothing else.
    static void readTier(LevelOrderer& order, int tier);

    bool active = false;
    int32_t difficulty = -1;  // the tier levelOrder holds; -1 before the first run
    int32_t levelIndex = 0;
    int32_t timeUsed = 0;  // milliseconds, continues' penalties included
    int32_t continuesUsed = 0;
    bool finished = false;
    int32_t lives = START_LIVES;  // as last stored; the game holds the live count
    LevelOrderer levelOrder;
};

// Writes a CSV table of every tier's levels (tier, index, identity, name,
// picture name) to `fileName`, atomically. False when it could not be written.
bool saveLevelList(const std::string& fileName);
