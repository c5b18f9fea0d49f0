// The level browser's preview and refresh, headless: what the preview box
// shows for each kind of entry, that nothing is changed on disk, the silent
// preview, and removing a deleted entry. Also the panel of a real browser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fronta_fixture.h"
#include "levelselect.h"
#include "leveltext.h"
#include "quiblevel.h"
#include "replay.h"

namespace {

// Builds lists of entries for a LevelSelect, lets it load or describe the selected one, and checks
// the preview state, panel lines, selection and wheel that result. SetUp saves a small level as
// lev/Noob/a.quib and keeps the hash that loading it gives; replays written with that hash and
// entered in the level hash table lead back to the level. Some tests call loadPreviewGame alone,
// through previewOf, while others go through computeAllSelectionData, which also fills the panel.
// A LevelSelect keeps its state from one load to the next, and several tests depend on that.
std::string block(float x0, float y0, float x1, float y1) {
    auto f = [](float v) { return std::to_string(v); };
    return "polygon texture=0 properties=1\n  " + f(x0) + " " + f(y0) + "\n  " + f(x1) + " " + f(y0) +
           "\n  " + f(x1) + " " + f(y1) + "\n  " + f(x0) + " " + f(y1) + "\nend\n";
}

class PreviewTest : public fronta::FrontTest {
protected:
    void SetUp() override {
        FrontTest::SetUp();
        ASSERT_TRUE(createDirectories("lev/Noob"));
        QuibLevel level;
        std::string error;
        // A slab 60 units wide and 0.6 high, from y -1 to -0.4, with the start 0.4 above its upper
        // edge. A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE(parseLevelText(block(-30, -1, 30, -0.4f) + "object \"Start\" 0 0\n", level, error))
            << error;
        ASSERT_EQ(0, level.save("lev/Noob/a.quib"));
        // The hash comes from a second object that has read the saved file, so it is what a load
        // of a.quib yields.
        QuibLevel loaded;
        loaded.load("lev/Noob/a.quib");
        levelHash = loaded.hash;
    }

    // A replay of a.quib (or of an unknown level) with no input.
    void writeReplay(const std::string& file, bool knownLevel) {
        Replay r;
        r.levelHash = levelHash;
        // Flipping every bit of one byte always changes it, so this hash cannot equal that of
        // a.quib.
        if (!knownLevel) r.levelHash.digest[0] ^= 0xff;
        r.playerName = "Ann";
        r.time = 1234;
        ASSERT_TRUE(r.save(file, false));
        // A replay holds only the level's hash; this entry ties the hash to a file. An unknown
        // level gets none.
        if (knownLevel) globalResources()->levelHashTable.levels[levelHash].fileName = "lev/Noob/a.quib";
    }

    static SelectItem entry(const std::string& path, int flags) {
        SelectItem e;
        e.path = path;
        e.flags = flags;
        e.computeName();
        return e;
    }

    // Selects the entry above a "Go Back" row and runs the load alone; the panel lines are not
    // asked for.
    int previewOf(LevelSelect& ls, const SelectItem& e) {
        ls.items = {e, entry("GOBACK", SelectItem::GO_BACK)};
        ls.selectedIndex = 0;
        ls.loadPreviewGame();
        return ls.previewState;
    }

    MD5Hash levelHash;
};

}  // namespace

TEST_F(PreviewTest, EachKindOfEntryGivesItsPreviewState) {
    writeReplay("lev/Named Replays/good.rep", true);
    writeReplay("lev/Named Replays/orphan.rep", false);
    ASSERT_TRUE(writeFile("lev/Named Replays/cut.rep", std::string(10, 'x')));
    ASSERT_TRUE(writeFile("lev/Noob/notes.txt", "hello"));

    LevelSelect ls;
    // The locked rows name a level and a folder that exist: the flag decides before the file or
    // the folder flag does.
    struct Case {
        const char* path;
        int flags;
        int state;
    } cases[] = {
        {"lev/Noob", SelectItem::FOLDER, LevelSelect::PREVIEW_NONE},
        {"GOBACK", SelectItem::GO_BACK, LevelSelect::PREVIEW_NONE},
        {"RETURN", SelectItem::LEAVE, LevelSelect::PREVIEW_NONE},
        {"lev/Noob/a.quib", SelectItem::LOCKED, LevelSelect::PREVIEW_LOCKED},
        {"lev/Noob", SelectItem::FOLDER | SelectItem::LOCKED, LevelSelect::PREVIEW_LOCKED},
        {"lev/Noob/a.quib", 0, LevelSelect::PREVIEW_LEVEL},
        {"lev/Named Replays/good.rep", 0, LevelSelect::PREVIEW_REPLAY},
        {"lev/Noob/notes.txt", 0, LevelSelect::PREVIEW_NONE},
        {"lev/Noob/gone.quib", 0, LevelSelect::PREVIEW_BAD_LEVEL},
        {"lev/Noob/notes.txt", 0, LevelSelect::PREVIEW_BAD_LEVEL},  // the last level load failed
        {"lev/Named Replays/orphan.rep", 0, LevelSelect::PREVIEW_BAD_LEVEL},
        {"lev/Named Replays/cut.rep", 0, LevelSelect::PREVIEW_BAD_REPLAY},
        {"lev/Named Replays/missing.rep", 0, LevelSelect::PREVIEW_BAD_REPLAY},
    };
    // One browser runs through the whole table, so the order of the rows matters: notes.txt gives
    // PREVIEW_NONE while the last level load was good and PREVIEW_BAD_LEVEL once gone.quib has
    // failed.
    for (const Case& c : cases) {
        // A value no load leaves behind, so the 2 expected below must come from this load, even
        // for entries without a preview.
        ls.replayRestartTimer = -5;
        EXPECT_EQ(c.state, previewOf(ls, entry(c.path, c.flags))) << c.path << " flags " << c.flags;
        EXPECT_EQ(2.0f, ls.replayRestartTimer);
        EXPECT_FALSE(ls.previewGame.soundEnabled);
        if (ls.previewGame.ship) EXPECT_FALSE(ls.previewGame.ship->soundEnabled);
    }
    // The preview opens files and never changes them.
    EXPECT_EQ(std::string(10, 'x'), readFile("lev/Named Replays/cut.rep"));
    EXPECT_TRUE(fileExists("lev/Named Replays/orphan.rep"));
    EXPECT_TRUE(fileExists("lev/Noob/a.quib"));
}

// The first preview loads before any refresh turns the sound off: a browser
// whose selection starts on a level must not play it aloud.
TEST_F(PreviewTest, ABrowserIsSilentFromItsFirstPreview) {
    LevelSelect ls;
    // Checked before any load, so construction alone must have turned the sound off.
    EXPECT_FALSE(ls.previewGame.soundEnabled);
    ls.items = {entry("lev/Noob/a.quib", 0), entry("GOBACK", SelectItem::GO_BACK)};
    ls.selectedIndex = 0;
    ls.previewGame.playLevel("lev/Noob/a.quib", true);  // as the load does, before the switch
    ASSERT_TRUE(ls.previewGame.ship);
    EXPECT_FALSE(ls.previewGame.ship->soundEnabled);
}

// The entry is a folder, which shows no preview: the lives and the seed are renewed even then.
TEST_F(PreviewTest, EveryLoadClearsTheLivesAndDrawsANewPropSeed) {
    LevelSelect ls;
    ls.previewGame.lives = 2;
    ls.previewGame.lostLives.push_back(0.5f);
    std::vector<int> seeds;
    for (int k = 0; k < 3; ++k) {
        previewOf(ls, entry("lev/Noob", SelectItem::FOLDER));
        seeds.push_back(ls.previewSeed);
    }
    EXPECT_EQ(0, ls.previewGame.lives);
    EXPECT_TRUE(ls.previewGame.lostLives.empty());
    // Only neighbouring loads are compared; the first and third seeds may be equal.
    EXPECT_NE(seeds[0], seeds[1]);
    EXPECT_NE(seeds[1], seeds[2]);
}

TEST_F(PreviewTest, AReplayPreviewPlaysAndItsPanelDescribesIt) {
    writeReplay("lev/Named Replays/good.rep", true);
    LevelSelect ls;
    ls.items = {entry("lev/Named Replays/good.rep", 0), entry("GOBACK", SelectItem::GO_BACK)};
    ls.selectedIndex = 0;
    ls.computeAllSelectionData();
    EXPECT_EQ(LevelSelect::PREVIEW_REPLAY, ls.previewState);
    EXPECT_EQ(MODE_PLAYBACK, ls.previewGame.mode);
    ASSERT_EQ(3u, ls.infoLines.size());
    EXPECT_NE(std::string::npos, ls.infoLines[0].find("Ann"));
    EXPECT_EQ("Not Completed", ls.infoLines[1]);
    // The replay's 1234 is in milliseconds: 1 second and 23 hundredths, the last digit dropped.
    EXPECT_EQ("Time: 0:01:23", ls.infoLines[2]);
    EXPECT_EQ("lev/Named Replays/good.rep", ls.lastSelectedPath);

    // A level's panel comes from the score cache under the previewed identity.
    ls.items = {entry("lev/Noob/a.quib", 0), entry("GOBACK", SelectItem::GO_BACK)};
    // The same browser goes on from the replay, so the whole-list comparison also shows that the
    // three old lines are gone.
    ls.computeAllSelectionData();
    EXPECT_EQ((std::vector<std::string>{"Scores: 0  (Local)"}), ls.infoLines);
    // A folder's panel counts what it holds; "Go Back" shows nothing.
    ls.items = {entry("lev/Noob", SelectItem::FOLDER), entry("GOBACK", SelectItem::GO_BACK)};
    ls.computeAllSelectionData();
    // a.quib, saved by SetUp, is the one level in the folder.
    EXPECT_EQ((std::vector<std::string>{"Levels: 1"}), ls.infoLines);
    ls.selectedIndex = 1;
    ls.computeAllSelectionData();
    EXPECT_TRUE(ls.infoLines.empty());
}

TEST_F(PreviewTest, DeletedEntryLeavesTheListAndTheSelectionStaysValid) {
    LevelSelect ls;
    // Makes n entries, the last being "Go Back": list(5) gives x0 to x3 and GOBACK, list(1) GOBACK
    // alone.
    auto list = [&](int n) {
        ls.items.clear();
        for (int k = 0; k + 1 < n; ++k)
            ls.items.push_back(entry("lev/Noob/x" + std::to_string(k) + ".txt", 0));
        ls.items.push_back(entry("GOBACK", SelectItem::GO_BACK));
    };
    list(5);
    ls.selectedIndex = 3;
    ls.wheelOffset = 0.3f;
    ls.currentItemDeleted();
    ASSERT_EQ(4u, ls.items.size());
    // Index 3 was x3; with it gone the same index holds the entry that followed, GOBACK.
    EXPECT_EQ(3, ls.selectedIndex);
    EXPECT_EQ("GOBACK", ls.items[3].path);
    EXPECT_EQ(0, ls.wheelOffset);
    EXPECT_EQ("GOBACK", ls.lastSelectedPath);  // refreshed for the new selection

    list(5);
    ls.selectedIndex = 4;
    ls.currentItemDeleted();
    EXPECT_EQ(4u, ls.items.size());
    // The last entry was removed, so index 4 is past the end of the four left and the selection
    // wraps to the top.
    EXPECT_EQ(0, ls.selectedIndex);

    list(1);
    ls.selectedIndex = 0;
    ls.wheelOffset = 0.3f;
    ls.currentItemDeleted();
    EXPECT_EQ(1u, ls.items.size());
    // A list of one entry is left as it is: the entry stays and the wheel offset is not reset.
    EXPECT_EQ(0.3f, ls.wheelOffset);
}

TEST_F(PreviewTest, WheelIndexAndAlphaFollowTheList) {
    LevelSelect ls;
    ls.items.assign(20, entry("lev/Noob/a.quib", 0));
    ls.wheelOffset = 0.5f;
    // With the wheel half a step on, the fade is lopsided: row 4 is drawn at about 0.78, row -4
    // fully opaque.
    EXPECT_NEAR(1.8f / 2.3f, ls.getDrawAlpha(4), 1e-6);
    EXPECT_EQ(1, ls.getDrawAlpha(-4));
    // Rows wrap around the 20 entries: -1 is the last, 19, and 21 is 21 - 20 = 1.
    EXPECT_EQ(19, ls.getTrueIndex(-1));
    EXPECT_EQ(1, ls.getTrueIndex(21));
}
