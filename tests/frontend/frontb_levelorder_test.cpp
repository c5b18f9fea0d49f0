// The level order of a folder ("order.txt") and the campaign run built on it:
// line cutting, numbering, what is listed, tier names, the run's counters,
// completing a run, saved runs and the level list table.
#include <gtest/gtest.h>

#include "frontb_fixture.h"
#include "levelhashtable.h"
#include "levelorderer.h"
#include "maingame.h"
#include "profilemanager.h"
#include "replay.h"

using namespace frontb;

namespace {

// Runs the order list, the campaign run and the level list writer against small folder trees made
// on disk for each test. A test puts its files first, then calls setDirectory or
// setDifficultyLevel, because the folder is read during that call and files added later show only
// after another read. LevelOrderer turns a folder into items; MainGame holds such a list for its
// tier and walks it with nextLevel, which feeds the finished run into the shared levelHashTable.
// Whole name lists are compared, so a wrong order, number or extra entry fails alike.
class LevelOrderTest : public MenuTest {
protected:
    static std::vector<std::string> names(const LevelOrderer& o) {
        std::vector<std::string> n;
        for (auto& i : o.items) n.push_back(i.name);
        return n;
    }
    // The assertion leaves only this helper: a failure is recorded, but the calling test runs on.
    void folder(const std::string& dir) { ASSERT_TRUE(createDirectories(path(dir))); }
};

}  // namespace

TEST_F(LevelOrderTest, OrderFileLinesComeFirstThenFoldersThenFiles) {
    for (const char* f : {"lev/Noob/A.quib", "lev/Noob/B.quib", "lev/Noob/C.quib"}) put(f);
    folder("lev/Noob/X");
    // The blank line between the two names takes no number, so A.quib becomes 2 and not 3.
    put("lev/Noob/order.txt", std::string("B.quib\r\n\r\nA.quib"));
    LevelOrderer o;
    o.setDirectory("lev/Noob");
    ASSERT_EQ(4u, o.items.size());
    EXPECT_EQ((std::vector<std::string>{"(01) B", "(02) A", "X", "C"}), names(o));
    // 99999 is the order of an entry that order.txt does not name, which puts it behind the
    // numbered ones; flag 1 marks a folder.
    const int orders[] = {1, 2, 99999, 99999};
    const int flags[] = {0, 0, 1, 0};
    const char* paths[] = {"lev/Noob/B.quib", "lev/Noob/A.quib", "lev/Noob/X", "lev/Noob/C.quib"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(orders[i], o.items[i].order) << i;
        EXPECT_EQ(flags[i], o.items[i].flags) << i;
        EXPECT_EQ(paths[i], o.items[i].path) << i;
    }
    // A trailing "/" gives the same list, with the same paths.
    LevelOrderer slash;
    slash.setDirectory("lev/Noob/");
    EXPECT_EQ(names(o), names(slash));
    EXPECT_EQ("lev/Noob/B.quib", slash.items[0].path);
}

TEST_F(LevelOrderTest, LinesMatchExactlyAndNumbersHaveNoGaps) {
    for (const char* f : {"lev/T/A.quib", "lev/T/B.quib", "lev/T/C.quib"}) put(f);
    folder("lev/T/Bonus");
    // Leading blank and wrong case match nothing but take an index; the first
    // of two equal lines counts; a zero byte ends a line too.
    const char order[] = " A.quib\na.quib\nBonus\nC.quib\nBonus\0B.quib";
    // The length is passed because the text holds a zero byte: built from the bare pointer, the
    // string would end there and lose B.quib. The 1 taken off is the literal's own terminating
    // zero.
    put("lev/T/order.txt", std::string(order, sizeof order - 1));
    LevelOrderer o;
    o.setDirectory("lev/T");
    EXPECT_EQ((std::vector<std::string>{"Bonus", "(02) C", "(03) B", "A"}), names(o));
    EXPECT_EQ(1, o.items[0].order);  // the folder is numbered, its name shows no number
    EXPECT_EQ(99999, o.items[3].order);
}

TEST_F(LevelOrderTest, OnlyLevelsReplaysAndBareNamesAreListed) {
    for (const char* f : {"lev/T/Run.rep", "lev/T/notes", "lev/T/notes.txt", "lev/T/.hidden.quib",
                          "lev/T/Level.QUIB", "lev/T/Z.quib"})
        put(f);
    folder("lev/T/dotted.folder");
    folder("lev/T/Sub");
    LevelOrderer o;
    o.setDirectory("lev/T");
    // The extension test is case-sensitive, which drops Level.QUIB, and a folder with a dot in its
    // name is dropped too. Capitals sort before small letters, so Z precedes notes.
    EXPECT_EQ((std::vector<std::string>{"Sub", "Run", "Z", "notes"}), names(o));
}

TEST_F(LevelOrderTest, MissingFolderAndRepeatedCalls) {
    LevelOrderer o;
    o.setDirectory("lev/Nowhere");
    EXPECT_TRUE(o.items.empty());
    put("lev/One/A.quib");
    put("lev/Two/B.quib");
    o.setDirectory("lev/One");
    o.setDirectory("lev/Two");
    // The second call replaces the list; if it appended, A would still be here.
    EXPECT_EQ((std::vector<std::string>{"B"}), names(o));
}

TEST_F(LevelOrderTest, SplitLines) {
    // Either character ends a line and empty pieces are dropped, so mixed line endings leave no
    // blank entries. Spaces and tabs stay part of the line.
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), LevelOrderer::splitLines("a\r\nb\n\n\rc"));
    EXPECT_EQ((std::vector<std::string>{" x\t"}), LevelOrderer::splitLines(" x\t\n"));
    EXPECT_TRUE(LevelOrderer::splitLines("").empty());
}

TEST_F(LevelOrderTest, TierNames) {
    struct Case {
        const char* name;
        int tier;
    } cases[] = {{"Tutorials", 0}, {"Noob", 1}, {"Psycho", 5}, {"noob", -1}, {"Noob ", -1}, {"", -1}};
    for (const Case& c : cases) EXPECT_EQ(c.tier, MainGame::getDifficultyLevelFromName(c.name)) << c.name;
    MainGame g;
    EXPECT_EQ("Gosu", g.getDifficultyName(3));
}

TEST_F(LevelOrderTest, RunStartsFreshAndReadsItsTierOnce) {
    put("lev/Noob/A.quib");
    put("lev/Noob/B.quib");
    MainGame g;
    EXPECT_FALSE(g.active);
    EXPECT_EQ(-1, g.difficulty);
    g.setDifficultyLevel(1);
    EXPECT_TRUE(g.active);
    EXPECT_EQ(2u, g.levelOrder.items.size());
    EXPECT_EQ("A", g.getMapName(0));
    EXPECT_EQ("Complete", g.getMapName(-1));
    // Index 2 is one past the last of the two levels; both ends of the range give the text instead
    // of reading outside the list.
    EXPECT_EQ("Complete", g.getMapName(2));
    // Each counter gets a value unlike its fresh one, so that the checks below prove a reset.
    g.levelIndex = 1;
    g.timeUsed = 5000;
    g.continuesUsed = 2;
    g.lives = 0;
    g.finished = true;
    put("lev/Noob/C.quib");
    g.setDifficultyLevel(1);  // same tier: not read again
    EXPECT_EQ(2u, g.levelOrder.items.size());
    EXPECT_EQ(0, g.levelIndex);
    EXPECT_EQ(0, g.timeUsed);
    EXPECT_EQ(0, g.continuesUsed);
    EXPECT_EQ(2, g.lives);
    EXPECT_FALSE(g.finished);
    // Tier 0 has no folder here, so the list empties. Going back to tier 1 is then a change of
    // tier, which reads the folder again and finds C.
    g.setDifficultyLevel(0);
    EXPECT_TRUE(g.levelOrder.items.empty());
    g.setDifficultyLevel(1);
    EXPECT_EQ(3u, g.levelOrder.items.size());
}

TEST_F(LevelOrderTest, LastLevelFinishesTheRunAndRecordsOneScore) {
    put("lev/Medium/A.quib");
    put("lev/Medium/B.quib");
    ProfileManager& pm = globalResources()->profileManager;
    MainGame g;
    g.setDifficultyLevel(2);
    g.timeUsed = 15000;  // a continue taken
    Replay r;
    r.time = 1000;
    g.nextLevel(r);
    EXPECT_EQ(1, g.levelIndex);
    EXPECT_FALSE(g.finished);
    EXPECT_TRUE(globalResources()->levelHashTable.mainGameScores.empty());
    r.time = 2500;
    // This was the second of two levels: the run finishes, the index returns to 0 and the total is
    // 15000 + 1000 + 2500 = 18500.
    g.nextLevel(r);
    EXPECT_TRUE(g.finished);
    EXPECT_EQ(0, g.levelIndex);
    EXPECT_EQ(18500, g.timeUsed);
    auto& scores = globalResources()->levelHashTable.mainGameScores;
    ASSERT_EQ(1u, scores.size());
    EXPECT_EQ(2, scores.begin()->difficulty);
    EXPECT_EQ(18500, scores.begin()->time);
    EXPECT_EQ(pm.getCurrentProfile().GUID, scores.begin()->playerGUID);
    // The same score again is not added twice.
    g.setDifficultyLevel(2);
    // Player, tier and total repeat the first run exactly. The reference scores still names the
    // live table, so a second entry would be counted.
    g.timeUsed = 15000;
    r.time = 1000;
    g.nextLevel(r);
    r.time = 2500;
    g.nextLevel(r);
    EXPECT_EQ(1u, scores.size());
}

TEST_F(LevelOrderTest, DisableKeepsPositionContinuesAndLives) {
    MainGame g;
    g.active = true;
    g.levelIndex = 3;
    g.continuesUsed = 1;
    g.lives = 1;
    g.timeUsed = 999;
    g.finished = true;
    g.disable();
    EXPECT_FALSE(g.active);
    EXPECT_EQ(3, g.levelIndex);
    EXPECT_EQ(1, g.continuesUsed);
    EXPECT_EQ(1, g.lives);
    EXPECT_EQ(0, g.timeUsed);
    EXPECT_FALSE(g.finished);
}

TEST_F(LevelOrderTest, SavedRunsCopyTheirFourNumbers) {
    MainGameSave saved;
    // A negative index must come through as it is, neither clamped nor rejected.
    saved.levelIndex = -1;
    saved.continuesUsed = 4;
    saved.timeUsed = 123456;
    saved.lives = 1;
    MainGame g;
    g.active = true;
    g.load(saved);
    EXPECT_TRUE(g.active);
    // Saving into a fresh object shows that the numbers passed through the run itself.
    MainGameSave other;
    g.save(other);
    EXPECT_EQ(-1, other.levelIndex);
    EXPECT_EQ(4, other.continuesUsed);
    EXPECT_EQ(123456, other.timeUsed);
    EXPECT_EQ(1, other.lives);
}

TEST_F(LevelOrderTest, LevelListTable) {
    for (const char* f : {"lev/Tutorials/A.quib", "lev/Tutorials/B.quib", "lev/Tutorials/C.quib"}) put(f, "junk");
    // An empty tier folder adds no rows, and tiers without a folder do not make the call fail.
    folder("lev/Noob");
    ASSERT_TRUE(saveLevelList(path("levels.csv")));
    const std::string zero(32, '0');
    EXPECT_EQ("Difficulty,Index,Hash,Name,Screenshot\r\n"
              "0,0," + zero + ",A," + zero + ".png\r\n"
              "0,1," + zero + ",B," + zero + ".png\r\n"
              "0,2," + zero + ",C," + zero + ".png\r\n",
              readFile(path("levels.csv")));
    // The parent folder does not exist and is not created for the caller, so the write is reported
    // as failed.
    EXPECT_FALSE(saveLevelList(path("missing/levels.csv")));
}
