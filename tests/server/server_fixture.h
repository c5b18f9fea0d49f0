#pragma once
// The score server assembled in the test process on a fresh SQLite file: the
// real store, accounts (with the fastest password hashing), service and HTTP
// front on 127.0.0.1 at a port the system picks, with a stand-in verifier
// whose verdicts the test sets. Plus replay files and raw HTTP exchanges.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../online/loopbackserver.h"
#include "accountservice.h"
#include "serverreply.h"
#include "failing_store.h"
#include "httpfront.h"
#include "keychanges.h"
#include "playerstate.h"
#include "replay.h"
#include "scoreservice.h"
#include "sendall.h"
#include "sqlitescorestore.h"
#include "temp_dir_test.h"
#include "testdatabase.h"
#include "verifypool.h"

namespace vwtest {

using Qor::sendAll;

// The GUID the game builds for a player (name bytes, zero-padded, flag last).
inline MD5Hash playerGUID(const std::string& name, int online = 1) {
    MD5Hash g;
    for (size_t i = 0; i < name.size() && i < 15; ++i) g.digest[i] = static_cast<unsigned char>(name[i]);
    g.digest[15] = static_cast<unsigned char>(online);
    return g;
}

// A replay file as the game writes it: `ticks` ticks, a full state every 120.
inline std::vector<uint8_t> replayBytes(const MD5Hash& level, const MD5Hash& player, int timeMs, int seed = 7,
                                        int ticks = 130, bool completed = true) {
    Replay r;
    r.levelHash = level;
    r.playerGUID = player;
    r.playerName = std::string(reinterpret_cast<const char*>(player.digest),
                               strnlen(reinterpret_cast<const char*>(player.digest), 15));
    r.completed = completed;
    r.time = timeMs;
    PlayerState s;
    s.keyBits = PlayerState::KEY_BIT_LEFT;
    for (int i = 0; i < ticks; ++i) r.addTick(s, false);
    r.numTicks = ticks;
    std::vector<char> bytes = r.buildFile(seed);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

inline MD5Hash replayIdentity(const std::vector<uint8_t>& bytes) {
    Replay r;
    r.loadFromMemory(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    return r.replayHash;
}

// The path of a replay as the stand-in sees it: its level, claimed time and
// key ticks, whatever its name, identity or seed.
inline MD5Hash standInPath(const Replay& r) {
    std::string path(reinterpret_cast<const char*>(r.levelHash.digest), 16);
    path += std::to_string(r.time) + "/" + std::to_string(r.numTicks);
    for (const ReplayTick& t : r.keyTicks) {
        path += "/" + std::to_string(t.tickNum) + ":" + std::to_string(t.keystate);
        if (t.fullData) path += "," + std::to_string(t.pos.x) + "," + std::to_string(t.pos.y);
    }
    MD5Hash h;
    h.setPlainText(path.data(), static_cast<int>(path.size()));
    return h;
}

// The key changes of a stand-in run: 200 presses at intervals drawn from its
// path, so that one path is one run and the copy rule refuses its copy, while
// other paths share no more than independent players do.
inline std::vector<uint8_t> standInChanges(uint64_t seed) {
    KeyChanges k;
    int tick = 0;
    for (int i = 0; i < 200; ++i) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        tick += 20 + static_cast<int>((seed >> 33) % 100);
        k.addTick(tick, i % 2 ? PlayerState::KEY_BIT_UP : PlayerState::KEY_BIT_RIGHT);
    }
    return k.encode();
}

// Verdicts by level: a replay of a level in `winning` is verified with the
// fields it claims (its path is standInPath, and its one fingerprint is made
// of it); any other is refused as a time
// mismatch. Counts its calls; with `hold` set, each call waits until it is
// cleared; with `throwing` set, each call throws.
class StandInVerifier {
public:
    VerifyResult operator()(const std::vector<uint8_t>& bytes) {
        ++calls;
        {
            std::unique_lock<std::mutex> g(lock);
            released.wait(g, [&] { return !hold; });
        }
        if (throwing) throw std::bad_alloc();
        Replay r;
        r.loadFromMemory(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        VerifyResult v;
        v.outcome = VerifyOutcome::Unreadable;
        if (r.loadStatus != Replay::LOADED) return v;
        v.replayHash = r.replayHash;
        v.levelHash = r.levelHash;
        v.playerGUID = r.playerGUID;
        v.timeMs = r.time;
        v.pathDigest = standInPath(r);
        // Its runs are told apart by their path alone: one fingerprint of it.
        uint64_t print = 0;
        std::memcpy(&print, v.pathDigest.digest, sizeof print);
        v.fingerprints = {print};
        v.keyChanges = standInChanges(print);
        std::lock_guard<std::mutex> g(lock);
        v.outcome = winning.count(r.levelHash) ? VerifyOutcome::Verified : VerifyOutcome::TimeMismatch;
        v.reason = v.outcome == VerifyOutcome::Verified ? "" : "the run ends at another time";
        return v;
    }
    void win(const MD5Hash& level) {
        std::lock_guard<std::mutex> g(lock);
        winning.insert(level);
    }
    void holdCalls(bool on) {
        {
            std::lock_guard<std::mutex> g(lock);
            hold = on;
        }
        released.notify_all();
    }
    std::atomic<int> calls{0};
    std::atomic<bool> throwing{false};

private:
    std::mutex lock;
    std::condition_variable released;
    bool hold = false;
    std::set<MD5Hash> winning;
};

// The whole server on one database file.
class TestServer {
public:
    TestServer(const std::string& dbPath, const LevelTiers& tiers = LevelTiers(),
               HttpSettings http = HttpSettings(), ServiceSettings serviceSet = ServiceSettings(),
               AccountSettings accountSettings = AccountSettings(), bool fastPasswords = true,
               VerifyPool::Verifier realVerifier = nullptr, const TestDatabase* database = nullptr,
               VerifyPool::Begin verifyInTurns = nullptr, int64_t ticksATurn = VerifyPool::TURN_TICKS)
        : ownStore(database ? TestDatabase::make(database->kind()) : std::make_unique<SqliteScoreStore>()),
          store(*ownStore) {
        std::string error;
        // On the test's database when it names one, else on the SQLite file.
        if (database ? !database->openInto(store, error)
                     : static_cast<SqliteScoreStore&>(store).open(dbPath, error) != 0)
            ADD_FAILURE() << error;
        // The fastest hashing unless the test wants the real cost; the
        // bounds on hashing stay the test's either way.
        if (fastPasswords) {
            PasswordSettings fast = PasswordSettings::fastForTests();
            fast.atOnce = accountSettings.passwords.atOnce;
            fast.waiting = accountSettings.passwords.waiting;
            fast.waitingPerAddress = accountSettings.passwords.waitingPerAddress;
            fast.waitMilliseconds = accountSettings.passwords.waitMilliseconds;
            fast.beforeHash = accountSettings.passwords.beforeHash;
            accountSettings.passwords = fast;
        }
        accountSettings.accountsPerAddressPerHour = 1000;
        clock = [this] { return now.load(); };
        if (!realVerifier) realVerifier = [this](const std::vector<uint8_t>& b) { return verifier(b); };
        pool.reset(verifyInTurns ? new VerifyPool(2, verifyInTurns, ticksATurn) : new VerifyPool(2, realVerifier));
        accounts.reset(new AccountService(store.accounts(), store.throttles(), accountSettings, clock));
        served.reset(new FailingStore(store));
        service.reset(new ScoreService(*served, *served, *served, *accounts, *pool, tiers, serviceSet, clock,
                                       [this](const std::string& line) { addLog(line); }));
        // Loopback only: a test that binds elsewhere names a loopback form
        // (an IPv6 socket on ::ffff:127.0.0.1, say).
        if (http.bindAddress == HttpSettings().bindAddress) http.bindAddress = "127.0.0.1";
        http.port = 0;
        front.reset(new HttpFront(*service, http, accountSettings.passwords,
                                  [this](const std::string& line) { addLog(line); }));
        port = front->bind();
        if (port <= 0) ADD_FAILURE() << "cannot listen";
        serving = std::thread([this] { front->run(); });
        // Served once the library says so; requests before would queue anyway.
        while (port > 0 && !front->running()) std::this_thread::yield();
    }
    ~TestServer() {
        front->stop();
        serving.join();
    }

    std::vector<std::string> log() {
        std::lock_guard<std::mutex> g(logLock);
        return lines;
    }
    bool logHas(const std::string& part) {
        for (const std::string& l : log())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    std::unique_ptr<ScoreStore> ownStore;
    ScoreStore& store;
    StandInVerifier verifier;
    std::atomic<int64_t> now{1000000};
    std::function<int64_t()> clock;
    std::unique_ptr<VerifyPool> pool;
    std::unique_ptr<AccountService> accounts;
    // The store as the score service sees it: its calls counted (or failed).
    std::unique_ptr<FailingStore> served;
    std::unique_ptr<ScoreService> service;
    std::unique_ptr<HttpFront> front;
    int port = -1;

    // While a test holds it, the server's next log line waits: the event
    // loop is held up, as by a slow standard output. `logsWaiting` counts the
    // lines waiting for it.
    std::mutex logHold;
    std::atomic<int> logsWaiting{0};

private:
    void addLog(const std::string& line) {
        ++logsWaiting;
        std::lock_guard<std::mutex> hold(logHold);
        --logsWaiting;
        std::lock_guard<std::mutex> g(logLock);
        lines.push_back(line);
    }
    std::thread serving;
    std::mutex logLock;
    std::vector<std::string> lines;
};

// What came back on a connection: everything until the server closed it.
struct RawReply {
    std::string bytes;
    bool closed = false;  // the server closed (rather than the wait ending)
    int status() const {
        return bytes.size() >= 12 && bytes.compare(0, 5, "HTTP/") == 0 ? std::atoi(bytes.c_str() + 9) : -1;
    }
    std::string body() const {
        size_t at = bytes.find("\r\n\r\n");
        return at == std::string::npos ? std::string() : bytes.substr(at + 4);
    }
};

// Reads until the server closes the connection or `ms` pass.
inline RawReply readUntilClosed(int fd, int ms) {
    RawReply r;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buf[4096];
    for (;;) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0) return r;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) continue;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            r.closed = true;
            return r;
        }
        r.bytes.append(buf, static_cast<size_t>(n));
    }
}

// A connection to the server on 127.0.0.1 from `source` (another loopback
// address stands for another client); -1 when it failed. With `smallWindow`
// its receive buffer is as small as the system allows: a client that reads
// nothing then leaves a large reply with the server.
inline int connectFrom(const char* source, int port, bool smallWindow = false) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (smallWindow) {
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &one, sizeof one);
    }
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The request line and headers the client sends.
inline std::string requestHead(const std::string& op, size_t length, const char* method = "GET") {
    return std::string(method) + " /vaultwing/vaultwingservice.asmx/" + op +
           " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

// One request as the client sends it, and the whole reply.
inline RawReply exchange(int port, const std::string& op, const std::string& body, const char* method = "GET",
                         int ms = 20000) {
    int fd = connectToLoopback(static_cast<uint16_t>(port));
    if (fd < 0) return RawReply();
    std::string request = std::string(method) + " /vaultwing/vaultwingservice.asmx/" + op +
                          " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\n\r\n" + body;
    sendAll(fd, request);
    RawReply r = readUntilClosed(fd, ms);
    close(fd);
    return r;
}

inline std::string asString(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// A new account of `name` made through the server as the client makes one
// (password "pw"); its login token, checked as let in.
inline MD5Hash createdAccount(int port, const std::string& name) {
    LoginReply login;
    EXPECT_TRUE(parseLoginReply(
        exchange(port, "CreateProfile", buildLoginRequest(playerGUID(name), hashOf("pw"))).body(), login));
    EXPECT_EQ(login.code, 0) << name;
    return login.token;
}

}  // namespace vwtest
