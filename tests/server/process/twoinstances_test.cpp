// Two vaultwing-server processes on one PostgreSQL database serve one
// population of players: nothing a request needs lives in one instance.
// The replays are genuine wins, recorded as the game records them on levels
// that both instances load, and verified for real.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "levelrun.h"
#include "replayrecorder.h"
#include "../server_fixture.h"
#include "../testdatabase.h"
#include "server_process.h"
#include "serverreply.h"

namespace {

using vwtest::RawReply;
using vwtest::ServerProcess;
using vwtest::StoreKind;

const std::string kLevelRoot = std::string(VW_TEST_DATA_DIR) + "/../../../levels";
const std::string kRunsFile = std::string(VW_TEST_DATA_DIR) + "/../../levels/winning_runs.txt";
const char* const kLevels[] = {"Tutorials/Simple", "Tutorials/1st Attempt", "Tutorials/Hook", "Tutorials/Coin Clasp"};

struct Win {
    MD5Hash level;
    std::vector<uint8_t> file;
    MD5Hash replay;
    int timeMs = 0;
};

class TwoInstancesTest : public vwtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::string error;
        ASSERT_TRUE(db.create(StoreKind::Postgres, tempDir(), error)) << error;
        ASSERT_EQ(mkdir(path("levels").c_str(), 0700), 0);
        const auto runs = levelrun::parseRuns(levelrun::readText(kRunsFile));
        guid = vwtest::playerGUID("Ada");
        password.setPlainText("p\0w\0", 4);
        for (const char* id : kLevels) {
            QuibLevel level;
            ASSERT_TRUE(levelrun::loadLevelSource(kLevelRoot + "/" + id + ".txt", level, error)) << error;
            ASSERT_EQ(level.save(path("levels/level" + std::to_string(wins.size()) + ".quib")), QuibLevel::SAVE_OK);
            RecordedAttempt a = recordAttempt(level, levelrun::runKeys(runs.at(id)), "Ada", guid, 7);
            ASSERT_TRUE(a.won) << id;
            wins.push_back({level.hash, std::vector<uint8_t>(a.file.begin(), a.file.end()), a.replay.replayHash,
                            a.replay.time});
        }
        for (int i = 0; i < 2; ++i) {
            mkdir(path(i ? "b" : "a").c_str(), 0700);
            ASSERT_TRUE(start(i)) << instances[i]->output;
        }
    }
    // A fresh process for instance i, on 127.0.0.1 at a port the system picks.
    bool start(int i) {
        instances[i] = std::make_unique<ServerProcess>();
        ports[i] = -1;
        if (!instances[i]->start({"--bind", "127.0.0.1", "--port", "0", "--data", path(i ? "b" : "a"), "--database",
                                  db.url(), "--levels-package", "", "--levels-folder", path("levels"),
                                  "--fast-password-hashing"}))
            return false;
        ports[i] = instances[i]->port();
        return ports[i] > 0;
    }

    RawReply ask(int i, const std::string& op, const std::string& body, const char* method = "GET") {
        return vwtest::exchange(ports[i], op, body, method);
    }
    // Logs Ada in (creating her first, when asked) through instance i.
    MD5Hash login(int i, bool create) {
        RawReply r = ask(i, create ? "CreateProfile" : "RetrieveProfile", buildLoginRequest(guid, password));
        LoginReply l;
        EXPECT_EQ(r.status(), 200);
        EXPECT_TRUE(parseLoginReply(r.body(), l));
        EXPECT_EQ(l.code, 0);
        return l.token;
    }
    std::string submitBody(const MD5Hash& token, const std::vector<size_t>& which) {
        std::vector<std::string> files;
        for (size_t w : which) files.push_back(vwtest::asString(wins[w].file));
        return buildSubmitRequest(token, files);
    }
    // What instance i says of every win: held (not wanted), listed, served.
    struct Seen {
        bool wanted = false, listed = false, served = false, exact = false;
    };
    std::vector<Seen> look(int i) {
        std::vector<Seen> seen(wins.size());
        std::vector<MD5Hash> ids, levels;
        for (const Win& w : wins) {
            ids.push_back(w.replay);
            levels.push_back(w.level);
        }
        std::vector<MD5Hash> wanted;
        EXPECT_TRUE(parseNeededReplaysReply(ask(i, "GetNeededReplays", buildHashListRequest(ids)).body(), wanted));
        std::vector<ServerLevelScores> scores;
        EXPECT_TRUE(parseScoresReply(ask(i, "GetScores", buildGetScoresRequest(levels)).body(), scores));
        const std::string replies = ask(i, "GetReplays", buildHashListRequest(ids), "POST").body();
        std::vector<ReplayEntry> entries;
        EXPECT_TRUE(parseReplaysReply(replies, ids.size(), entries));
        for (size_t w = 0; w < wins.size(); ++w) {
            for (const MD5Hash& h : wanted) seen[w].wanted |= h == wins[w].replay;
            for (const ServerLevelScores& l : scores)
                for (const ServerScore& s : l.scores)
                    seen[w].listed |= s.replayHash == wins[w].replay && s.playerGUID == guid &&
                                      s.time == wins[w].timeMs && l.levelHash == wins[w].level;
            if (w < entries.size() && entries[w].size >= 8) {
                seen[w].served = true;
                seen[w].exact = replies.compare(entries[w].offset, entries[w].size, vwtest::asString(wins[w].file)) == 0;
            }
        }
        return seen;
    }

    vwtest::TestDatabase db;
    std::unique_ptr<ServerProcess> instances[2];
    int ports[2] = {-1, -1};
    std::vector<Win> wins;
    MD5Hash guid, password;
};

TEST_F(TwoInstancesTest, APlayerCreatedThroughOneLogsInThroughTheOther) {
    const MD5Hash token = login(0, true);
    const MD5Hash again = login(1, false);
    EXPECT_NE(token, again);
    // The name is taken on both; a wrong password is refused by both.
    LoginReply l;
    ASSERT_TRUE(parseLoginReply(ask(1, "CreateProfile", buildLoginRequest(guid, password)).body(), l));
    EXPECT_EQ(l.code, 1);
    MD5Hash wrong;
    wrong.setPlainText("x", 1);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(parseLoginReply(ask(i, "RetrieveProfile", buildLoginRequest(guid, wrong)).body(), l));
        EXPECT_EQ(l.code, 4) << i;
    }
    // Either token works on either instance (a refused one gets every tier
    // back locked, the first included).
    const int unlocked[NUM_UNLOCK_TIERS] = {100, 0, 0, 0, -1, -1};
    for (const MD5Hash& t : {token, again, wrong})
        for (int i = 0; i < 2; ++i) {
            int32_t values[NUM_UNLOCK_TIERS];
            ASSERT_TRUE(parseUnlockedLevelsReply(
                ask(i, "UpdateUnlockedLevels", buildUnlockedLevelsRequest(t, unlocked)).body(), values));
            EXPECT_EQ(values[0], t == wrong ? -1 : 100) << i;
        }
}

TEST_F(TwoInstancesTest, AReplayUploadedToOneIsServedByTheOther) {
    const MD5Hash token = login(0, true);
    int32_t result = 1;
    ASSERT_TRUE(parseSubmitReply(ask(0, "SubmitReplays", submitBody(token, {0}), "POST").body(), result));
    EXPECT_LE(result, 0);
    const std::vector<Seen> seen = look(1);
    EXPECT_FALSE(seen[0].wanted);
    EXPECT_TRUE(seen[0].listed);
    EXPECT_TRUE(seen[0].exact) << instances[0]->output;
    EXPECT_TRUE(seen[1].wanted);
    EXPECT_FALSE(seen[1].listed);
}

TEST_F(TwoInstancesTest, TwoInstancesVerifyingOneReplayAtOnceCountItOnce) {
    const MD5Hash token = login(0, true);
    const std::string body = submitBody(token, {0, 1});
    RawReply replies[2];
    std::thread other([&] { replies[1] = ask(1, "SubmitReplays", body, "POST"); });
    replies[0] = ask(0, "SubmitReplays", body, "POST");
    other.join();
    for (const RawReply& r : replies) {
        int32_t result = 1;
        ASSERT_TRUE(parseSubmitReply(r.body(), result));
        EXPECT_LE(result, 0);
    }
    for (int i = 0; i < 2; ++i) {
        std::vector<Seen> seen = look(i);
        EXPECT_TRUE(seen[0].listed && seen[0].exact && seen[1].listed && seen[1].exact) << i;
    }
    // Held once: one row per replay, one score per level.
    std::string error;
    std::unique_ptr<ScoreStore> store = db.open(error);
    ASSERT_TRUE(store) << error;
    for (size_t w : {0u, 1u}) {
        std::vector<StoredScore> best;
        ASSERT_EQ(store->runs().bestScores(wins[w].level, 10, best), StoreStatus::Ok);
        EXPECT_EQ(best.size(), 1u);
    }
    ASSERT_TRUE(db.admin("DO $$ BEGIN IF (SELECT count(*) FROM replays) <> 2 OR (SELECT count(*) FROM replay_files) <> 2"
                         " THEN RAISE EXCEPTION 'counted twice'; END IF; END $$"));
}

TEST_F(TwoInstancesTest, AnInstanceKilledMidUploadLeavesNothingHalfWritten) {
    const MD5Hash token = login(0, true);
    const std::string body = submitBody(token, {0, 1, 2, 3});
    const std::string header = "POST /vaultwing/vaultwingservice.asmx/SubmitReplays HTTP/1.0\r\nHost: 127.0.0.1\r\n"
                               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    // Killed while the body is still arriving, then (restarted) killed as soon
    // as the whole body is sent, while it verifies and stores.
    for (bool whole : {false, true}) {
        int fd = vwtest::connectToLoopback(static_cast<uint16_t>(ports[0]));
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(vwtest::sendAll(fd, header + body.substr(0, whole ? body.size() : body.size() / 2)));
        instances[0]->signal(SIGKILL);
        EXPECT_EQ(instances[0]->waitExit(), -1) << "killed";
        close(fd);
        const std::vector<Seen> seen = look(1);
        for (size_t w = 0; w < wins.size(); ++w) {
            // Either whole (held, listed, served byte for byte) or not there at all (asked for again).
            EXPECT_NE(seen[w].wanted, seen[w].listed) << w;
            EXPECT_EQ(seen[w].listed, seen[w].served) << w;
            EXPECT_EQ(seen[w].served, seen[w].exact) << w;
            if (!whole) EXPECT_TRUE(seen[w].wanted) << "nothing of a body cut short is kept";
        }
        ASSERT_TRUE(start(0)) << instances[0]->output;
    }
    // What the killed instance did not keep is taken again, through either.
    int32_t result = 1;
    ASSERT_TRUE(parseSubmitReply(ask(1, "SubmitReplays", body, "POST").body(), result));
    EXPECT_LE(result, 0);
    for (const Seen& s : look(0)) EXPECT_TRUE(s.listed && s.exact && !s.wanted);
}

}  // namespace

namespace {

class PostgresStartTest : public vwtest::TempDirTest {};

TEST_F(PostgresStartTest, AnUnreachableDatabaseStopsTheStartWithoutPrintingItsPassword) {
    ServerProcess p;
    // Port 1 on the loopback: nothing listens there.
    ASSERT_TRUE(p.start({"--bind", "127.0.0.1", "--port", "0", "--data", tempDir(), "--levels-package", "", "--database",
                         "postgresql://ada:s3cr3t-word@127.0.0.1:1/scores?connect_timeout=5"}));
    EXPECT_EQ(p.waitExit(), 1) << p.output;
    EXPECT_NE(p.output.find("PostgreSQL"), std::string::npos) << p.output;
    EXPECT_EQ(p.output.find("s3cr3t-word"), std::string::npos) << p.output;
}

}  // namespace
