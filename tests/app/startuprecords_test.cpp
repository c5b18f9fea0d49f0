// Start-up reads the profiles before the score cache: a cache that has to be
// rebuilt is pruned at once, and the prune must know this machine's players.
#include "startuprecords.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "appconfig.h"
#include "file_size_limit.h"
#include "logger.h"
#include "md5hash.h"
#include "profilemanager.h"
#include "programstart.h"
#include "replay.h"
#include "shell_fixture.h"
#include "unprivileged.h"

namespace {

using apptest::ShellTest;

class StartupRecordsTest : public ShellTest {
protected:
    const std::string levelFile = "lev/Noob/one.quib";
    MD5Hash levelHash;
    PlayerProfile bob;
    // Every replay file that must survive, with its bytes.
    std::map<std::string, std::string> kept;

    void SetUp() override {
        ShellTest::SetUp();
        if (HasFatalFailure()) return;
        clearUserFilesNotice();
        writeWinningLevel(levelFile);
        QuibLevel level;
        ASSERT_EQ(level.loadHash(levelFile), 0);
        levelHash = level.hash;
        bob.name = "bob";
        bob.buildGUID();
    }
    void TearDown() override {
        clearUserFilesNotice();
        ShellTest::TearDown();
    }

    ResourceList& res() { return *globalResources(); }

    // A start of the program: fresh shared resources, then the player records.
    void startRun() {
        freeGlobalResources();
        createGlobalResources();
        res().userDataRoot = tempDir();
        res().namedReplaysRoot = "lev/Named Replays";
        res().unnamedReplaysRoot = "unnamedreplays";
        res().mainGame = run.get();
        clearUserFilesNotice();
        loadPlayerRecords(res());
    }
    void exitRun() { EXPECT_TRUE(savePlayerRecords(res())); }

    // The profile list holds Default and bob, bob current.
    void saveProfilesWithBob() {
        ProfileManager saved;
        saved.profiles = {saved.defaultProfile, bob};
        saved.currentProfile = 1;
        ASSERT_TRUE(saved.save("profiles.dat"));
    }

    // Saves a won replay (`ticks` long) in the unnamed-replay folder; its file.
    static std::string saveWonReplay(const MD5Hash& level, const MD5Hash& player, int time, int ticks) {
        Replay r;
        PlayerState st;
        for (int t = 0; t < ticks; ++t) r.addTick(st, false);
        r.levelHash = level;
        r.playerGUID = player;
        r.time = time;
        r.completed = true;
        EXPECT_TRUE(r.save("unnamedreplays/", true));
        return "unnamedreplays/" + r.replayHash.getString() + ".rep";
    }

    // bob's won replays of the level, slower than the instant win, on disk.
    void bobsReplays(int n) {
        for (int i = 0; i < n; ++i) {
            const std::string f = saveWonReplay(levelHash, bob.GUID, 5000 + i, 20 + i);
            kept[f] = readFile(path(f));
        }
    }

    // The current player wins the level; the shell shows the level end.
    void win() {
        game->playLevel(levelFile, false);
        playOut();
        ASSERT_TRUE(game->won);
        shell->gameEnded();
    }

    void expectKeptFilesAndScores() {
        for (const auto& f : kept) EXPECT_EQ(readFile(path(f.first)), f.second) << f.first;
        const auto level = res().levelHashTable.levels.find(levelHash);
        ASSERT_NE(level, res().levelHashTable.levels.end());
        for (const auto& f : kept) {
            bool listed = false;
            for (const LevelScore& s : level->second.scores)
                listed = listed || "unnamedreplays/" + s.replayHash.getString() + ".rep" == f.first;
            EXPECT_TRUE(listed) << "score of " << f.first;
        }
    }

    int scoresOf(const MD5Hash& player) {
        int n = 0;
        for (const LevelScore& s : res().levelHashTable.levels[levelHash].scores) n += s.playerGUID == player;
        return n;
    }
};

// A local player's won replays survive a rebuild of the cache: with the profile
// list unread, the player would count as a stranger (one score kept) and the
// other replay files would be deleted.
TEST_F(StartupRecordsTest, ProfilesAreReadBeforeTheCacheIsRebuilt) {
    PlayerProfile bob;
    bob.name = "bob";
    bob.buildGUID();
    {
        ProfileManager saved;
        saved.profiles = {saved.defaultProfile, bob};
        ASSERT_TRUE(saved.save("profiles.dat"));
    }
    MD5Hash level;
    level.setPlainText("a level", 7);
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) files.push_back(saveWonReplay(level, bob.GUID, 1000 + i, 20 + i));
    ASSERT_FALSE(fileExists("scorecache.dat"));

    loadPlayerRecords(*globalResources());

    EXPECT_TRUE(globalResources()->profileManager.profileExists(bob.GUID));
    ASSERT_EQ(globalResources()->levelHashTable.levels.count(level), 1u);
    EXPECT_EQ(globalResources()->levelHashTable.levels.at(level).scores.size(), 3u);
    for (const std::string& f : files) EXPECT_TRUE(fileExists(f)) << f;
}

}  // namespace

// With the disk full, a faster win files nothing and prunes nothing: the five
// real replays and their scores stay, "Last Replay" is not listed without its
// file, and the level-end screen says so. The next run finds the same.
TEST_F(StartupRecordsTest, AReplayThatCouldNotBeSavedFilesNoScore) {
    saveProfilesWithBob();
    bobsReplays(5);
    startRun();
    ASSERT_EQ(scoresOf(bob.GUID), 5);
    {
        vwtest::FileSizeLimit full(8);
        ASSERT_TRUE(full.active());
        win();
    }
    EXPECT_TRUE(game->replaySaveFailed);
    EXPECT_EQ(scoresOf(bob.GUID), 5);
    EXPECT_TRUE(res().levelHashTable.namedReplays.empty());
    EXPECT_FALSE(fileExists("lev/Named Replays/Last Replay.rep"));
    EXPECT_NE(levelEnd->noticeText.find("could not be saved"), std::string::npos) << levelEnd->noticeText;
    EXPECT_NE(levelEnd->noticeText.find("no time was recorded"), std::string::npos) << levelEnd->noticeText;
    expectKeptFilesAndScores();
    exitRun();

    startRun();
    EXPECT_EQ(scoresOf(bob.GUID), 5);
    expectKeptFilesAndScores();
    // With room again, a win is filed as before and says nothing.
    win();
    EXPECT_FALSE(game->replaySaveFailed);
    EXPECT_TRUE(levelEnd->noticeText.empty());
    EXPECT_EQ(scoresOf(bob.GUID), 5);
    EXPECT_EQ(res().levelHashTable.namedReplays.size(), 1u);
}

// When only "Last Replay.rep" cannot be written (a folder has its name here),
// the win is still filed under its own replay, and the level-end screen names
// the replay that was lost instead of saying that no time was recorded.
TEST_F(StartupRecordsTest, OnlyTheLastReplayLostStillRecordsTheTime) {
    saveProfilesWithBob();
    startRun();
    ASSERT_TRUE(createDirectories("lev/Named Replays/Last Replay.rep"));
    win();
    EXPECT_FALSE(game->replaySaveFailed);
    EXPECT_TRUE(game->lastReplaySaveFailed);
    EXPECT_EQ(scoresOf(bob.GUID), 1);
    EXPECT_NE(levelEnd->noticeText.find("Last Replay"), std::string::npos) << levelEnd->noticeText;
    EXPECT_NE(levelEnd->noticeText.find("the time was recorded"), std::string::npos) << levelEnd->noticeText;
    EXPECT_EQ(levelEnd->noticeText.find("no time"), std::string::npos) << levelEnd->noticeText;
}

// profiles.dat found damaged: bob, lost from the list, keeps every replay in
// that run, in the next one (which reads the list saved without him), and in a
// third that has lost both the list and the score cache.
TEST_F(StartupRecordsTest, PlayersLostWithADamagedProfileListKeepTheirReplays) {
    saveProfilesWithBob();
    bobsReplays(5);
    startRun();
    exitRun();
    const std::string damaged = readFile(path("profiles.dat")).substr(0, 40);
    ASSERT_TRUE(writeFile(path("profiles.dat"), damaged));

    for (int runNo = 1; runNo <= 3; ++runNo) {
        SCOPED_TRACE("run " + std::to_string(runNo));
        if (runNo == 3) {
            ASSERT_EQ(remove("profiles.dat"), 0);
            ASSERT_EQ(remove("scorecache.dat"), 0);
        }
        startRun();
        EXPECT_FALSE(res().profileManager.profileExists(bob.GUID));
        if (runNo == 1) EXPECT_NE(userFilesNotice().find("profiles.dat.damaged"), std::string::npos);
        win();  // by whoever is current now: Default
        EXPECT_EQ(scoresOf(bob.GUID), 5);
        expectKeptFilesAndScores();
        exitRun();
    }
    EXPECT_EQ(readFile(path("profiles.dat.damaged")), damaged);
}

// A run killed after a win, before its exit save: the next start still has
// the new best time from its replay on disk.
TEST_F(StartupRecordsTest, AWinSurvivesARunKilledBeforeItsExitSave) {
    saveProfilesWithBob();
    bobsReplays(2);
    startRun();
    exitRun();  // a readable cache that lists bob's two replays
    const std::string cacheBefore = readFile(path("scorecache.dat"));

    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        startRun();
        win();
        raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(readFile(path("scorecache.dat")), cacheBefore);

    startRun();
    EXPECT_EQ(scoresOf(bob.GUID), 3);
    const LevelScore& best = *res().levelHashTable.levels[levelHash].scores.begin();
    EXPECT_EQ(best.playerGUID, bob.GUID);
    EXPECT_LT(best.time, 5000);
    EXPECT_TRUE(fileExists(best.getLocalFilename("unnamedreplays")));
    expectKeptFilesAndScores();
    exitRun();
    startRun();
    EXPECT_EQ(scoresOf(bob.GUID), 3);
}

// A won replay whose key ticks lost bytes (header and trailer whole) is no
// score: the browser cannot play it, so it must neither count nor be offered
// for upload, whether start-up finds it missing from the cache or rebuilds.
TEST_F(StartupRecordsTest, AReplayWithACutBodyIsNoScore) {
    saveProfilesWithBob();
    startRun();
    exitRun();  // a cache without the replay
    const std::string file = saveWonReplay(levelHash, bob.GUID, 4000, 600);
    std::string bytes = readFile(path(file));
    bytes.erase(bytes.size() - 16 - 100, 10);
    ASSERT_TRUE(writeFile(path(file), bytes));
    for (const bool withCache : {true, false}) {
        SCOPED_TRACE(withCache ? "cache without it" : "cache rebuilt");
        if (!withCache) ASSERT_EQ(remove("scorecache.dat"), 0);
        startRun();
        EXPECT_EQ(scoresOf(bob.GUID), 0);
        exitRun();
    }
}

// scorecache.dat and config.ini that cannot be read are kept aside, as
// profiles.dat is, before the exit's save replaces them; the player is told.
TEST_F(StartupRecordsTest, UnreadableUserFilesAreKeptAsideAndThePlayerTold) {
    saveProfilesWithBob();
    bobsReplays(1);
    startRun();
    res().levelHashTable.mainGameScores.insert({2, 600000, bob.GUID});  // cannot be rebuilt
    exitRun();
    const std::string cache = readFile(path("scorecache.dat"));
    ASSERT_TRUE(writeFile(path("config.ini"), "[Video]\nwidth=1280\n"));
    ASSERT_EQ(chmod("profiles.dat", 0644), 0);  // only these two are unreadable
    ASSERT_EQ(chmod("scorecache.dat", 0), 0);
    ASSERT_EQ(chmod("config.ini", 0), 0);
    vwtest::asUnprivilegedUser(tempDir(), [this] {
        startRun();
        loadConfig();
        EXPECT_NE(userFilesNotice().find("config.ini"), std::string::npos) << userFilesNotice();
        EXPECT_NE(userFilesNotice().find("scorecache.dat.damaged"), std::string::npos) << userFilesNotice();
        EXPECT_EQ(scoresOf(bob.GUID), 1);  // rebuilt from the replay
        exitRun();
        EXPECT_TRUE(saveConfig());
    });
    ASSERT_EQ(chmod("scorecache.dat.damaged", 0600), 0);
    EXPECT_EQ(readFile(path("scorecache.dat.damaged")), cache);
    ASSERT_EQ(chmod("config.ini.damaged", 0600), 0);
    EXPECT_EQ(readFile(path("config.ini.damaged")), "[Video]\nwidth=1280\n");
}

// A user file far larger than its format can hold (here a sparse gigabyte) is
// moved aside unread: reading and copying it cost the start seconds and
// gigabytes, and the copy as much disk again.
TEST_F(StartupRecordsTest, UserFilesLargerThanTheirFormatAreMovedAsideUnread) {
    saveProfilesWithBob();
    bobsReplays(1);
    startRun();
    exitRun();
    for (const std::string file : {"profiles.dat", "scorecache.dat"}) {
        SCOPED_TRACE(file);
        const std::string aside = file + ".damaged";
        struct stat before, after;
        ASSERT_EQ(stat(file.c_str(), &before), 0);
        ASSERT_EQ(truncate(file.c_str(), int64_t(1) << 30), 0);
        testing::internal::CaptureStdout();
        startRun();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(file + " is 1073741824 bytes, more than such a file can hold"), std::string::npos)
            << out;
        EXPECT_NE(userFilesNotice().find(aside), std::string::npos) << userFilesNotice();
        // The file itself, renamed: no copy was made.
        ASSERT_EQ(stat(aside.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, int64_t(1) << 30);
        EXPECT_EQ(scoresOf(bob.GUID), 1);
        exitRun();
        ASSERT_EQ(unlink(aside.c_str()), 0);
    }
}

// Collects the log's lines: in the game they go to log.txt.
class LogLines : public Qor::LogListener {
public:
    std::string text;
    void print(int, const char* line) override { text += std::string(line) + "\n"; }
};

// What start-up found damaged or refused in the player's files reaches the log,
// not only the screen and standard output.
TEST_F(StartupRecordsTest, RepairedFilesAreReportedInTheLog) {
    saveProfilesWithBob();
    bobsReplays(1);
    startRun();
    exitRun();
    ASSERT_TRUE(writeFile(path("profiles.dat"), readFile(path("profiles.dat")).substr(0, 40)));
    ASSERT_TRUE(writeFile(path("scorecache.dat"), readFile(path("scorecache.dat")).substr(0, 30)));
    ASSERT_TRUE(writeFile(path("config.ini"), "[Sound]\nmusicvolume 0.5\nsfxvolume=7\n"));
    Qor::SmartPtr<LogLines> log(Qor::smartNew<LogLines>());
    Qor::Logger::listeners.push_back(log);
    testing::internal::CaptureStdout();
    startRun();
    loadConfig();
    testing::internal::GetCapturedStdout();
    Qor::Logger::listeners.pop_back();
    for (const char* report : {"profiles.dat could not be read whole; kept as profiles.dat.damaged",
                               "profiles.dat was damaged; it is kept as profiles.dat.damaged",
                               "scorecache.dat could not be read whole; kept as scorecache.dat.damaged",
                               "scorecache.dat was damaged", "musicvolume 0.5", "sfxvolume=7 in config.ini"})
        EXPECT_NE(log->text.find(report), std::string::npos) << report << " in:\n" << log->text;
}

// The exit's save on a full disk is told in the log, not only on standard
// output: the records and the settings alike.
TEST_F(StartupRecordsTest, AFailedExitSaveIsReportedInTheLog) {
    startRun();
    loadConfig();
    Qor::SmartPtr<LogLines> log(Qor::smartNew<LogLines>());
    Qor::Logger::listeners.push_back(log);
    testing::internal::CaptureStdout();
    {
        vwtest::FileSizeLimit full(1);
        ASSERT_TRUE(full.active());
        orderlyExit();
    }
    testing::internal::GetCapturedStdout();
    Qor::Logger::listeners.pop_back();
    for (const char* report : {"The player records could not all be saved", "Could not save config.ini"})
        EXPECT_NE(log->text.find(report), std::string::npos) << report << " in:\n" << log->text;
}

// A user folder that cannot be written is told on screen at start-up, and the
// temporary files of a killed save are cleared away.
TEST_F(StartupRecordsTest, StartUpClearsKilledSavesAndToldOfAFolderItCannotWrite) {
    const std::string stale = "profiles.dat.tmp999999999_0";
    ASSERT_TRUE(writeFile(path(stale), "half"));
    ASSERT_TRUE(writeFile(path("unnamedreplays/ab.rep.tmp999999999_4"), "half"));
    startRun();
    EXPECT_FALSE(fileExists(stale));
    EXPECT_FALSE(fileExists("unnamedreplays/ab.rep.tmp999999999_4"));
    EXPECT_TRUE(userFilesNotice().empty()) << userFilesNotice();

    ASSERT_EQ(chmod(tempDir().c_str(), 0500), 0);
    vwtest::asUnprivilegedUser(tempDir(), [this] {
        startRun();
        EXPECT_NE(userFilesNotice().find("cannot be written"), std::string::npos) << userFilesNotice();
    });
    ASSERT_EQ(chmod(tempDir().c_str(), 0700), 0);
}
