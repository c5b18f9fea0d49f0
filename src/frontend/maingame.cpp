/*
 * Keeps the numbers of a campaign run and the ordered list of levels it walks through. Choosing a
 * tier fills the list from that tier's folder and resets the counters; each won level then moves
 * the position on, until the end of the list records a score. Loading a saved run copies numbers
 * only, so the tier has to be set first: setting it afterwards would wipe them. The CSV export
 * reads the tiers into lists of its own and leaves a run alone.
 */
#include "maingame.h"

#include <algorithm>
#include <cstdio>

#include "atomicfile.h"
#include "levelhashtable.h"
#include "maingamescore.h"
#include "profilemanager.h"
#include "quiblevel.h"
#include "replay.h"
#include "resourcelist.h"
#include "utils.h"

const std::string difficultyNames[6] = {"Tutorials", "Noob", "Medium", "Gosu", "Zesty", "Psycho"};

MainGame::MainGame() {}

void MainGame::disable() {
    active = false;
    timeUsed = 0;
    finished = false;
}

void MainGame::readTier(LevelOrderer& order, int tier) {
    order.setDirectory("lev/" + difficultyNames[tier]);
    // The folder may also hold replays, sub-folders and other files, which the
    // browser lists; a run plays its ".quib" files only.
    auto notALevel = [](const SelectItem& item) {
        // The flags must match as a whole, so a file that also carries LOCKED is dropped.
        return item.flags != SelectItem::FILE_ITEM || getExtension(removePath(item.path)) != "quib";
    };
    // remove_if keeps the survivors in their order and erase cuts off the leftover tail, so the
    // play order holds.
    order.items.erase(std::remove_if(order.items.begin(), order.items.end(), notALevel), order.items.end());
}

void MainGame::setDifficultyLevel(int tier) {
    if (tier != difficulty) {
        difficulty = tier;
        readTier(levelOrder, tier);
    }
    levelIndex = 0;
    active = true;
    timeUsed = 0;
    continuesUsed = 0;
    finished = false;
    lives = START_LIVES;
}

void MainGame::load(const MainGameSave& saved) {
    levelIndex = saved.levelIndex;
    continuesUsed = saved.continuesUsed;
    timeUsed = saved.timeUsed;
    lives = saved.lives;
}

void MainGame::save(MainGameSave& slot) const {
    slot.levelIndex = levelIndex;
    slot.continuesUsed = continuesUsed;
    slot.timeUsed = timeUsed;
    slot.lives = lives;
}

void MainGame::nextLevel(const Replay& replay) {
    levelIndex += 1;
    timeUsed += replay.time;
    // With three levels, winning the one at position 2 makes it 3, which is past the end; the time
    // is already added, so the score includes the last level.
    if ((size_t)levelIndex < levelOrder.items.size()) return;

    finished = true;
    ResourceList* resources = globalResources();
    MainGameScore score;
    score.difficulty = difficulty;
    score.time = timeUsed;
    score.playerGUID = resources->profileManager.getCurrentProfile().GUID;
    resources->levelHashTable.mainGameScores.insert(score);
    levelIndex = 0;
}

std::string MainGame::getMapName(int index) const {
    // Unsigned, so a negative position is outside the sequence too.
    if ((size_t)(unsigned)index >= levelOrder.items.size()) return "Complete";
    return removeExtension(removePath(levelOrder.items[index].path));
}

const std::string& MainGame::getDifficultyName(int tier) const { return difficultyNames[tier]; }

int MainGame::getDifficultyLevelFromName(const std::string& name) {
    for (int i = 0; i < NUM_TIERS; ++i)
        if (name == difficultyNames[i]) return i;
    return -1;
}

bool saveLevelList(const std::string& fileName) {
    std::string table = "Difficulty,Index,Hash,Name,Screenshot\r\n";
    for (int tier = 0; tier < MainGame::NUM_TIERS; ++tier) {
        LevelOrderer order;
        MainGame::readTier(order, tier);
        for (size_t i = 0; i < order.items.size(); ++i) {
            // An unreadable level keeps its line, with the all-zero identity.
            QuibLevel level;
            level.loadHash(order.items[i].path);
            const std::string hash = level.hash.getString();
            const std::string name = removeExtension(removePath(order.items[i].path));
            char prefix[32];
            // At most one tier digit, ten index digits, two commas and the terminator: 14 bytes of
            // the 32.
            std::snprintf(prefix, sizeof prefix, "%d,%d,", tier, (int)i);
            table += prefix + hash + "," + name + "," + hash + ".png\r\n";
        }
    }
    return Qor::writeFileAtomic(fileName, table);
}
