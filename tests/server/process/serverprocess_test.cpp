// The vaultwing-server program as an operator runs it: its options, its port,
// and its ends: SIGTERM lets a request in flight finish and exits with 0;
// SIGKILL loses nothing it had acknowledged; any other end exits with 1.
#include <dirent.h>
#include <sys/syscall.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include <sqlite3.h>
#include <sys/stat.h>

#include "game.h"
#include "levelcatalog.h"
#include "levelrun.h"
#include "playername.h"
#include "protocolcodec.h"
#include "quiblevel.h"
#include "replayrecorder.h"
#include "replayverifier.h"
#include "../server_fixture.h"
#include "server_process.h"

using namespace vwtest;

namespace {

const std::string kLevelRoot = std::string(VW_TEST_DATA_DIR) + "/../../../levels";
const std::string kRunsFile = std::string(VW_TEST_DATA_DIR) + "/../../levels/winning_runs.txt";

class ServerProcessTest : public TempDirTest {
protected:
    std::vector<std::string> args(std::vector<std::string> more = {}) {
        std::vector<std::string> a = {"--port", "0", "--bind", "127.0.0.1", "--data", path("data"),
                                      "--fast-password-hashing", "--levels-package", VW_DATA_DAT};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
    static std::string login(const std::string& name, const std::string& pw) {
        return Body().i32(2).hash(playerGUID(name)).hash(hashOf(pw)).bytes;
    }
    static MD5Hash tokenOf(const RawReply& r) {
        MD5Hash t;
        std::string b = r.body();
        if (b.size() >= 24) std::memcpy(t.digest, b.data() + 8, 16);
        return t;
    }
    // A shipped level saved as an operator's level in the data folder, and its
    // winning run recorded by `name` as the game records it (and the level as
    // saved, to record more on).
    std::vector<uint8_t> operatorLevelWon(const std::string& id, const std::string& name, MD5Hash& level,
                                          QuibLevel* saved = nullptr) {
        std::vector<std::string> errors;
        for (const levelrun::Source& s : levelrun::loadLevels(kLevelRoot, errors)) {
            if (s.id() != id) continue;
            mkdir(path("data").c_str(), 0700);
            mkdir(path("data/levels").c_str(), 0700);
            QuibLevel copy = s.level;
            EXPECT_EQ(copy.save(path("data/levels/operator.quib")), QuibLevel::SAVE_OK);
            std::map<std::string, std::string> runs = levelrun::parseRuns(levelrun::readText(kRunsFile));
            RecordedAttempt a = recordAttempt(copy, levelrun::runKeys(runs[id]), name, playerGUID(name), 7);
            EXPECT_TRUE(a.won);
            level = a.replay.levelHash;
            if (saved) *saved = copy;
            return std::vector<uint8_t>(a.file.begin(), a.file.end());
        }
        ADD_FAILURE() << "no level " << id << " in " << kLevelRoot << (errors.empty() ? "" : ": " + errors[0]);
        return {};
    }
    static std::string submit(const MD5Hash& token, const std::vector<std::vector<uint8_t>>& files) {
        Body b;
        b.i32(2).i32(1).hash(token).i32(static_cast<int32_t>(files.size()));
        for (const auto& f : files) b.i32(static_cast<int32_t>(f.size())).raw(asString(f));
        return b.bytes;
    }
    // A ship that touches no key for half an hour on an operator's level
    // (`level`), claiming a win at its last tick: the server plays it through
    // (seconds) before it finds it none.
    Replay idleHalfHourClaimingAWin(MD5Hash& level) {
        QuibLevel saved;
        EXPECT_FALSE(operatorLevelWon("Tutorials/Simple", "Idler", level, &saved).empty());
        Replay idle = recordAttempt(saved, std::vector<uint8_t>(30 * 3600, 0), "Idler", playerGUID("Idler"), 1).replay;
        EXPECT_GT(idle.numTicks, 10 * 3600) << "the idle ship ends its attempt early";
        idle.completed = true;
        idle.time = ticksToMs(idle.numTicks);
        return idle;
    }
    // Waits (up to a minute each) until `text` has been logged `n` times.
    static bool loggedTimes(ServerProcess& p, const std::string& text, size_t n) {
        for (size_t at = 0, seen = 0; seen < n; ++seen, at = p.output.find(text, at) + 1)
            if (!p.waitFor(text, 60, at)) return false;
        return true;
    }
    // SIGTERM: the program ends with 0 within 30 s, each of `fds` answered
    // 503 and closed.
    static void stopAnswering503(ServerProcess& p, const std::vector<int>& fds) {
        p.signal(SIGTERM);
        EXPECT_EQ(p.waitExit(30), 0) << p.output;
        for (int fd : fds) {
            RawReply r = readUntilClosed(fd, 1000);
            EXPECT_TRUE(r.closed);
            EXPECT_EQ(r.status(), 503) << r.bytes;
            close(fd);
        }
    }
    static std::string unlock(const MD5Hash& token) {
        return Body().i32(2).hash(token).i32(6).i32(100).i32(0).i32(0).i32(0).i32(-1).i32(-1).bytes;
    }
};

TEST_F(ServerProcessTest, OptionsThatCannotServeAreRefusedAtStart) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--database", "mysql://x"}, "unknown database URL"},
        {{"--port", "70000"}, "bad value for --port"},
        {{"--frobnicate"}, "unknown option"},
    };
    for (const Case& c : cases) {
        ServerProcess p;
        ASSERT_TRUE(p.start(args(c.args)));
        EXPECT_EQ(p.waitExit(), 2) << c.says;
        EXPECT_NE(p.output.find(c.says), std::string::npos) << p.output;
    }
}

// The bound on the rows kept for a while is the operator's: the one in the
// settings file is the one the database keeps to, from the start on.
TEST_F(ServerProcessTest, TheSettingsBoundOnRowsKeptForAWhileIsTheDatabases) {
    mkdir(path("data").c_str(), 0700);
    {
        std::ofstream ini(path("server.ini"));
        ini << "[Replays]\nkeptrows=1234\n";
    }
    ServerProcess p;
    ASSERT_TRUE(p.start(args({"--config", path("server.ini")})));
    ASSERT_GT(p.port(), 0) << p.output;
    p.signal(SIGTERM);
    ASSERT_EQ(p.waitExit(30), 0) << p.output;
    sqlite3* lite = nullptr;
    ASSERT_EQ(sqlite3_open(path("data/scores.sqlite").c_str(), &lite), SQLITE_OK);
    sqlite3_stmt* read = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(lite, "SELECT bound_rows FROM kept_total WHERE id = 1", -1, &read, nullptr), SQLITE_OK)
        << sqlite3_errmsg(lite);
    ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(read, 0), 1234);
    sqlite3_finalize(read);
    sqlite3_close(lite);
}

TEST_F(ServerProcessTest, SigkillLosesNothingAcknowledged) {
    MD5Hash token;
    {
        ServerProcess p;
        ASSERT_TRUE(p.start(args()));
        int port = p.port();
        ASSERT_GT(port, 0) << p.output;
        RawReply made = exchange(port, "CreateProfile", login("Keeper", "pw"));
        ASSERT_EQ(made.body().size(), 40u) << made.bytes;
        token = tokenOf(made);
        p.signal(SIGKILL);
        EXPECT_EQ(p.waitExit(), -1);
    }
    ServerProcess again;
    ASSERT_TRUE(again.start(args()));
    int port = again.port();
    ASSERT_GT(port, 0) << again.output;
    EXPECT_EQ(exchange(port, "RetrieveProfile", login("keeper", "pw")).body().size(), 40u);
    EXPECT_EQ(exchange(port, "CreateProfile", login("KEEPER", "x")).body(), loginReply(LOGIN_NAME_TAKEN));
    RawReply u = exchange(port, "UpdateUnlockedLevels", unlock(token));
    EXPECT_EQ(u.body().substr(0, 8), Body().i32(2).i32(0).bytes) << "the first token still holds";
    // One log line per request: operation, result, duration.
    EXPECT_TRUE(again.waitFor("RetrieveProfile from 127.0.0.1: 200 code 0 (logged in), "));
    EXPECT_TRUE(again.waitFor(" ms\n"));
}

TEST_F(ServerProcessTest, AVerifiedRunIsListedAndServedAndAForgedOneNeverAcrossAKill) {
    MD5Hash level;
    std::vector<uint8_t> won = operatorLevelWon("Tutorials/Simple", "Runner", level);
    ASSERT_FALSE(won.empty());
    Replay genuine;
    genuine.loadFromMemory(reinterpret_cast<const char*>(won.data()), static_cast<int>(won.size()));
    ASSERT_EQ(genuine.loadStatus, Replay::LOADED);
    Replay faster = genuine;
    faster.time -= 100;  // the same inputs, a shorter claimed time
    std::vector<char> f = faster.buildFile(9);
    std::vector<uint8_t> forged(f.begin(), f.end());
    const std::string scores = Body().i32(2).i32(10).i32(1).i32(1).hash(level).bytes;
    const std::string expectListed =
        Body().i32(2).i32(1).hash(level).i32(1).i32(genuine.time).hash(playerGUID("Runner")).hash(genuine.replayHash).bytes;
    {
        ServerProcess p;
        ASSERT_TRUE(p.start(args()));
        int port = p.port();
        ASSERT_GT(port, 0) << p.output;
        MD5Hash token = tokenOf(exchange(port, "CreateProfile", login("Runner", "pw")));
        RawReply up = exchange(port, "SubmitReplays", submit(token, {forged, won}), "POST");
        ASSERT_EQ(up.body(), submitReply(0)) << up.bytes;
        EXPECT_TRUE(p.waitFor("refused: time mismatch")) << p.output;
        EXPECT_EQ(exchange(port, "GetScores", scores).body(), expectListed);
        // The levels loaded at the start and for each verification print
        // nothing of their own: the output is the server's log alone.
        EXPECT_EQ(p.output.find("numPolys="), std::string::npos) << p.output.substr(0, 2000);
        p.signal(SIGKILL);
        p.waitExit();
    }
    ServerProcess again;
    ASSERT_TRUE(again.start(args()));
    int port = again.port();
    ASSERT_GT(port, 0) << again.output;
    EXPECT_EQ(exchange(port, "GetScores", scores).body(), expectListed);
    RawReply served = exchange(port, "GetReplays", Body().i32(2).i32(2).hash(genuine.replayHash)
                                                       .hash(replayIdentity(forged)).bytes, "POST");
    EXPECT_EQ(served.body(), Body().i32(2).i32(2).i32(static_cast<int32_t>(won.size())).raw(asString(won)).i32(0).bytes);
    RawReply needed = exchange(port, "GetNeededReplays",
                               Body().i32(2).i32(2).hash(genuine.replayHash).hash(replayIdentity(forged)).bytes);
    EXPECT_EQ(needed.body(), Body().i32(2).i32(0).bytes) << "neither is asked for again";
}

// A run stored before fingerprints were kept (as the store of an older server
// holds it): the command fills its fingerprints in and exits; a server fills
// them in while it serves, judging each run again (a copy the older server
// listed is refused), and then a run made from them is refused as a copy.
// The operator lists every copy refused, with the run it copies.
TEST_F(ServerProcessTest, RunsStoredBeforeFingerprintsGetThemByTheCommandOrWhileServing) {
    MD5Hash level;
    QuibLevel saved;
    const std::vector<uint8_t> adas = operatorLevelWon("Gosu/Abyss Walk", "Ada", level, &saved);
    ASSERT_FALSE(adas.empty());
    LevelCatalog catalog;
    ASSERT_EQ(catalog.load("", path("data/levels")), LevelCatalog::LOADED) << catalog.problem();
    const VerifyResult owners = verifyReplay(adas, catalog);
    ASSERT_EQ(owners.outcome, VerifyOutcome::Verified) << owners.reason;
    auto storeBeforeTheUpgrade = [&](const std::string& name, const std::vector<uint8_t>& file,
                                     const VerifyResult& v) {
        SqliteScoreStore store;
        std::string error;
        ASSERT_EQ(store.open(path("data/scores.sqlite"), error), 0) << error;
        StoredAccount a;
        a.nameKey = nameKey(name);
        a.playerGUID = playerGUID(name);
        a.passwordHash = "-";
        ASSERT_EQ(store.accounts().createAccount(a, "", 1), StoreStatus::Ok);
        VerifiedReplay r;
        r.replayHash = v.replayHash;
        r.levelHash = v.levelHash;
        r.nameKey = a.nameKey;
        r.timeMs = v.timeMs;
        r.bytes = file;
        bool best = false;
        ASSERT_EQ(store.runs().addVerifiedReplay(r, 1, best), StoreStatus::Ok);
    };
    storeBeforeTheUpgrade("Ada", adas, owners);
    {
        ServerProcess command;
        ASSERT_TRUE(command.start(args({"--backfill-fingerprints"})));
        EXPECT_EQ(command.waitExit(), 0) << command.output;
        EXPECT_NE(command.output.find("fingerprints filled in for 1 stored runs"), std::string::npos) << command.output;
        EXPECT_EQ(command.output.find("listening on"), std::string::npos) << "it serves nothing";
    }
    // Another run stored the old way, for the server to fill in at its start.
    std::vector<uint8_t> keys = levelrun::runKeys(levelrun::parseRuns(levelrun::readText(kRunsFile)).at("Gosu/Abyss Walk"));
    keys.resize(static_cast<size_t>(levelrun::playKeys(saved, keys).ticks));
    // Bob's presses are Ada's: a long run's presses shifted even a tick lose
    // it, and what is tested here is the fill, not the copy rule's edits.
    const std::vector<uint8_t> later = keys;
    const RecordedAttempt bobs = recordAttempt(saved, later, "Bob", playerGUID("Bob"), 3);
    ASSERT_TRUE(bobs.won);
    const std::vector<uint8_t> bobsFile(bobs.file.begin(), bobs.file.end());
    storeBeforeTheUpgrade("Bob", bobsFile, verifyReplay(bobsFile, catalog));

    ServerProcess p;
    ASSERT_TRUE(p.start(args()));
    const int port = p.port();
    ASSERT_GT(port, 0) << p.output;
    // Ada's run, filled in by the command, prepared for the copy rule before
    // the server serves (Bob's key changes are not known yet).
    EXPECT_NE(p.output.find("held runs prepared for the copy rule: 1 of 1 levels ("), std::string::npos) << p.output;
    EXPECT_TRUE(p.waitFor("fingerprints filled in for 0 stored runs")) << p.output;
    // Bob's run, stored before the rule and taken after Ada's, is refused;
    // Cy's, the same presses again, is a copy of Ada's run (a long run: its
    // presses are more than independent players ever share).
    EXPECT_NE(p.output.find("stored replay " + bobs.replay.replayHash.getString() +
                            " of BOB refused: a copy of a run another player holds (ADA, replay " +
                            owners.replayHash.getString() + ")"),
              std::string::npos)
        << p.output;
    const RecordedAttempt cys = recordAttempt(saved, later, "Cy", playerGUID("Cy"), 3);
    ASSERT_TRUE(cys.won);
    const MD5Hash cy = tokenOf(exchange(port, "CreateProfile", login("Cy", "pw")));
    ASSERT_EQ(exchange(port, "SubmitReplays", submit(cy, {std::vector<uint8_t>(cys.file.begin(), cys.file.end())}),
                       "POST")
                  .body(),
              submitReply(0));
    EXPECT_TRUE(p.waitFor("of Cy refused: a copy of a run another player holds (")) << p.output;
    const std::string scores = Body().i32(2).i32(10).i32(1).i32(1).hash(level).bytes;
    EXPECT_EQ(exchange(port, "GetScores", scores).body(),
              Body().i32(2).i32(1).hash(level).i32(1).i32(owners.timeMs).hash(playerGUID("Ada")).hash(owners.replayHash)
                  .bytes)
        << "Ada's run alone listed";

    ServerProcess listing;
    ASSERT_TRUE(listing.start(args({"--refused-copies", "0"})));
    EXPECT_EQ(listing.waitExit(), 0) << listing.output;
    const std::string ada = " a copy of replay " + owners.replayHash.getString() + " of ADA\n";
    EXPECT_NE(listing.output.find(" replay " + bobs.replay.replayHash.getString() + " of BOB:" + ada),
              std::string::npos)
        << listing.output;
    EXPECT_NE(listing.output.find(" replay " + cys.replay.replayHash.getString() + " of CY:" + ada),
              std::string::npos)
        << listing.output;
}

// The command stops on SIGINT or SIGTERM, within a fraction of a second of
// the run it is playing, and keeps every run it filled in before: the next
// pass finds only the others. Its runs are half-hour idle ships claiming a
// win (each takes seconds to play through, and is logged as one that no
// longer verifies when it is filled in).
TEST_F(ServerProcessTest, TheFillCommandStopsOnASignalKeepingWhatItFilledIn) {
    MD5Hash level;
    Replay idle = idleHalfHourClaimingAWin(level);
    ASSERT_FALSE(HasFailure());
    const int runs = 6;
    {
        SqliteScoreStore store;
        std::string error;
        ASSERT_EQ(store.open(path("data/scores.sqlite"), error), 0) << error;
        for (int n = 0; n < runs; ++n) {
            StoredAccount a;
            a.nameKey = "IDLER" + std::to_string(n);
            a.playerGUID = playerGUID("Idler" + std::to_string(n));
            a.passwordHash = "-";
            ASSERT_EQ(store.accounts().createAccount(a, "", 1), StoreStatus::Ok);
            const std::vector<char> file = idle.buildFile(n + 1);
            VerifiedReplay r;
            r.bytes.assign(file.begin(), file.end());
            r.replayHash = replayIdentity(r.bytes);
            r.levelHash = level;
            r.nameKey = a.nameKey;
            r.timeMs = idle.time;
            bool best = false;
            ASSERT_EQ(store.runs().addVerifiedReplay(r, 1 + n, best), StoreStatus::Ok);
        }
    }
    auto filledIn = [](const ServerProcess& c) {
        const size_t at = c.output.find("fingerprints filled in for ");
        return at == std::string::npos ? -1 : std::atoi(c.output.c_str() + at + 27);
    };
    int filled = 0;
    const struct {
        int sig;
        const char* name;
        const char* after;  // stopped once this is logged
    } stops[] = {{SIGINT, "SIGINT", "no longer verifies"}, {SIGTERM, "SIGTERM", "filling in the fingerprints"}};
    for (const auto& s : stops) {
        SCOPED_TRACE(s.name);
        ServerProcess command;
        ASSERT_TRUE(command.start(args({"--backfill-fingerprints"})));
        ASSERT_TRUE(command.waitFor(s.after)) << command.output;
        command.signal(s.sig);
        EXPECT_EQ(command.waitExit(), 1) << command.output;
        EXPECT_NE(command.output.find(std::string("stopping on ") + s.name), std::string::npos) << command.output;
        EXPECT_NE(command.output.find("not all filled in"), std::string::npos) << command.output;
        const int now = filledIn(command);
        EXPECT_GE(now, 0) << command.output;
        EXPECT_LT(now, runs) << command.output;
        filled += now;
    }
    EXPECT_GE(filled, 1) << "the first stop came after a run was filled in";
    SqliteScoreStore store;
    std::string error;
    ASSERT_EQ(store.open(path("data/scores.sqlite"), error), 0) << error;
    std::vector<UnprintedRun> left;
    ASSERT_EQ(store.runs().runsWithoutFingerprints(100, left), StoreStatus::Ok);
    EXPECT_EQ(static_cast<int>(left.size()), runs - filled) << "what was filled in is kept, and done once";
}

TEST_F(ServerProcessTest, SigtermFinishesTheRequestInFlightThenExitsWithZero) {
    ServerProcess p;
    ASSERT_TRUE(p.start(args({"--log-request-starts"})));
    int port = p.port();
    ASSERT_GT(port, 0) << p.output;
    const std::string body = login("Late", "pw");
    int fd = connectToLoopback(static_cast<uint16_t>(port));
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, "GET /vaultwing/vaultwingservice.asmx/CreateProfile HTTP/1.0\r\nHost: 127.0.0.1\r\n"
                            "Content-Length: 36\r\n\r\n" + body.substr(0, 20)));
    ASSERT_TRUE(p.waitFor("CreateProfile from 127.0.0.1: receiving 36 bytes")) << p.output;
    p.signal(SIGTERM);
    ASSERT_TRUE(p.waitFor("stopping on SIGTERM")) << p.output;
    ASSERT_TRUE(sendAll(fd, body.substr(20)));
    RawReply r = readUntilClosed(fd, 30000);
    close(fd);
    EXPECT_EQ(r.status(), 200);
    EXPECT_EQ(r.body().size(), 40u);
    EXPECT_EQ(p.waitExit(), 0) << p.output;
    EXPECT_NE(p.output.find("stopped"), std::string::npos);

    ServerProcess again;
    ASSERT_TRUE(again.start(args()));
    int port2 = again.port();
    ASSERT_GT(port2, 0);
    EXPECT_EQ(exchange(port2, "RetrieveProfile", login("Late", "pw")).body().size(), 40u) << "nothing lost";
    again.signal(SIGTERM);
    EXPECT_EQ(again.waitExit(), 0);
}

// A stop with bodies held (nearly whole, then silent) and idle connections
// open, from many hosts: each is answered or closed within seconds, and the
// program ends with 0 well within a supervisor's stop timeout.
TEST_F(ServerProcessTest, SigtermWithBodiesHeldEndsWithinSecondsWithZero) {
    ServerProcess p;
    ASSERT_TRUE(p.start(args({"--log-request-starts"})));
    const int port = p.port();
    ASSERT_GT(port, 0) << p.output;
    const int hosts = 8, each = 4;
    std::vector<int> bodies, idle;
    for (int h = 0; h < hosts; ++h) {
        const std::string source = "127.0.3." + std::to_string(h + 1);
        for (int c = 0; c < each; ++c) {
            int fd = connectFrom(source.c_str(), port);
            ASSERT_GE(fd, 0);
            sendAll(fd, requestHead("SubmitReplays", 4000000, "POST") + std::string(64 * 1024, '\0'));
            bodies.push_back(fd);
            idle.push_back(connectFrom(source.c_str(), port));
        }
    }
    ASSERT_TRUE(loggedTimes(p, ": receiving 4000000 bytes", bodies.size())) << p.output;
    stopAnswering503(p, bodies);
    for (int fd : idle) {
        EXPECT_TRUE(readUntilClosed(fd, 1000).closed);
        close(fd);
    }
}

// A stop while uploads of long runs are verified and more wait for the
// verification threads: the verifications are abandoned, what waits is not
// started, every upload is answered 503 at once and nothing of them is
// recorded (the client offers them again), and the program ends with 0 within
// seconds, however long the runs would take to play through.
TEST_F(ServerProcessTest, SigtermAbandonsVerificationsAndEndsWithinSecondsWithZero) {
    MD5Hash level;
    Replay idle = idleHalfHourClaimingAWin(level);
    ASSERT_FALSE(HasFailure());
    ServerProcess p;
    ASSERT_TRUE(p.start(args({"--log-request-starts"})));
    const int port = p.port();
    ASSERT_GT(port, 0) << p.output;
    const MD5Hash token = tokenOf(exchange(port, "CreateProfile", login("Idler", "pw")));
    // Four uploads of ten runs from three hosts, for two verification
    // threads that take one upload of a host at a time: two wait.
    const char* sources[] = {"127.0.5.1", "127.0.5.1", "127.0.5.2", "127.0.5.3"};
    std::vector<int> uploads;
    std::vector<MD5Hash> offered;
    int seed = 1;
    for (const char* source : sources) {
        std::vector<std::vector<uint8_t>> runs;
        for (int k = 0; k < 10; ++k, ++seed) {
            const std::vector<char> file = idle.buildFile(seed);
            runs.emplace_back(file.begin(), file.end());
            offered.push_back(replayIdentity(runs.back()));
        }
        const std::string body = submit(token, runs);
        int fd = connectFrom(source, port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendAll(fd, requestHead("SubmitReplays", body.size(), "POST") + body));
        uploads.push_back(fd);
    }
    ASSERT_TRUE(loggedTimes(p, "SubmitReplays from 127.0.5.", uploads.size())) << p.output;
    stopAnswering503(p, uploads);
    EXPECT_NE(p.output.find("server stopping"), std::string::npos) << p.output;

    ServerProcess again;
    ASSERT_TRUE(again.start(args()));
    const int port2 = again.port();
    ASSERT_GT(port2, 0) << again.output;
    Body asked;
    asked.i32(2).i32(static_cast<int32_t>(offered.size()));
    for (const MD5Hash& id : offered) asked.hash(id);
    EXPECT_EQ(exchange(port2, "GetNeededReplays", asked.bytes).body(), idListReply(offered))
        << "an abandoned run is recorded as nothing, and asked for again";
    again.signal(SIGTERM);
    EXPECT_EQ(again.waitExit(), 0);
}

// The server's descriptor of the socket listening on 127.0.0.1:`port`, as
// the file system of /proc names it; -1 when none.
int listeningDescriptor(pid_t pid, int port) {
    std::ifstream tcp("/proc/net/tcp");
    std::string line, inode;
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    while (std::getline(tcp, line)) {
        std::istringstream f(line);
        std::string slot, address, remote, state, queues, timer, retransmits, uid, timeout;
        f >> slot >> address >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (address == local && state == "0A") break;  // 0A: listening
        inode.clear();
    }
    if (inode.empty()) return -1;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = opendir(folder.c_str());
    int found = -1;
    while (dirent* e = d ? readdir(d) : nullptr) {
        char target[64] = {};
        if (readlink((folder + "/" + e->d_name).c_str(), target, sizeof target - 1) > 0 &&
            std::string(target) == "socket:[" + inode + "]")
            found = std::atoi(e->d_name);
    }
    if (d) closedir(d);
    return found;
}

TEST_F(ServerProcessTest, ASecondServerOnAPortInUseRefusesToStartSayingWhy) {
    ServerProcess first;
    ASSERT_TRUE(first.start(args()));
    const int port = first.port();
    ASSERT_GT(port, 0) << first.output;
    ServerProcess second;
    ASSERT_TRUE(second.start({"--port", std::to_string(port), "--bind", "127.0.0.1", "--data", path("second"),
                              "--fast-password-hashing", "--levels-package", VW_DATA_DAT}));
    EXPECT_EQ(second.waitExit(), 1) << second.output;
    EXPECT_NE(second.output.find("port " + std::to_string(port) + " on 127.0.0.1 is in use"), std::string::npos)
        << second.output;
    first.signal(SIGTERM);
    EXPECT_EQ(first.waitExit(), 0) << first.output;
}

// The listening socket failing under a running server (here shut down from
// outside through a copy of its descriptor) is no stop anyone asked for: the
// server exits with 1, so that a supervisor restarts it, and says so.
TEST_F(ServerProcessTest, AnAcceptLoopThatEndsByItselfExitsWithAnError) {
    ServerProcess p;
    ASSERT_TRUE(p.start(args()));
    const int port = p.port();
    ASSERT_GT(port, 0) << p.output;
    const int target = listeningDescriptor(p.processId(), port);
    ASSERT_GE(target, 0) << "no listening socket found for port " << port;
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, p.processId(), 0));
    ASSERT_GE(pidfd, 0) << std::strerror(errno);
    const int copy = static_cast<int>(syscall(SYS_pidfd_getfd, pidfd, target, 0));
    close(pidfd);
    if (copy < 0 && errno == EPERM) GTEST_SKIP() << "this system lets no process copy another's descriptor";
    ASSERT_GE(copy, 0) << std::strerror(errno);
    shutdown(copy, SHUT_RDWR);
    close(copy);
    EXPECT_EQ(p.waitExit(), 1) << p.output;
    EXPECT_EQ(p.output.find("stopping on SIGTERM"), std::string::npos) << p.output;
    EXPECT_NE(p.output.find("stopped without being asked to"), std::string::npos) << p.output;
}

}  // namespace
