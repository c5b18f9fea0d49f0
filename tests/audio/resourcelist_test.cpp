// The global resource list without a window: its life cycle and the level save's
// registration in the score cache.
#include "resourcelist.h"

#include <gtest/gtest.h>

#include "levelsavehook.h"
#include "quiblevel.h"
#include "temp_dir_test.h"

namespace {

class ResourceListUnitTest : public vwtest::TempDirTest {
protected:
    void TearDown() override {
        freeGlobalResources();
        TempDirTest::TearDown();
    }
    static LevelHashTable& cache() { return globalResources()->levelHashTable; }
};

QuibLevel smallLevel() {
    QuibLevel level;
    QuibPolygon rock;
    rock.vertices = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    level.polygons.push_back(rock);
    level.objects.push_back(QuibObject(2, 2, 4));  // start
    return level;
}

}  // namespace

TEST_F(ResourceListUnitTest, ExistsOnlyBetweenCreateAndFree) {
    EXPECT_EQ(nullptr, globalResources());
    freeGlobalResources();  // before any create: nothing happens
    loadGlobalResources();
    createGlobalResources();
    ASSERT_NE(nullptr, globalResources());
    EXPECT_EQ(nullptr, globalResources()->mainGame);
    EXPECT_TRUE(globalResources()->objectSounds.empty());
    EXPECT_FALSE(globalResources()->basicFont);
    EXPECT_EQ(&globalResources()->profileManager, cache().settings.profiles);
    freeGlobalResources();
    EXPECT_EQ(nullptr, globalResources());
    EXPECT_EQ(nullptr, levelSavedHook());
}

TEST_F(ResourceListUnitTest, EverySavedLevelIsRegisteredUnderItsNewIdentity) {
    createGlobalResources();
    QuibLevel level = smallLevel();
    const std::string file = path("mine.quib");
    ASSERT_EQ(0, level.save(file));
    const MD5Hash first = level.hash;
    ASSERT_EQ(1u, cache().levels.count(first));
    EXPECT_EQ(file, cache().levels[first].fileName);
    EXPECT_FALSE(cache().levels[first].seen);
    EXPECT_TRUE(cache().levels[first].scores.empty());

    // A second save gives a new identity and a second entry; a known identity
    // keeps its scores and only takes the path.
    LevelScore score;
    score.time = 1234;
    ASSERT_EQ(0, level.save(file));
    ASSERT_NE(first, level.hash);
    cache().levels[level.hash].scores.insert(score);
    cache().levels[level.hash].fileName = "elsewhere.quib";
    levelSaved(level.hash, file);
    EXPECT_EQ(2u, cache().levels.size());
    EXPECT_EQ(file, cache().levels[level.hash].fileName);
    EXPECT_EQ(1u, cache().levels[level.hash].scores.size());

    // A save that fails registers nothing.
    const MD5Hash before = level.hash;
    EXPECT_NE(0, level.save(path("no such folder/x.quib")));
    EXPECT_EQ(before, level.hash);
    EXPECT_EQ(2u, cache().levels.size());
}

TEST_F(ResourceListUnitTest, SavesWithoutAListRegisterNothing) {
    QuibLevel level = smallLevel();
    EXPECT_EQ(0, level.save(path("early.quib")));  // before the list exists
    createGlobalResources();
    EXPECT_TRUE(cache().levels.empty());
}
