/*
 * Exercises the undo history, a list of whole-level snapshots with a position that counts the
 * steps back from the newest. changeLevel saves a snapshot after an edit; undo and redo move the
 * position within the list and overwrite the level passed in. Most checks tell the states apart by
 * their object count, and the last one changes a level in place to show that its snapshot is not
 * affected.
 */
#include "undoinfo.h"

#include <gtest/gtest.h>

namespace {
// A level told apart by its object count.
QuibLevel levelWith(int n) {
    QuibLevel l;
    for (int i = 0; i < n; ++i) l.objects.push_back(QuibObject((float)i, 0, 2, 0));
    return l;
}
}  // namespace

TEST(UndoInfoTest, HistoryKeepsTheNewest100) {
    UndoInfo u;
    QuibLevel level = levelWith(0);
    u.changeLevel(level);
    for (int i = 1; i <= 150; ++i) {
        level = levelWith(i);
        u.changeLevel(level);
    }
    EXPECT_EQ(u.levels.size(), 100u);
    EXPECT_EQ(u.position, 0);
    for (int i = 0; i < 200; ++i) u.undo(level);
    EXPECT_EQ(u.position, 99);
    // The 151 saved states hold 0 to 150 objects; the newest 100 of them are 51 to 150.
    EXPECT_EQ(level.objects.size(), 51u);  // the first 50 states are gone
}

TEST(UndoInfoTest, UndoRedoClampAndAlwaysRestore) {
    UndoInfo u;
    QuibLevel level = levelWith(1);
    u.changeLevel(level);
    level = levelWith(7);  // unsnapshotted change
    u.redo(level);
    EXPECT_EQ(level.objects.size(), 1u);
    level = levelWith(7);
    u.undo(level);
    EXPECT_EQ(u.position, 0);
    EXPECT_EQ(level.objects.size(), 1u);
}

TEST(UndoInfoTest, AnEditAfterUndosDropsTheUndoneStates) {
    UndoInfo u;
    QuibLevel level;
    for (int i = 0; i < 5; ++i) {
        level = levelWith(i);
        u.changeLevel(level);
    }
    for (int i = 0; i < 3; ++i) u.undo(level);
    EXPECT_EQ(level.objects.size(), 1u);
    level = levelWith(10);
    u.changeLevel(level);
    EXPECT_EQ(u.position, 0);
    // Three undos went from 4 back to 1; the edit then dropped 2, 3 and 4, leaving 10, 1 and 0.
    EXPECT_EQ(u.levels.size(), 3u);
    u.undo(level);
    EXPECT_EQ(level.objects.size(), 1u);
    u.redo(level);
    EXPECT_EQ(level.objects.size(), 10u);
    u.redo(level);
    EXPECT_EQ(level.objects.size(), 10u);
}

TEST(UndoInfoTest, SnapshotsAreWholeIndependentCopies) {
    UndoInfo u;
    QuibLevel level;
    QuibPolygon p;
    p.vertices = {{0, 0}, {1, 0}, {0, 1}};
    level.polygons.push_back(p);
    u.changeLevel(level);
    level.polygons[0].vertices[1].x = 5;
    level.polygons[0].texture = 4;
    u.changeLevel(level);
    u.undo(level);
    EXPECT_EQ(level.polygons[0].vertices[1].x, 1);
    EXPECT_EQ(level.polygons[0].texture, 0);
}
