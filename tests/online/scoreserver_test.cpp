// The seven score-server operations end to end against the loopback server:
// what each sends, what a good reply changes, and that a bad reply changes
// nothing and shows "ERROR: Internal server error.".
#include <climits>

#include "logger.h"
#include "online_fixture.h"
#include "serverreply.h"
#include "serverworkers.h"

using namespace vwtest;

namespace {

const char* INTERNAL = "ERROR: Internal server error.";

// Each test sets its reply with answer or answerRaw first, then calls a client operation that
// finishes before it returns, and then looks at the recorded request and the client's data. Both
// helpers go through serve, which replaces the server and points the settings at its new port, so
// a loop over cases starts each row with an empty request record.
class ScoreServerTest : public OnlineTest {
protected:
    // A server that answers every request with the same body.
    void answer(const std::string& body) {
        // The body is captured by value because the handler runs later on the server's thread,
        // after answer has returned and its parameter is gone.
        serve([body](const ReceivedRequest&) { return ok(body); });
    }
    // Takes the whole reply, status line and headers included, for cases where the status itself
    // is what the client must judge.
    void answerRaw(const std::string& raw) {
        serve([raw](const ReceivedRequest&) {
            ServerReply r;
            r.raw = raw;
            return r;
        });
    }
    // Counts since the last answer or answerRaw. The check is EXPECT, since ASSERT cannot be used
    // in a function that returns a value; with no request it hands back an empty one, so the test
    // fails on its comparisons instead of reading past the end.
    ReceivedRequest onlyRequest() {
        auto got = server->requests();
        EXPECT_EQ(got.size(), 1u);
        return got.empty() ? ReceivedRequest() : got[0];
    }
    // Looks up with find, because operator[] would add a missing level to the cache and so change
    // the level count that some tests compare.
    size_t scoreCount(const MD5Hash& level) {
        auto it = cache().levels.find(level);
        return it == cache().levels.end() ? 0 : it->second.scores.size();
    }
};

TEST_F(ScoreServerTest, AddressComesFromTheOnlineSettings) {
    struct Case {
        const char* host;  // nullptr: not set
        const char* port;
        std::string wantHost;
        uint16_t wantPort;
    };
    // Host and port fall back separately: the third row keeps its host and gets port 80. Port
    // 70000 is above 65535 and would turn into 4464 if it were just cut to 16 bits; 0 and the
    // half-numeric "12ab" are refused as well.
    const Case cases[] = {
        {nullptr, nullptr, DEFAULT_SCORE_SERVER_HOST, 80},
        {"127.0.0.1", "8080", "127.0.0.1", 8080},
        {"scores.example.net", nullptr, "scores.example.net", 80},
        {"evil\r\nX-Injected: 1", "0", DEFAULT_SCORE_SERVER_HOST, 80},
        {"host name", "70000", DEFAULT_SCORE_SERVER_HOST, 80},
        {"", "12ab", DEFAULT_SCORE_SERVER_HOST, 80},
    };
    for (const Case& c : cases) {
        // Starting without the section keeps a nullptr field truly unset; otherwise the value of
        // the row before would still be there.
        g_config.sections.erase("Online");
        if (c.host) g_config.entry("Online", "host").value = c.host;
        if (c.port) g_config.entry("Online", "port").value = c.port;
        loadScoreServerAddress();
        EXPECT_EQ(scoreServerHost, c.wantHost) << (c.host ? c.host : "(none)");
        EXPECT_EQ(scoreServerPort, c.wantPort) << (c.port ? c.port : "(none)");
    }
    // Reading the settings adds nothing to config.ini.
    g_config.sections.erase("Online");
    // entry() creates what it is asked for, as the loop above relies on, so a loader that read
    // through it would leave an "Online" section behind.
    loadScoreServerAddress();
    EXPECT_EQ(g_config.sections.count("Online"), 0u);
}

// Collects the log's lines: in the game they go to log.txt.
class LogLines : public Qor::LogListener {
public:
    std::string text;
    // The integer argument is ignored, so lines are collected whatever it holds.
    void print(int, const char* line) override { text += std::string(line) + "\n"; }
};

// A refused address is told in the log as well, where a player who finds no
// server can look; a good one adds nothing.
TEST_F(ScoreServerTest, RefusedAddressSettingsAreLogged) {
    Qor::SmartPtr<LogLines> log(Qor::smartNew<LogLines>());
    Qor::Logger::listeners.push_back(log);
    g_config.sections.erase("Online");
    g_config.entry("Online", "host").value = "127.0.0.1";
    g_config.entry("Online", "port").value = "8080";
    loadScoreServerAddress();
    // Checked before the bad values are set, since text keeps growing and could not tell later
    // which address caused a line.
    EXPECT_EQ("", log->text);
    g_config.entry("Online", "host").value = "evil\r\nX-Injected: 1";
    g_config.entry("Online", "port").value = "70000";
    loadScoreServerAddress();
    // The listener list is global, so the collector must leave it before the test ends or it would
    // go on receiving the lines of later tests. The local pointer keeps the object alive for the
    // checks below.
    Qor::Logger::listeners.pop_back();
    EXPECT_NE(log->text.find("Online host setting is not a host name"), std::string::npos) << log->text;
    EXPECT_NE(log->text.find("Online port setting is not a port"), std::string::npos) << log->text;
    EXPECT_EQ(log->text.find("X-Injected"), std::string::npos) << "the refused text itself stays out";
}

TEST_F(ScoreServerTest, GetScoresMergesTheServersList) {
    MD5Hash level = hashOf("level"), ann = hashOf("ann"), bob = hashOf("bob");
    cache().levels[level];  // known here, so asked for
    // Reply layout: version 2, the number of levels, then for each level its hash, its score count
    // and the scores, each a time, a player hash and a replay hash. The slower score comes first
    // on purpose.
    answer(Body()
               .i32(2)
               .i32(1)
               .hash(level)
               .i32(2)
               .i32(5000)
               .hash(ann)
               .hash(hashOf("r1"))
               .i32(4000)
               .hash(bob)
               .hash(hashOf("r2"))
               .bytes);
    downloadScores();
    EXPECT_FALSE(failed()) << status();
    ReceivedRequest r = onlyRequest();
    EXPECT_EQ(r.path, "/vaultwing/vaultwingservice.asmx/GetScores");
    EXPECT_EQ(r.method, "GET");
    // The integer just before the hashes is the number of levels: 1 here, 2 in the next test with
    // two cached levels.
    EXPECT_EQ(r.body, Body().i32(2).i32(10).i32(1).i32(1).hash(level).bytes);
    ASSERT_EQ(scoreCount(level), 2u);
    // The reply listed 5000 before 4000, so finding 4000 at begin() shows that scores are kept by
    // time and not in order of arrival.
    const LevelScore& best = *cache().levels[level].scores.begin();
    EXPECT_EQ(best.time, 4000);
    EXPECT_EQ(best.playerGUID, bob);
    // The reply carries no flags; the client sets both itself when it merges a score.
    EXPECT_EQ(best.flags, LevelScore::COMPLETED | LevelScore::FROM_SERVER);
}

TEST_F(ScoreServerTest, GetScoresSendsEveryLevelOfTheCache) {
    MD5Hash a = hashOf("a"), b = hashOf("b");
    cache().levels[a];
    cache().levels[b];
    // A level count of 0 is a good reply, not an error.
    answer(Body().i32(2).i32(0).bytes);
    downloadScores();
    EXPECT_FALSE(failed());
    // The client sends the hashes in ascending order, and the order of two digests does not follow
    // their texts, so the expected order is worked out here.
    std::vector<MD5Hash> sorted{a, b};
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(onlyRequest().body, Body().i32(2).i32(10).i32(1).i32(2).hash(sorted[0]).hash(sorted[1]).bytes);
}

TEST_F(ScoreServerTest, BadScoreRepliesChangeNothing) {
    MD5Hash level = hashOf("level"), me = hashOf("me");
    addScore(level, me, hashOf("mine"), 9000);
    // A well-formed body of 64 bytes: 4 + 4 + 16 + 4 + 4 + 16 + 16. The "cut short" case sends 61
    // of them, so its last replay hash is incomplete.
    std::string full = Body().i32(2).i32(1).hash(level).i32(1).i32(1).hash(me).hash(hashOf("x")).bytes;
    struct Case {
        const char* name;
        std::string raw;
        std::string message;
    };
    const std::string okHead = "HTTP/1.0 200 OK\r\n\r\n";
    // The INT_MAX counts come with no entries behind them, so a count has to be held against the
    // bytes that are left; multiplied by an entry size it would overflow an int. "BROKEN" contains
    // the letters OK, so success must come from the status code and not from a text search.
    const Case cases[] = {
        {"huge level count", okHead + Body().i32(2).i32(INT_MAX).bytes, INTERNAL},
        {"huge score count", okHead + Body().i32(2).i32(1).hash(level).i32(INT_MAX).bytes, INTERNAL},
        {"cut short", okHead + full.substr(0, full.size() - 3), INTERNAL},
        {"only a version", okHead + Body().i32(2).bytes, INTERNAL},
        {"bad version", okHead + Body().i32(3).i32(0).bytes,
         "ERROR: Please upgrade Vaultwing\nbefore syncing scores."},
        {"wrong status", "HTTP/1.0 404 Not Found\r\n\r\n" + full, INTERNAL},
        {"failure whose text holds OK", "HTTP/1.0 500 BROKEN\r\n\r\n" + full, INTERNAL},
    };
    for (const Case& c : cases) {
        answerRaw(c.raw);
        // Clears the error and text of the row before, without which failed() would be true
        // already and prove nothing.
        resetStatus();
        downloadScores();
        EXPECT_TRUE(failed()) << c.name;
        EXPECT_EQ(status(), c.message) << c.name;
        EXPECT_EQ(scoreCount(level), 1u) << c.name;
        EXPECT_EQ(cache().levels.size(), 1u) << c.name;
    }
}

TEST_F(ScoreServerTest, LoginReplies) {
    PlayerProfile jo;
    jo.name = "jo";
    jo.online = 1;
    jo.buildGUID();
    // The copies still hold jo's GUID, so buildGUID has to run again after each change of name.
    PlayerProfile JO = jo;
    JO.name = "JO";
    JO.buildGUID();
    PlayerProfile other = jo;
    other.name = "mallory";
    other.buildGUID();
    MD5Hash token = hashOf("token");
    struct Case {
        const char* name;
        bool create;
        std::string reply;
        bool succeeded;
        std::string message;  // empty: no error
        MD5Hash guidAfter;
    };
    // A good login reply is version, code 0 and a 16-byte token, 24 bytes in all; 40 bytes add a
    // GUID. That GUID is taken over for the same name in other letter case, but ignored for
    // another player, and the login succeeds either way. Code 0 with a 5-byte rest is too short
    // for a token and counts as a server error.
    const Case cases[] = {
        {"24 bytes", false, Body().i32(2).i32(0).hash(token).bytes, true, "", jo.GUID},
        {"40 bytes: server's letter case", true, Body().i32(2).i32(0).hash(token).hash(JO.GUID).bytes, true,
         "", JO.GUID},
        {"40 bytes: another player", false, Body().i32(2).i32(0).hash(token).hash(other.GUID).bytes, true, "",
         jo.GUID},
        {"code 0 without token", false, Body().i32(2).i32(0).raw("short").bytes, false, INTERNAL, jo.GUID},
        {"code 1", true, Body().i32(2).i32(1).bytes, false, "User already exists.", jo.GUID},
        {"code 2", true, Body().i32(2).i32(2).bytes, false, "User name contains invalid characters.",
         jo.GUID},
        {"code 3", false, Body().i32(2).i32(3).bytes, false, "Password is invalid.", jo.GUID},
        {"code 4", false, Body().i32(2).i32(4).bytes, false, "Unable to login.", jo.GUID},
        {"code 9", false, Body().i32(2).i32(9).bytes, false, "Server returned invalid code.", jo.GUID},
    };
    for (const Case& c : cases) {
        answer(c.reply);
        resetStatus();
        ServerLoginInfo info;
        info.playerGUID = jo.GUID;
        info.passwordHash = hashOf("password digest");
        info.createProfile = c.create;
        // Takes info by reference, reading the request from it and writing the outcome back, so a
        // fresh one is built for each row.
        requestProfile(info);
        ReceivedRequest r = onlyRequest();
        EXPECT_EQ(r.path, std::string("/vaultwing/vaultwingservice.asmx") +
                              (c.create ? "/CreateProfile" : "/RetrieveProfile"))
            << c.name;
        // The digest is computed anew here because info no longer holds it after the call.
        EXPECT_EQ(r.body, Body().i32(2).hash(jo.GUID).hash(hashOf("password digest")).bytes) << c.name;
        // The digest is not kept once it went out.
        EXPECT_EQ(info.passwordHash, MD5Hash()) << c.name;
        EXPECT_EQ(info.succeeded, c.succeeded) << c.name;
        EXPECT_EQ(failed(), !c.message.empty()) << c.name;
        if (!c.message.empty()) EXPECT_EQ(status(), c.message) << c.name;
        if (c.succeeded) EXPECT_EQ(info.authToken, token) << c.name;
        EXPECT_EQ(info.playerGUID, c.guidAfter) << c.name;
    }
}

TEST_F(ScoreServerTest, UnlockedLevelsOnlyRise) {
    PlayerProfile& p = addCurrentPlayer("ann", 1);
    int local[6] = {100, 0, 5, 5, -1, -1};
    for (int i = 0; i < 6; ++i) p.unlocked[i] = local[i];
    MD5Hash token = p.authToken;
    // Version 2, a second integer that must not matter (777), then six levels. Each slot ends up
    // with the larger of local and server value: 100 against 50 stays 100, 5 against 9 becomes 9,
    // -1 against 2 becomes 2.
    answer(Body().i32(2).i32(777).i32(50).i32(1).i32(3).i32(9).i32(2).i32(-1).bytes);
    updateUnlockedLevels();
    EXPECT_FALSE(failed());
    // Success leaves the progress text in place; there is no closing message.
    EXPECT_EQ(status(), "Updating unlocked levels...");
    ReceivedRequest r = onlyRequest();
    EXPECT_EQ(r.path, "/vaultwing/vaultwingservice.asmx/UpdateUnlockedLevels");
    EXPECT_EQ(r.body, Body().i32(2).hash(token).i32(6).i32(100).i32(0).i32(5).i32(5).i32(-1).i32(-1).bytes);
    const int want[6] = {100, 1, 5, 9, 2, -1};
    PlayerProfile& after = profiles().getCurrentProfile();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(after.unlocked[i], want[i]) << i;
}

TEST_F(ScoreServerTest, UnlockedLevelsShortReplyChangesNothing) {
    PlayerProfile& p = addCurrentPlayer("ann", 1);
    // Two leading integers and five levels make 28 bytes, one level short of the full 32.
    answer(Body().i32(2).i32(0).i32(9).i32(9).i32(9).i32(9).i32(9).bytes);  // 28 bytes
    updateUnlockedLevels();
    EXPECT_EQ(status(), INTERNAL);
    // Slot 1 starts at 0, so a client that applied the five levels it did get would show 9 here.
    EXPECT_EQ(p.unlocked[1], 0);
}

TEST_F(ScoreServerTest, UnlockedLevelsOfALocalPlayerSendNothing) {
    addCurrentPlayer("local", 0);
    answer(Body().i32(2).i32(0).bytes);
    // A known text that must survive: the operation has to return before it touches the status,
    // not merely skip the request.
    g_syncScoresStatus.setStatus("before");
    updateUnlockedLevels();
    EXPECT_TRUE(server->requests().empty());
    EXPECT_EQ(status(), "before");
    EXPECT_FALSE(failed());
}

TEST_F(ScoreServerTest, NeededReplaysKeepOnlyWhatWasOfferedAndWanted) {
    MD5Hash a = hashOf("a"), b = hashOf("b"), stranger = hashOf("stranger");
    std::vector<ReplayUploadInfo> list(2);
    list[0].replayHash = a;
    list[0].localFilename = "unnamedreplays/a.rep";
    list[1].replayHash = b;
    list[1].localFilename = "unnamedreplays/b.rep";
    // Three entries for an offer of two: b is named twice and must be kept once, and the stranger
    // was never offered and is dropped. Having more entries than were offered is no error here,
    // unlike in getReplays.
    answer(Body().i32(2).i32(3).hash(b).hash(stranger).hash(b).bytes);
    getNeededReplays(list);
    EXPECT_FALSE(failed());
    EXPECT_EQ(onlyRequest().body, Body().i32(2).i32(2).hash(a).hash(b).bytes);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].replayHash, b);
    // The reply holds just hashes, so the file name must come from the offered entry.
    EXPECT_EQ(list[0].localFilename, "unnamedreplays/b.rep");
}

TEST_F(ScoreServerTest, NeededReplaysWithNothingOfferedStillAsks) {
    std::vector<ReplayUploadInfo> list;
    answer(Body().i32(2).i32(0).bytes);
    getNeededReplays(list);
    EXPECT_EQ(onlyRequest().body, Body().i32(2).i32(0).bytes);
    EXPECT_TRUE(list.empty());
}

TEST_F(ScoreServerTest, NeededReplaysBadReplyLeavesTheListEmpty) {
    std::vector<ReplayUploadInfo> list(1);
    list[0].replayHash = hashOf("a");
    // The one hash present does match the offer, yet the false count spoils the whole reply. The
    // list must end up empty, so that a caller passing it on has nothing to upload.
    answer(Body().i32(2).i32(INT_MAX).hash(hashOf("a")).bytes);
    getNeededReplays(list);
    EXPECT_EQ(status(), INTERNAL);
    EXPECT_TRUE(list.empty());
}

TEST_F(ScoreServerTest, SubmitReplaysSendsFilesAndAMissingOneEmpty) {
    PlayerProfile& p = addCurrentPlayer("ann", 1);
    ASSERT_EQ(createDirectory("unnamedreplays"), 0);
    // The length is given because the text has a zero byte inside; without it the string would end
    // after "REPLAY", at 6 bytes instead of 9.
    std::string bytes("REPLAY\0\x01\x02", 9);
    ASSERT_TRUE(writeFile("unnamedreplays/A.rep", bytes));
    std::vector<ReplayUploadInfo> list(2);
    list[0].replayHash = hashOf("A");
    list[0].localFilename = "unnamedreplays/A.rep";
    list[1].replayHash = hashOf("B");
    list[1].localFilename = "unnamedreplays/missing.rep";
    answer(Body().i32(2).i32(0).bytes);
    uploadReplays(list);
    EXPECT_FALSE(failed()) << status();
    ReceivedRequest r = onlyRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/vaultwing/vaultwingservice.asmx/SubmitReplays");
    // After the token come the file count 2, then a length and the bytes for each file. The
    // missing file keeps its place as length 0, so the entries still line up with the list.
    EXPECT_EQ(r.body, Body().i32(2).i32(1).hash(p.authToken).i32(2).i32(9).raw(bytes).i32(0).bytes);
}

TEST_F(ScoreServerTest, SubmitReplaysRefusedToken) {
    addCurrentPlayer("ann", 1);
    answer(Body().i32(2).i32(1).bytes);
    // An empty list still sends a request, which is how the refusal, code 1 in the reply, can come
    // back.
    uploadReplays({});
    EXPECT_TRUE(failed());
    EXPECT_EQ(status(), "Couldn't authenticate. Please log in\nagain in the options menu.");
}

TEST_F(ScoreServerTest, GetReplaysWritesFilesAndDropsScoresOfMissingOnes) {
    MD5Hash level = hashOf("level"), gone = hashOf("gone"), kept;
    // Must run before kept is used below, since replayFile fills it with the identity of the
    // replay it builds.
    const std::string replay = replayFile(level, "cy", 2000, kept);
    addScore(level, hashOf("bob"), gone, 1000, 2 | 4);
    addScore(level, hashOf("cy"), kept, 2000, 2 | 4);
    std::vector<ReplayUploadInfo> list(2);
    list[0].replayHash = gone;
    list[0].localFilename = "unnamedreplays/gone.rep";
    list[1].replayHash = kept;
    list[1].localFilename = "unnamedreplays/kept.rep";
    // The reply names no hashes: its entries match the request by position, so length 0 belongs to
    // gone and the second length to kept.
    answer(Body().i32(2).i32(2).i32(0).i32(static_cast<int32_t>(replay.size())).raw(replay).bytes);
    getReplays(list);
    EXPECT_FALSE(failed()) << status();
    ReceivedRequest r = onlyRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.body, Body().i32(2).i32(2).hash(gone).hash(kept).bytes);
    // Count 0: the folder is made, no file, and the score goes.
    EXPECT_FALSE(fileExists("unnamedreplays/gone.rep"));
    EXPECT_EQ(readFile("unnamedreplays/kept.rep"), replay);
    ASSERT_EQ(scoreCount(level), 1u);
    EXPECT_EQ(cache().levels[level].scores.begin()->replayHash, kept);
}

TEST_F(ScoreServerTest, GetReplaysBadReplyWritesNothing) {
    MD5Hash level = hashOf("level"), a = hashOf("a");
    addScore(level, hashOf("bob"), a, 1000, 2 | 4);
    std::vector<ReplayUploadInfo> list(1);
    list[0].replayHash = a;
    list[0].localFilename = "unnamedreplays/a.rep";
    std::string replay(12, 'r');
    struct Case {
        const char* name;
        std::string body;
    };
    // The first case has a complete first entry and is wrong just in its count of 2 for one
    // requested replay, so the reply must be checked as a whole before it is acted on. "Bytes past
    // the end" claims 100 bytes and brings 12.
    const Case cases[] = {
        {"more entries than asked", Body().i32(2).i32(2).i32(12).raw(replay).i32(0).bytes},
        {"negative byte count", Body().i32(2).i32(1).i32(-4).bytes},
        {"bytes past the end", Body().i32(2).i32(1).i32(100).raw(replay).bytes},
        {"huge entry count", Body().i32(2).i32(INT_MAX).bytes},
    };
    for (const Case& c : cases) {
        answer(c.body);
        resetStatus();
        getReplays(list);
        EXPECT_EQ(status(), INTERNAL) << c.name;
        EXPECT_FALSE(fileExists("unnamedreplays/a.rep")) << c.name;
        // The score stays, unlike after a good reply with length 0, which removes it.
        EXPECT_EQ(scoreCount(level), 1u) << c.name;
    }
}

TEST_F(ScoreServerTest, GetReplaysNeverWritesOutsideItsFolder) {
    // The folder has to exist beforehand: without it a path through "unnamedreplays/.." could not
    // be opened, and the test would pass for the wrong reason.
    ASSERT_EQ(createDirectory("unnamedreplays"), 0);
    MD5Hash level = hashOf("level"), a, b;
    // Both are genuine replays, so the file name is what sets the two entries apart, not their
    // content.
    const std::string replayA = replayFile(level, "ann", 1000, a),
                      replayB = replayFile(level, "bob", 2000, b);
    addScore(level, hashOf("ann"), a, 1000, 2 | 4);
    addScore(level, hashOf("bob"), b, 2000, 2 | 4);
    std::vector<ReplayUploadInfo> list(2);
    list[0].replayHash = a;
    // Resolves to escaped.rep in the current directory, next to the folder, which is where the
    // check below looks.
    list[0].localFilename = "unnamedreplays/../escaped.rep";
    list[1].replayHash = b;
    list[1].localFilename = "unnamedreplays/b.rep";
    answer(Body()
               .i32(2)
               .i32(2)
               .i32(static_cast<int32_t>(replayA.size()))
               .raw(replayA)
               .i32(static_cast<int32_t>(replayB.size()))
               .raw(replayB)
               .bytes);
    getReplays(list);
    // A refused file name is skipped without an error, and the entry after it is still written.
    EXPECT_FALSE(failed());
    EXPECT_FALSE(fileExists("escaped.rep"));
    EXPECT_EQ(readFile("unnamedreplays/b.rep"), replayB);
}

}  // namespace
