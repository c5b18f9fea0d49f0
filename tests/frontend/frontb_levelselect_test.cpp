// The level browser without a window: the lists it builds (order, locking,
// hidden tiers, replay lists and the download queue), finding an entry again,
// and the frame: wheel steps, opening folders and files, the jump back to
// "Go Back", leaving, and keys held over from another screen.
#include <gtest/gtest.h>

#include "frontb_fixture.h"
#include "frontendonline.h"
#include "levelhashtable.h"
#include "levelselect.h"
#include "leveltext.h"
#include "playerprofile.h"
#include "profilemanager.h"
#include "quiblevel.h"
#include "replay.h"

using namespace frontb;

namespace {

class LevelSelectTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        for (const char* tier : {"Tutorials", "Noob", "Medium", "Gosu", "Zesty", "Psycho"})
            ASSERT_TRUE(createDirectories(path(std::string("lev/") + tier)));
    }
    static std::vector<std::string> names(const LevelSelect& ls) {
        std::vector<std::string> n;
        for (auto& i : ls.items) n.push_back(i.name);
        return n;
    }
    static PlayerProfile& player() { return globalResources()->profileManager.getCurrentProfile(); }
    static MD5Hash guid(const char* name, int online) {
        PlayerProfile p;
        p.name = name;
        p.online = online;
        p.buildGUID();
        return p.GUID;
    }
    // The replay list of `level`, opened from a tier folder.
    static void showReplayList(LevelSelect& ls, const MD5Hash& level) {
        ls.replayListLevel = level;
        ls.dirStack.push_back(DirItem{"Noob", 0});
        ls.dirStack.push_back(DirItem{LevelSelect::REPLAY_LIST_MARKER, 0});
        ls.updateItemList();
    }
    // One frame with `held` down (a key not down in the previous frame is pressed).
    void step(LevelSelect& ls, std::initializer_list<int> held, float dt = 0.01f) {
        frame(held);
        ls.update(dt);
    }
    // Frames without keys until the browser rests (or 3 seconds).
    void settle(LevelSelect& ls) {
        for (int i = 0; i < 300 && !(ls.state == LevelSelect::IDLE && ls.wheelOffset == 0); ++i) step(ls, {});
    }
    void press(LevelSelect& ls, int key) {
        step(ls, {key});
        step(ls, {});
    }
    int indexOf(const LevelSelect& ls, const std::string& name) {
        for (size_t i = 0; i < ls.items.size(); ++i)
            if (ls.items[i].name == name) return (int)i;
        return -1;
    }
    // Opens the entry `name` of the current list and lets the new list fade in.
    void open(LevelSelect& ls, const std::string& name) {
        const int i = indexOf(ls, name);
        ASSERT_GE(i, 0) << name;
        ls.selectedIndex = i;
        press(ls, RET);
        settle(ls);
    }
};

}  // namespace

TEST_F(LevelSelectTest, NewPlayerSeesFourTiersAtTheTop) {
    LevelSelect ls;
    EXPECT_EQ((std::vector<std::string>{"Tutorials", "Noob", "Medium", "Gosu", "Go Back"}), names(ls));
    EXPECT_EQ((int)ls.items.size() - 1, ls.selectedIndex);
    EXPECT_EQ("RETURN", ls.items.back().path);
    EXPECT_EQ(SelectItem::LEAVE, ls.items.back().flags);
    EXPECT_EQ(LevelSelect::IDLE, ls.state);
    EXPECT_EQ(1, ls.listFade);
    EXPECT_EQ(LevelSelect::PREVIEW_NONE, ls.previewState);
    EXPECT_EQ(2u, ls.helpLines.size());
    player().unlocked[5] = 0;
    ls.updateItemList();
    EXPECT_EQ(indexOf(ls, "Go Back"), ls.selectedIndex);
    EXPECT_GE(indexOf(ls, "Psycho"), 0);
    EXPECT_LT(indexOf(ls, "Zesty"), 0);
}

TEST_F(LevelSelectTest, ListIsTheReverseOfTheEntryOrder) {
    for (const char* f : {"lev/Custom/A.quib", "lev/Custom/B.quib", "lev/Custom/C.quib"}) put(f);
    ASSERT_TRUE(createDirectories(path("lev/Custom/X")));
    put("lev/Custom/order.txt", "A.quib\nB.quib\n");
    LevelSelect ls;
    ls.dirStack.push_back(DirItem{"Custom", 0});
    ls.updateItemList();
    EXPECT_EQ((std::vector<std::string>{"C", "(02) B", "(01) A", "X", "Go Back"}), names(ls));
    EXPECT_EQ("GOBACK", ls.items.back().path);
    EXPECT_EQ(SelectItem::GO_BACK, ls.items.back().flags);
    for (size_t i = 0; i + 1 < ls.items.size(); ++i) EXPECT_EQ(0, ls.items[i].flags & SelectItem::LOCKED);
}

TEST_F(LevelSelectTest, TierLevelsLockBeyondThePlayersProgress) {
    for (const char* f : {"lev/Noob/A.quib", "lev/Noob/B.quib", "lev/Noob/U.quib", "lev/Noob/Extra/E.quib",
                          "lev/Tutorials/T1.quib", "lev/Tutorials/T2.quib"})
        put(f);
    put("lev/Noob/order.txt", "A.quib\nB.quib\n");
    put("lev/Tutorials/order.txt", "T1.quib\nT2.quib\n");
    LevelSelect ls;
    auto locked = [&](const std::string& name) {
        const int i = indexOf(ls, name);
        EXPECT_GE(i, 0) << name;
        return i >= 0 && (ls.items[i].flags & SelectItem::LOCKED) != 0;
    };
    ls.dirStack.push_back(DirItem{"Noob", 0});
    ls.updateItemList();  // new player: Noob's value is 0, so only entry 1 is open
    EXPECT_FALSE(locked("(01) A"));
    EXPECT_TRUE(locked("(02) B"));
    EXPECT_TRUE(locked("U"));
    EXPECT_TRUE(locked("Extra"));
    EXPECT_EQ(SelectItem::FILE_ITEM | SelectItem::LOCKED, ls.items[indexOf(ls, "U")].flags);
    player().unlocked[1] = 1;
    ls.updateItemList();
    EXPECT_FALSE(locked("(02) B"));
    EXPECT_TRUE(locked("U"));
    // Levels below a tier follow the tier's value.
    ls.dirStack.push_back(DirItem{"Extra", 0});
    ls.updateItemList();
    EXPECT_TRUE(locked("E"));
    player().unlocked[1] = 99998;
    ls.updateItemList();
    EXPECT_FALSE(locked("E"));
    ls.dirStack.assign(1, DirItem{"Tutorials", 0});
    ls.updateItemList();
    EXPECT_FALSE(locked("(02) T2"));
}

TEST_F(LevelSelectTest, ReplayListHoldsScoresNamedReplaysAndQueuesMissingServerReplays) {
    ResourceList* r = globalResources();
    MD5Hash level;
    level.digest[0] = 7;
    LevelScore online, local, missing;
    online.time = 65430;
    online.flags = LevelScore::COMPLETED;
    online.playerGUID = guid("Ace", 1);
    online.replayHash.digest[0] = 1;
    local.time = 59100;
    local.flags = LevelScore::COMPLETED;
    local.playerGUID = guid("Me", 0);
    local.replayHash.digest[0] = 2;
    missing.time = 70000;
    missing.flags = LevelScore::COMPLETED | LevelScore::FROM_SERVER;
    missing.playerGUID = guid("Far", 1);
    missing.replayHash.digest[0] = 3;
    for (const LevelScore* s : {&online, &local}) put(s->getLocalFilename("unnamedreplays"));
    LevelData& data = r->levelHashTable.levels[level];
    data.scores.insert(online);
    data.scores.insert(local);
    data.scores.insert(missing);
    NamedReplayInfo named;
    named.levelHash = level;
    r->levelHashTable.namedReplays["lev/Named Replays/Best.rep"] = named;
    NamedReplayInfo otherLevel;
    otherLevel.levelHash.digest[0] = 8;
    r->levelHashTable.namedReplays["lev/Named Replays/Other.rep"] = otherLevel;

    LevelSelect ls;
    showReplayList(ls, level);
    const std::string yellow = Qor::BitmapFont::colorString(Qor::Vector3(1, 0.9f, 0.2f));
    const std::string grey = Qor::BitmapFont::colorString(Qor::Vector3(0.95f, 0.95f, 0.87f));
    // From the top of the wheel: Go Back, then entry order (names as text).
    EXPECT_EQ((std::vector<std::string>{"Best", "1:05:43 " + yellow + "Ace", "0:59:10 " + grey + "Me",
                                        "Download Replays", "Go Back"}),
              names(ls));
    EXPECT_EQ(SelectItem::DOWNLOAD, ls.items[3].flags);
    EXPECT_EQ(local.getLocalFilename("unnamedreplays"), ls.items[2].path);
    EXPECT_EQ("lev/Named Replays/Best.rep", ls.items[0].path);
    ASSERT_EQ(1u, ls.downloadQueue.size());
    EXPECT_EQ(missing.replayHash, ls.downloadQueue[0].replayHash);
    EXPECT_EQ(missing.getLocalFilename("unnamedreplays"), ls.downloadQueue[0].localFilename);

    // A level without a record gets an empty one and a list with only "Go Back".
    ls.replayListLevel = MD5Hash();
    ls.updateItemList();
    EXPECT_EQ((std::vector<std::string>{"Go Back"}), names(ls));
}

// A server score stands for a replay file of this machine only when the
// file's header names its player and time: a list may give a stranger's time
// the identity of the player's own replay.
TEST_F(LevelSelectTest, ServerScoresListOnlyTheirOwnRunsReplay) {
    ResourceList* r = globalResources();
    MD5Hash level;
    level.digest[0] = 7;
    // A run's replay, saved by its identity where the cache looks for it.
    auto saveRun = [&](const MD5Hash& player, int time) {
        Replay run;
        run.levelHash = level;
        run.playerGUID = player;
        run.time = time;
        run.completed = true;
        PlayerState s;
        for (int i = 0; i < 30; ++i) run.addTick(s, false);
        EXPECT_TRUE(run.save(r->unnamedReplaysRoot + "/", true));
        return run.replayHash;
    };
    createDirectories("unnamedreplays");
    const MD5Hash me = guid("Me", 1), ace = guid("Ace", 1);
    const MD5Hash mine = saveRun(me, 59100), aces = saveRun(ace, 61000);
    auto serverScore = [](const MD5Hash& player, int time, const MD5Hash& replay) {
        LevelScore s;
        s.time = time;
        s.flags = LevelScore::COMPLETED | LevelScore::FROM_SERVER;
        s.playerGUID = player;
        s.replayHash = replay;
        return s;
    };
    LevelData& data = r->levelHashTable.levels[level];
    LevelScore own = serverScore(me, 59100, mine);
    own.flags |= LevelScore::LOCAL_REPLAY;  // the player's own run, confirmed by the server
    data.scores.insert(own);
    data.scores.insert(serverScore(ace, 61000, aces));  // a stranger's run, downloaded earlier
    data.scores.insert(serverScore(ace, 30000, mine));  // the player's replay as the stranger's time
    data.scores.insert(serverScore(me, 40000, mine));   // as a time the player never made
    data.scores.insert(serverScore(ace, 61000, mine));  // as the stranger's real time

    LevelSelect ls;
    showReplayList(ls, level);
    const std::string yellow = Qor::BitmapFont::colorString(Qor::Vector3(1, 0.9f, 0.2f));
    EXPECT_EQ((std::vector<std::string>{"1:01:00 " + yellow + "Ace", "0:59:10 " + yellow + "Me", "Go Back"}),
              names(ls));
    EXPECT_TRUE(ls.downloadQueue.empty());
}

TEST_F(LevelSelectTest, DownloadEntryStartsTheDownloadOfTheQueue) {
    static std::vector<ReplayUploadInfo> asked;
    asked.clear();
    FrontendOnline saved = frontendOnline;
    frontendOnline.beginDownloadingReplays = [](const std::vector<ReplayUploadInfo>& list) { asked = list; };
    LevelScore missing;
    missing.time = 1000;
    missing.flags = LevelScore::COMPLETED | LevelScore::FROM_SERVER;
    missing.replayHash.digest[0] = 5;
    MD5Hash level;
    level.digest[0] = 4;
    globalResources()->levelHashTable.levels[level].scores.insert(missing);
    LevelSelect ls;
    step(ls, {});
    showReplayList(ls, level);
    ASSERT_EQ((std::vector<std::string>{"Download Replays", "Go Back"}), names(ls));
    ls.selectedIndex = 0;
    step(ls, {});
    press(ls, RET);
    EXPECT_EQ(LevelSelect::DOWNLOAD, ls.state);
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ(missing.replayHash, asked[0].replayHash);
    // Keys wait while the download runs; its popup ends the state.
    press(ls, ESC);
    EXPECT_EQ(LevelSelect::DOWNLOAD, ls.state);
    EXPECT_EQ(2u, ls.dirStack.size());
    frontendOnline = saved;
}

TEST_F(LevelSelectTest, SelectingAPathIgnoresTheCaseOfLetters) {
    put("lev/Noob/A.quib");
    put("lev/Noob/order.txt", "A.quib\n");
    LevelSelect ls;
    ls.dirStack.push_back(DirItem{"Noob", 0});
    ls.updateItemList();
    EXPECT_TRUE(ls.selectFileWithinCurrentDirectory("LEV/NOOB/A.QUIB"));
    EXPECT_EQ("lev/Noob/A.quib", ls.items[ls.selectedIndex].path);
    EXPECT_EQ(ls.items[ls.selectedIndex].path, ls.lastSelectedPath);
    const int before = ls.selectedIndex;
    EXPECT_FALSE(ls.selectFileWithinCurrentDirectory("lev/Noob/A.quic"));
    EXPECT_EQ(before, ls.selectedIndex);
    // A rebuild keeps the selection when the entry is still listed.
    ls.updateItemList();
    EXPECT_EQ("lev/Noob/A.quib", ls.items[ls.selectedIndex].path);
}

TEST_F(LevelSelectTest, EscapeAtTheTopLeavesAtOnce) {
    LevelSelect ls;
    step(ls, {ESC});
    EXPECT_TRUE(ls.returnRequested);
    EXPECT_EQ(1, soundCount(1));
    EXPECT_EQ(LevelSelect::IDLE, ls.state);
    step(ls, {});
    EXPECT_FALSE(ls.returnRequested);  // an output of one frame
}

TEST_F(LevelSelectTest, WheelStepsWrapWithTheMoveSound) {
    LevelSelect ls;
    step(ls, {});  // no key held since the browser came up
    const int count = (int)ls.items.size();
    ASSERT_EQ(count - 1, ls.selectedIndex);
    step(ls, {DOWN});  // a tap starts a step that completes on its own
    step(ls, {});
    settle(ls);
    EXPECT_EQ(count - 2, ls.selectedIndex);
    EXPECT_EQ(1, soundCount(2));
    step(ls, {UP});
    step(ls, {});
    settle(ls);
    step(ls, {UP});
    step(ls, {});
    settle(ls);
    EXPECT_EQ(0, ls.selectedIndex);  // past the last index: round to 0
    EXPECT_EQ(3, soundCount(2));
}

// A tap of 40 ms moves the wheel one entry whatever the frame length, from 2 ms
// (vsync off) to 400 ms; it is seen in one frame, which may be far longer than
// the tap.
TEST_F(LevelSelectTest, ATapMovesTheWheelOneEntryAtAnyFrameLength) {
    for (int frameMs : {2, 16, 150, 400}) {
        SCOPED_TRACE(std::to_string(frameMs) + " ms a frame");
        LevelSelect ls;
        step(ls, {});
        const int count = (int)ls.items.size();
        ASSERT_GE(count, 5);
        sounds().clear();
        keys->play({{DOWN, 10, 50}}, frameMs, [&] { ls.update(frameMs / 1000.0f); });
        settle(ls);
        EXPECT_EQ(count - 2, ls.selectedIndex);
        EXPECT_EQ(1, soundCount(2));
        keys->play({{UP, 10, 50}, {UP, 60, 100}}, frameMs, [&] { ls.update(frameMs / 1000.0f); });
        settle(ls);
        EXPECT_EQ(0, ls.selectedIndex) << "two taps, two entries";
        EXPECT_EQ(3, soundCount(2));
    }
}

// A held key spins the wheel at its speed, 8 entries a second, at any frame
// length: measured between its second and fifth second of a 6 s hold.
TEST_F(LevelSelectTest, AHeldKeySpinsAtTheWheelSpeed) {
    for (int frameMs : {2, 16, 150, 400}) {
        SCOPED_TRACE(std::to_string(frameMs) + " ms a frame");
        LevelSelect ls;
        step(ls, {});
        sounds().clear();
        int now = 0, fromMs = -1, fromCount = 0, toMs = 0, toCount = 0;
        keys->play({{DOWN, 1, 6001}}, frameMs, [&] {
            now += frameMs;
            ls.update(frameMs / 1000.0f);
            if (fromMs < 0 && now >= 2000) fromMs = now, fromCount = soundCount(2);
            if (now <= 5000) toMs = now, toCount = soundCount(2);
        });
        const double speed = (toCount - fromCount) * 1000.0 / (toMs - fromMs);
        std::printf("held at %d ms a frame: %.2f entries a second\n", frameMs, speed);
        EXPECT_NEAR(LevelSelect::WHEEL_SPEED, speed, 0.5);
    }
}

TEST_F(LevelSelectTest, KeysHeldFromAnotherScreenWaitForARelease) {
    LevelSelect ls;
    ls.keysReleased = false;
    const int start = ls.selectedIndex;
    for (int i = 0; i < 30; ++i) step(ls, {DOWN});
    EXPECT_EQ(start, ls.selectedIndex);
    step(ls, {});
    step(ls, {DOWN});
    settle(ls);
    EXPECT_EQ(start - 1, ls.selectedIndex);
}

TEST_F(LevelSelectTest, ReturnWithADirectionStartsTheStepAndIsLost) {
    LevelSelect ls;
    step(ls, {});
    const int start = ls.selectedIndex;
    step(ls, {RET, DOWN});
    EXPECT_EQ(LevelSelect::STEP, ls.state);
    step(ls, {});
    settle(ls);
    EXPECT_EQ(start - 1, ls.selectedIndex);
    EXPECT_TRUE(ls.dirStack.empty());
}

TEST_F(LevelSelectTest, EnterAFolderAndJumpBackOut) {
    for (int i = 0; i < 19; ++i) put("lev/Custom/L" + std::to_string(10 + i) + ".quib");
    LevelSelect ls;
    open(ls, "Custom");
    ASSERT_EQ(1u, ls.dirStack.size());
    EXPECT_EQ("Custom", ls.dirStack[0].name);
    ASSERT_EQ(20u, ls.items.size());
    EXPECT_EQ(19, ls.selectedIndex);  // "Go Back"
    EXPECT_EQ(1, ls.listFade);
    // From index 0 the short way to "Go Back" is one step round the end.
    ls.selectedIndex = 0;
    step(ls, {});
    sounds().clear();
    step(ls, {ESC});
    EXPECT_EQ(LevelSelect::JUMP, ls.state);
    EXPECT_EQ(19, ls.jumpTarget);
    int frames = 0;
    while (ls.state == LevelSelect::JUMP && frames < 500) {
        step(ls, {});
        ++frames;
    }
    EXPECT_LT(frames, 10);  // one entry at 16 per second, not nineteen
    EXPECT_EQ(1, soundCount(2));
    settle(ls);
    EXPECT_TRUE(ls.dirStack.empty());
    EXPECT_EQ("Custom", ls.items[ls.selectedIndex].name);  // the parent shows the folder selected
}

TEST_F(LevelSelectTest, GoBackInAFolderHoldingNothingElse) {
    ASSERT_TRUE(createDirectories(path("lev/Empty")));
    LevelSelect ls;
    open(ls, "Empty");
    EXPECT_EQ((std::vector<std::string>{"Go Back"}), names(ls));
    step(ls, {DOWN});  // every step lands on "Go Back" again
    step(ls, {});
    settle(ls);
    EXPECT_EQ(0, ls.selectedIndex);
    EXPECT_EQ(1, soundCount(2));
    press(ls, ESC);
    settle(ls);
    EXPECT_TRUE(ls.dirStack.empty());
    EXPECT_EQ("Empty", ls.items[ls.selectedIndex].name);
}

TEST_F(LevelSelectTest, LockedEntriesAndBadFilesCannotBeOpened) {
    put("lev/Noob/A.quib", "not a level");
    put("lev/Noob/B.quib", "not a level");
    put("lev/Noob/order.txt", "A.quib\nB.quib\n");
    LevelSelect ls;
    open(ls, "Noob");
    ls.selectedIndex = indexOf(ls, "(02) B");
    step(ls, {});
    EXPECT_EQ(LevelSelect::PREVIEW_LOCKED, ls.previewState);
    sounds().clear();
    press(ls, RET);
    EXPECT_EQ(1, soundCount(1));
    EXPECT_EQ(LevelSelect::IDLE, ls.state);
    EXPECT_EQ(1u, ls.dirStack.size());
    // A level that cannot be loaded is not chosen either.
    ls.selectedIndex = indexOf(ls, "(01) A");
    step(ls, {});
    EXPECT_EQ(LevelSelect::PREVIEW_BAD_LEVEL, ls.previewState);
    step(ls, {RET});
    settle(ls);
    EXPECT_TRUE(ls.chosenPath.empty());
}

// A damaged replay is shown as bad and cannot be chosen; the browser stays
// usable and the file stays as it is.
TEST_F(LevelSelectTest, ADamagedReplayIsNotChosen) {
    put("lev/Custom/cut.rep", "VWRP half a replay");
    LevelSelect ls;
    open(ls, "Custom");
    ls.selectedIndex = indexOf(ls, "cut");
    ASSERT_GE(ls.selectedIndex, 0);
    step(ls, {});
    EXPECT_EQ(LevelSelect::PREVIEW_BAD_REPLAY, ls.previewState);
    step(ls, {RET});
    for (int i = 0; i < 100 && ls.chosenPath.empty() && ls.state != LevelSelect::IDLE; ++i) step(ls, {});
    EXPECT_TRUE(ls.chosenPath.empty());
    EXPECT_EQ(LevelSelect::IDLE, ls.state);
    EXPECT_EQ("VWRP half a replay", readFile(path("lev/Custom/cut.rep")));
    press(ls, ESC);
    settle(ls);
    EXPECT_TRUE(ls.dirStack.empty());
}

TEST_F(LevelSelectTest, ReturnOnAFileChoosesItsPathForOneFrame) {
    put("lev/Custom/notes", "");
    LevelSelect ls;
    open(ls, "Custom");
    ls.selectedIndex = indexOf(ls, "notes");
    step(ls, {});
    ASSERT_EQ(LevelSelect::PREVIEW_NONE, ls.previewState);  // neither a level nor a replay
    step(ls, {RET});
    int frames = 0;
    while (ls.chosenPath.empty() && frames++ < 100) step(ls, {});
    EXPECT_EQ("lev/Custom/notes", ls.chosenPath);  // the shell ignores this extension
    step(ls, {});
    EXPECT_TRUE(ls.chosenPath.empty());
}

TEST_F(LevelSelectTest, SpaceOpensOnlyALevelsReplayList) {
    put("lev/Custom/notes", "");
    QuibLevel good;
    std::string error;
    ASSERT_TRUE(parseLevelText("polygon texture=0 properties=1\n  -5 -3\n  5 -3\n  5 -2\n  -5 -2\nend\n"
                               "object \"Start\" 0 0\n",
                               good, error))
        << error;
    ASSERT_EQ(0, good.save(path("lev/Custom/Good.quib")));
    put("lev/Custom/Bad.quib", "x");
    LevelSelect ls;
    open(ls, "Custom");
    ls.selectedIndex = indexOf(ls, "notes");
    press(ls, SPACE);
    settle(ls);
    EXPECT_EQ(1u, ls.dirStack.size());

    // A level whose preview loaded: its scores on the panel.
    ls.selectedIndex = indexOf(ls, "Good");
    step(ls, {});
    ASSERT_EQ(LevelSelect::PREVIEW_LEVEL, ls.previewState);
    const MD5Hash goodHash = ls.previewGame.level.hash;
    LevelScore score;
    score.time = 4200;
    globalResources()->levelHashTable.levels[goodHash].addScore(score, false);
    ls.computeItemInfo();
    EXPECT_EQ((std::vector<std::string>{"Scores: 1  (Local)"}), ls.infoLines);

    // A level whose preview failed: neither the last level's scores nor its
    // replay list.
    ls.selectedIndex = indexOf(ls, "Bad");
    step(ls, {});
    ASSERT_EQ(LevelSelect::PREVIEW_BAD_LEVEL, ls.previewState);
    EXPECT_TRUE(ls.infoLines.empty());
    press(ls, SPACE);
    settle(ls);
    ASSERT_EQ(1u, ls.dirStack.size());
    EXPECT_EQ("Bad", ls.items[ls.selectedIndex].name);

    // Space on the level that loaded: its replay list, "Go Back" selected.
    ls.selectedIndex = indexOf(ls, "Good");
    step(ls, {});
    press(ls, SPACE);
    settle(ls);
    ASSERT_EQ(2u, ls.dirStack.size());
    EXPECT_EQ(LevelSelect::REPLAY_LIST_MARKER, ls.dirStack.back().name);
    EXPECT_EQ(goodHash, ls.replayListLevel);
    ASSERT_EQ(2u, ls.items.size());  // its one score, then "Go Back"
    EXPECT_EQ(ls.selectedIndex, 1);
    EXPECT_EQ("Go Back", ls.items[1].name);
    press(ls, RET);  // "Go Back": the level is selected again
    settle(ls);
    EXPECT_EQ(1u, ls.dirStack.size());
    EXPECT_EQ("Good", ls.items[ls.selectedIndex].name);
}

TEST_F(LevelSelectTest, ResetRestsAtTheCurrentList) {
    put("lev/Custom/A.quib");
    LevelSelect ls;
    ls.dirStack.push_back(DirItem{"Custom", 0});
    ls.state = LevelSelect::FADE_IN;
    ls.listFade = 0.3f;
    ls.wheelOffset = 0.4f;
    ls.reset();
    EXPECT_EQ(1u, ls.dirStack.size());
    EXPECT_EQ(LevelSelect::IDLE, ls.state);
    EXPECT_EQ(1, ls.listFade);
    EXPECT_EQ(0, ls.wheelOffset);
    EXPECT_EQ(LevelSelect::PREVIEW_NONE, ls.previewState);
    EXPECT_EQ((std::vector<std::string>{"A", "Go Back"}), names(ls));
}

TEST(LevelSelectHelp, LinesTakeTurnsAndFade) {
    float alpha = 0;
    EXPECT_EQ(0, LevelSelect::helpLineAt(0.7f, 1, alpha));
    EXPECT_EQ(1, alpha);
    EXPECT_EQ(0, LevelSelect::helpLineAt(0.25f, 2, alpha));
    EXPECT_EQ(1, alpha);
    EXPECT_EQ(1, LevelSelect::helpLineAt(0.75f, 2, alpha));
    EXPECT_EQ(1, alpha);
    EXPECT_EQ(0, LevelSelect::helpLineAt(0.485f, 2, alpha));  // fading out before the change
    EXPECT_NEAR(0.5f, alpha, 1e-4);
    EXPECT_EQ(1, LevelSelect::helpLineAt(0.515f, 2, alpha));  // fading in after it
    EXPECT_NEAR(0.5f, alpha, 1e-4);
}
