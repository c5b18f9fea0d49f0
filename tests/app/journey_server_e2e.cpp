// The real game against the real score server: `vaultwing-server` started on
// 127.0.0.1 with a data folder of the test's own and the built data package,
// and `vaultwing` pointed at it through config.ini. Online players are made in
// Options, runs are won, synced, listed, downloaded and watched; forged runs
// never reach a list; verified wins open the next tier.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../server/server_fixture.h"
#include "journey_fixture.h"
#include "levelcatalog.h"
#include "levelrun.h"
#include "replayrecorder.h"

namespace {

using vwtest::Body;
using vwtest::JourneyTest;

const std::string kPackage = VW_GAMEDATA "/data.dat";
const std::string kRunsFile = VW_WINNING_RUNS;

// The GetScores request for one level, and the server's list for it.
std::string scoresOf(int port, const MD5Hash& level) {
    return vwtest::exchange(port, "GetScores", Body().i32(2).i32(10).i32(1).i32(1).hash(level).bytes).body();
}
// That list holding exactly one score.
std::string listOfOne(const MD5Hash& level, const Replay& run) {
    return Body().i32(2).i32(1).hash(level).i32(1).i32(run.time).hash(run.playerGUID).hash(run.replayHash).bytes;
}

Replay replayFromBytes(const std::string& bytes) {
    Replay r;
    r.loadFromMemory(bytes.data(), static_cast<int>(bytes.size()));
    return r;
}

class ServerJourney : public JourneyTest {
protected:
    pid_t serverPid = -1;
    int port = -1;

    void TearDown() override {
        stopServer();
        JourneyTest::TearDown();
    }

    std::string serverOutput() const { return readFile(path("server-output.txt")); }
    // Waits until the server has printed `text` after byte `from`.
    bool serverSays(const std::string& text, size_t from = 0, double seconds = 60) {
        return vwtest::StepDeadline(seconds).waitFor([&] {
            const std::string out = serverOutput();
            return out.size() > from && out.find(text, from) != std::string::npos;
        });
    }

    // The score server as an operator starts it, on a port it picks; the game
    // is pointed at it. Its output is kept in the test's folder.
    void startServerAndPointTheGameAtIt() {
        const std::string out = path("server-output.txt");
        const std::string data = path("server data");
        serverPid = fork();
        ASSERT_GE(serverPid, 0);
        if (serverPid == 0) {
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0) _exit(121);
            dup2(fd, 1);
            dup2(fd, 2);
            execl(VW_SERVER_PROGRAM, VW_SERVER_PROGRAM, "--port", "0", "--bind", "127.0.0.1", "--data", data.c_str(),
                  "--levels-package", kPackage.c_str(), "--fast-password-hashing", (char*)nullptr);
            _exit(122);
        }
        ASSERT_TRUE(serverSays("listening on")) << serverOutput();
        ASSERT_TRUE(vwtest::StepDeadline(10).waitFor([&] {
            const std::string o = serverOutput();
            const size_t at = o.find(" port ", o.find("listening on"));
            if (at == std::string::npos || o.find('\n', at) == std::string::npos) return false;
            port = std::atoi(o.c_str() + at + 6);
            return true;
        }));
        ASSERT_GT(port, 0) << serverOutput();
        pointTheGameAtTheServer();
    }
    void pointTheGameAtTheServer() {
        ASSERT_TRUE(writeFile(root + "/config.ini", std::string(SMALL_WINDOW) + "[Online]\nhost=127.0.0.1\nport=" +
                                                          std::to_string(port) + "\n"));
    }
    void stopServer() {
        if (serverPid <= 0) return;
        kill(serverPid, SIGTERM);
        int status = 0;
        const bool ended = vwtest::StepDeadline(60).waitFor([&] { return waitpid(serverPid, &status, WNOHANG) == serverPid; });
        if (!ended) {
            kill(serverPid, SIGKILL);
            waitpid(serverPid, nullptr, 0);
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << serverOutput();
        }
        serverPid = -1;
    }

    // A new online player made in Options; the program is closed after.
    PlayerProfile newOnlinePlayer(const std::string& name, const std::string& password) {
        startProgram();
        createOnlinePlayerInOptions(name, password);
        EXPECT_EQ(closeWindow(), 0) << output();
        const PlayerProfile made = loadProfiles().getCurrentProfile();
        EXPECT_EQ(made.name, name);
        EXPECT_EQ(made.online & 1, 1);
        return made;
    }

    // The levels the server holds, from the same package, and their known
    // winning runs.
    LevelCatalog catalog;
    std::map<std::string, std::string> runs;
    void loadLevelsAndRuns() {
        ASSERT_EQ(catalog.load(kPackage, ""), LevelCatalog::LOADED) << catalog.problem();
        runs = levelrun::parseRuns(levelrun::readText(kRunsFile));
        ASSERT_FALSE(runs.empty()) << kRunsFile;
    }
    // The level of `tier` named `name` ("Simple").
    MD5Hash levelNamed(int tier, const std::string& name) {
        for (const MD5Hash& level : catalog.levelsOfTier(tier))
            if (removeExtension(removePath(catalog.levelName(level))) == name) return level;
        ADD_FAILURE() << "no level " << name;
        return MD5Hash();
    }
    // The level's winning run played headless as the game records it, by `player`.
    RecordedAttempt recordWin(const MD5Hash& level, const PlayerProfile& player) {
        // "lev/Gosu/Abyss Walk.quib" -> "Gosu/Abyss Walk", as the runs are named.
        std::string name = catalog.levelName(level);
        if (name.compare(0, 4, "lev/") == 0) name = name.substr(4);
        const auto run = runs.find(removeExtension(name));
        EXPECT_NE(run, runs.end()) << "no winning run for " << name;
        RecordedAttempt a = recordAttempt(*catalog.level(level),
                                          levelrun::runKeys(run == runs.end() ? std::string() : run->second),
                                          player.name, player.GUID, 5);
        EXPECT_TRUE(a.won) << name;
        return a;
    }

    // A replay placed in the player's folder as the game files a run it made:
    // the file under its identity and its score in the score cache.
    void fileAsTheGameDoes(const std::vector<char>& bytes) {
        const Replay r = replayFromBytes(std::string(bytes.begin(), bytes.end()));
        ASSERT_EQ(r.loadStatus, Replay::LOADED);
        ASSERT_TRUE(createDirectories(root + "/unnamedreplays"));
        ASSERT_TRUE(writeFile(root + "/unnamedreplays/" + r.replayHash.getString() + ".rep",
                              std::string(bytes.begin(), bytes.end())));
        LevelHashTable cache = loadScoreCache();
        cache.addScoreFromReplay(r, "");
        ASSERT_TRUE(cache.saveCache(root + "/scorecache.dat"));
    }
};

// A new online player wins the first tutorial in the game and syncs: the
// server plays the run through, verifies its time and lists it, and the game's
// best times for the level hold it.
TEST_F(ServerJourney, AWinInTheGameIsVerifiedAndListed) {
    ASSERT_NO_FATAL_FAILURE(startServerAndPointTheGameAtIt());
    const PlayerProfile ace = newOnlinePlayer("ace", "secret7");
    ASSERT_FALSE(HasFatalFailure());

    // Play Game -> Main Game -> Tutorial: the hint's beam, then swing to the exit.
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(pressForNewScreen("Return"));
    ASSERT_TRUE(pressForNewScreen("Return"));
    ASSERT_TRUE(pressForOutput("Return", "PLAYGAME:"));
    ASSERT_NO_FATAL_FAILURE(winWithBeamThenHold("Right"));
    ASSERT_EQ(closeWindow(), 0) << output();
    const std::vector<std::string> files = replayFiles(root + "/unnamedreplays");
    ASSERT_EQ(files.size(), 1u);
    const Replay won = replayFromBytes(readFile(files[0]));
    ASSERT_EQ(won.loadStatus, Replay::LOADED);
    ASSERT_EQ(won.playerGUID, ace.GUID);
    const MD5Hash simple = won.levelHash;

    ASSERT_NO_FATAL_FAILURE(startProgram());
    const size_t logFrom = serverOutput().size();
    ASSERT_NO_FATAL_FAILURE(syncScoresFromMainMenu());
    screenshot("synced");
    ASSERT_EQ(closeWindow(), 0) << output();
    EXPECT_TRUE(serverSays("replay " + won.replayHash.getString() + " of ace verified: " + std::to_string(won.time) +
                               " ms",
                           logFrom))
        << serverOutput();
    EXPECT_EQ(scoresOf(port, simple), listOfOne(simple, won)) << "the verified win is not the level's list";
    // The game's best times for the level: the server's list taken in.
    LevelHashTable cache = loadScoreCache();
    ASSERT_EQ(cache.levels.count(simple), 1u);
    ASSERT_EQ(cache.levels[simple].scores.size(), 1u);
    EXPECT_EQ(cache.levels[simple].scores.begin()->replayHash, won.replayHash);
    EXPECT_EQ(cache.levels[simple].scores.begin()->time, won.time);
}

// The first tutorial's run of one player is on the server (sent as the game
// sends it). A second player, made in Options, offers the same inputs claimed
// 100 ms faster as his own: refused, never listed nor served. He sees the first
// player's time among the level's best times, downloads that run byte for byte
// and watches it.
TEST_F(ServerJourney, ASecondPlayerWatchesTheFirstOnesRunAndHisFasterClaimIsRefused) {
    ASSERT_NO_FATAL_FAILURE(startServerAndPointTheGameAtIt());
    ASSERT_NO_FATAL_FAILURE(loadLevelsAndRuns());
    const MD5Hash simple = levelNamed(0, "Simple");
    PlayerProfile ace;
    ace.name = "ace";
    ace.GUID = vwtest::playerGUID("ace");
    const RecordedAttempt acesRun = recordWin(simple, ace);
    const std::string wonBytes(acesRun.file.begin(), acesRun.file.end());
    const Replay won = replayFromBytes(wonBytes);
    {
        const std::string login = Body().i32(2).hash(ace.GUID).hash(vwtest::hashOf("secret7")).bytes;
        const std::string made = vwtest::exchange(port, "CreateProfile", login).body();
        ASSERT_EQ(made.size(), 40u) << made;
        Body submit;
        submit.i32(2).i32(1).raw(made.substr(8, 16)).i32(1).i32(static_cast<int32_t>(wonBytes.size())).raw(wonBytes);
        ASSERT_EQ(vwtest::exchange(port, "SubmitReplays", submit.bytes, "POST").body(), Body().i32(2).i32(0).bytes);
        ASSERT_EQ(scoresOf(port, simple), listOfOne(simple, won)) << serverOutput();
    }

    const PlayerProfile bee = newOnlinePlayer("bee", "hunter2");
    ASSERT_FALSE(HasFatalFailure());
    // The first player's inputs as the second one's, claimed 100 ms faster.
    Replay forged = won;
    forged.playerName = bee.name;
    forged.playerGUID = bee.GUID;
    forged.time -= 100;
    const std::vector<char> forgedBytes = forged.buildFile(3);
    ASSERT_NO_FATAL_FAILURE(fileAsTheGameDoes(forgedBytes));
    const MD5Hash forgedId = replayFromBytes(std::string(forgedBytes.begin(), forgedBytes.end())).replayHash;

    ASSERT_NO_FATAL_FAILURE(startProgram());
    const size_t logFrom = serverOutput().size();
    ASSERT_NO_FATAL_FAILURE(syncScoresFromMainMenu());
    EXPECT_TRUE(serverSays("replay " + forgedId.getString() + " of bee refused: ", logFrom)) << serverOutput();
    EXPECT_EQ(scoresOf(port, simple), listOfOne(simple, won)) << "the forged run is listed";
    EXPECT_EQ(vwtest::exchange(port, "GetReplays", Body().i32(2).i32(1).hash(forgedId).bytes, "POST").body(),
              Body().i32(2).i32(1).i32(0).bytes)
        << "the forged run is served";

    // Level Select -> Tutorials -> the level's replays: the first player's
    // time is there, its run only on the server until downloaded.
    ASSERT_TRUE(moveCursor("Up", 0.1));  // from Sync Scores back to Play Game
    ASSERT_NO_FATAL_FAILURE(openLevelSelect());
    ASSERT_NO_FATAL_FAILURE(openEntry("lev/Tutorials"));
    ASSERT_TRUE(browseTo("lev/Tutorials/Simple.quib"));
    size_t from = output().size();
    ASSERT_TRUE(press("space"));  // the level's replays
    ASSERT_TRUE(waitForOutput("replay doesnt exist and is on server", 30, from));
    ASSERT_TRUE(programTimePassed(BROWSER_LIST_CHANGE));
    screenshot("best-times-with-ace");
    ASSERT_TRUE(browseTo("DOWNLOAD"));
    const std::string downloaded = root + "/unnamedreplays/" + won.replayHash.getString() + ".rep";
    ASSERT_TRUE(press("Return"));
    ASSERT_TRUE(vwtest::StepDeadline(60).waitFor([&] { return readFile(downloaded) == wonBytes; }))
        << "the first player's run was not downloaded byte for byte";
    ASSERT_TRUE(programTimePassed(BROWSER_LIST_CHANGE));
    ASSERT_TRUE(browseTo(won.replayHash.getString() + ".rep"));
    ASSERT_NO_FATAL_FAILURE(watchSelectedReplay(won.time));
    screenshot("ace's-run-watched");
    ASSERT_EQ(closeWindow(), 0) << output();

    LevelHashTable cache = loadScoreCache();
    const LevelScore* aces = nullptr;
    for (const LevelScore& s : cache.levels[simple].scores)
        if (s.playerGUID == ace.GUID) aces = &s;
    ASSERT_NE(aces, nullptr) << "the first player's time is not among the best times";
    EXPECT_EQ(aces->time, won.time);
    EXPECT_EQ(aces->replayHash, won.replayHash);
}

// A player whose wins on every Gosu level are recorded from the levels' known
// winning runs (headless, as the game records them) syncs: the server plays
// each through and opens Zesty, which the Play Game menu then starts. A run
// of the same player with a stored full state moved is refused and not listed.
TEST_F(ServerJourney, VerifiedWinsOnEveryGosuLevelOpenZesty) {
    ASSERT_NO_FATAL_FAILURE(startServerAndPointTheGameAtIt());
    const PlayerProfile gus = newOnlinePlayer("gus", "pass42");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_LT(gus.unlocked[4], 0) << "Zesty is open before any win";

    ASSERT_NO_FATAL_FAILURE(loadLevelsAndRuns());
    const std::vector<MD5Hash> gosu = catalog.levelsOfTier(3);
    ASSERT_GE(gosu.size(), 1u);
    std::vector<Replay> wins;
    for (const MD5Hash& level : gosu) {
        const RecordedAttempt a = recordWin(level, gus);
        ASSERT_NO_FATAL_FAILURE(fileAsTheGameDoes(a.file));
        wins.push_back(replayFromBytes(std::string(a.file.begin(), a.file.end())));
    }
    // A Noob level won, then its first stored full state moved by a unit.
    Replay moved;
    bool movedOne = false;
    for (const MD5Hash& level : catalog.levelsOfTier(1)) {
        RecordedAttempt won = recordWin(level, gus);
        for (ReplayTick& t : won.replay.keyTicks)
            if (t.fullData && !movedOne) {
                t.pos.y += 1.0f;
                movedOne = true;
            }
        if (movedOne) {
            moved = won.replay;
            break;
        }
    }
    ASSERT_TRUE(movedOne) << "no Noob run holds a full state";
    const std::vector<char> movedBytes = moved.buildFile(5);
    ASSERT_NO_FATAL_FAILURE(fileAsTheGameDoes(movedBytes));
    const MD5Hash movedId = replayFromBytes(std::string(movedBytes.begin(), movedBytes.end())).replayHash;

    ASSERT_NO_FATAL_FAILURE(startProgram());
    const size_t logFrom = serverOutput().size();
    ASSERT_NO_FATAL_FAILURE(syncScoresFromMainMenu());
    EXPECT_TRUE(serverSays("replay " + movedId.getString() + " of gus refused: ", logFrom)) << serverOutput();
    for (const Replay& w : wins)
        EXPECT_EQ(scoresOf(port, w.levelHash), listOfOne(w.levelHash, w)) << catalog.levelName(w.levelHash);
    EXPECT_EQ(scoresOf(port, moved.levelHash), Body().i32(2).i32(0).bytes) << "the moved run is listed";

    // Play Game -> Main Game: left of the first tier comes the last one open.
    ASSERT_TRUE(moveCursor("Up", 0.1));  // from Sync Scores back to Play Game
    ASSERT_TRUE(pressForNewScreen("Return"));
    ASSERT_TRUE(pressForNewScreen("Return"));
    screenshot("tiers-after-sync");
    ASSERT_TRUE(press("Left"));
    ASSERT_TRUE(pressForOutput("Return", "media/music/Zesty.ogg")) << "Zesty did not start";
    ASSERT_EQ(closeWindow(), 0) << output();
    EXPECT_EQ(loadProfiles().getCurrentProfile().unlocked[4], 0);
}

}  // namespace
