// Bursts of logins beside the other requests: logins wait for the password
// hasher in turn between addresses, holding no request thread, and are
// refused only past their deadline or their address's share of the queue.
#include <poll.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include "serverreply.h"
#include "server_fixture.h"

using namespace vwtest;

namespace {

// Sends one request as the client does and leaves the connection open for
// the reply; -1 when it could not connect.
int sendRequest(int port, const std::string& op, const std::string& body) {
    int fd = connectToLoopback(static_cast<uint16_t>(port));
    if (fd < 0) return -1;
    sendAll(fd, "GET /vaultwing/vaultwingservice.asmx/" + op + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body);
    return fd;
}

// Reads every connection until the server closes it (or `seconds` pass); the
// replies in the order they were completed.
std::vector<std::pair<int, RawReply>> repliesInOrder(const std::vector<int>& fds, int seconds = 60) {
    std::map<int, RawReply> open;
    for (int fd : fds) open[fd];
    std::vector<std::pair<int, RawReply>> done;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!open.empty() && std::chrono::steady_clock::now() < end) {
        std::vector<pollfd> p;
        for (const auto& o : open) p.push_back({o.first, POLLIN, 0});
        if (poll(p.data(), p.size(), 200) <= 0) continue;
        for (const pollfd& q : p) {
            if (!q.revents) continue;
            char buf[4096];
            ssize_t n = recv(q.fd, buf, sizeof buf, 0);
            RawReply& r = open[q.fd];
            if (n > 0) {
                r.bytes.append(buf, static_cast<size_t>(n));
                continue;
            }
            r.closed = true;
            done.push_back({q.fd, r});
            open.erase(q.fd);
        }
    }
    for (auto& o : open) done.push_back(o);  // never closed: counted as no reply
    return done;
}

// Whether the server has sent something on `fd`, or closed it, by now.
bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

// Sends one request from `source` and leaves the connection open for the reply.
int sendFrom(const char* source, int port, const std::string& op, const std::string& body) {
    int fd = connectFrom(source, port);
    if (fd >= 0) sendAll(fd, requestHead(op, body.size()) + body);
    return fd;
}

// Password hashes held where they start, until released: the waiting room
// then fills exactly as the test sends.
class HeldHashes {
public:
    std::function<void()> hook() {
        return [this] {
            std::unique_lock<std::mutex> guard(lock);
            ++started;
            changed.notify_all();
            changed.wait(guard, [&] { return !holding || allowed > 0; });
            if (holding) --allowed;
        };
    }
    // Lets `n` more held hashes through, holding the rest.
    void allow(int n) {
        std::lock_guard<std::mutex> guard(lock);
        allowed += n;
        changed.notify_all();
    }
    // Holds the hashes from here on, counting them afresh.
    void hold() {
        std::lock_guard<std::mutex> guard(lock);
        holding = true;
        started = 0;
        allowed = 0;
    }
    void release() {
        std::lock_guard<std::mutex> guard(lock);
        holding = false;
        changed.notify_all();
    }
    // Holds them (as hold) until the scope of the value returned ends: made
    // after the server, it lets them go before the server stops, which waits
    // for its hasher.
    struct Holding {
        HeldHashes& hashes;
        ~Holding() { hashes.release(); }
    };
    Holding holdUntilTheEnd() {
        hold();
        return Holding{*this};
    }
    // Up to 30 s for `n` hashes to have started; the count seen.
    int waitForStarted(int n) {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait_for(guard, std::chrono::seconds(30), [&] { return started >= n; });
        return started;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool holding = false;
    int started = 0;
    int allowed = 0;
};

// Up to 30 s for `n` of the connections to be answered and closed by the
// server; the number closed. What they carried is left unread.
int waitForClosed(const std::vector<int>& fds, int n) {
    std::set<int> closed;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (static_cast<int>(closed.size()) < n && std::chrono::steady_clock::now() < end) {
        std::vector<pollfd> p;
        for (int fd : fds)
            if (!closed.count(fd)) p.push_back({fd, POLLIN, 0});
        if (poll(p.data(), p.size(), 200) <= 0) continue;
        for (const pollfd& q : p) {
            if (!q.revents) continue;
            char buf[4096];
            if (recv(q.fd, buf, sizeof buf, MSG_PEEK | MSG_DONTWAIT) > 0) {
                // A reply: the close follows it.
                std::string all;
                ssize_t k;
                while ((k = recv(q.fd, buf, sizeof buf, MSG_DONTWAIT)) > 0)
                    all.append(buf, static_cast<size_t>(k));
                if (k == 0) closed.insert(q.fd);
                continue;
            }
            closed.insert(q.fd);
        }
    }
    return static_cast<int>(closed.size());
}

class LoginBurstTest : public TempDirTest {
protected:
    // The login code of a reply, -1 when it is none.
    static int codeOf(const RawReply& reply) {
        LoginReply login;
        if (reply.status() != 200 || !parseLoginReply(reply.body(), login)) return -1;
        return login.code;
    }
    static int logCount(TestServer& server, const std::string& part) {
        int n = 0;
        for (const std::string& l : server.log()) n += l.find(part) != std::string::npos;
        return n;
    }
    // Waits up to 30 s for `count` log lines holding `part` (a line is
    // written once its connection has closed); the count seen.
    static int waitForLogs(TestServer& server, const std::string& part, int count) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (logCount(server, part) < count && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return logCount(server, part);
    }
    // `count` logins of new names from `source`, each on a connection of
    // its own, once every one has begun to arrive (the server must log
    // request starts).
    static std::vector<int> sendArrivedLogins(TestServer& server, const char* source, const std::string& names,
                                              int count) {
        std::vector<int> fds;
        for (int i = 0; i < count; ++i)
            fds.push_back(sendFrom(source, server.port, "CreateProfile",
                                   buildLoginRequest(playerGUID(names + std::to_string(i)), hashOf("pw"))));
        EXPECT_EQ(waitForLogs(server, std::string("CreateProfile from ") + source + ": receiving", count), count);
        return fds;
    }
    // The replies on `fds` that let their player in; each connection closed.
    static int letIn(const std::vector<int>& fds, int seconds = 60) {
        int in = 0;
        for (const auto& [fd, reply] : repliesInOrder(fds, seconds)) {
            close(fd);
            in += codeOf(reply) == 0;
        }
        return in;
    }
    static std::string logText(TestServer& server) {
        std::string all;
        for (const std::string& l : server.log()) all += l + "\n";
        return all;
    }
};

// 32 players logging in at once on the default settings, with the real
// password hashing: all are let in. What is tested is that none is refused
// (the places, the turns between addresses), not how fast this machine hashes:
// under ThreadSanitizer beside the rest of the suite, 32 real hashes took more
// than the default minute, so the wait (the server's and the client's) is
// long enough for any machine that finishes the suite at all.
TEST_F(LoginBurstTest, ThirtyTwoPlayersLoggingInTogetherAreAllLetIn) {
    const int waitSeconds = 300;
    AccountSettings accounts;
    accounts.passwords.waitMilliseconds = waitSeconds * 1000;
    TestServer server(path("scores.sqlite"), LevelTiers(), HttpSettings(), ServiceSettings(), accounts, false);
    std::vector<int> fds;
    for (int i = 0; i < 32; ++i) {
        const std::string source = "127.0.2." + std::to_string(i + 1);
        int fd = sendFrom(source.c_str(), server.port, "CreateProfile",
                          buildLoginRequest(playerGUID("player" + std::to_string(i)), hashOf("pw")));
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
    }
    int in = 0;
    for (const auto& [fd, reply] : repliesInOrder(fds, waitSeconds + 10)) {
        close(fd);
        EXPECT_EQ(codeOf(reply), 0) << reply.bytes;
        in += codeOf(reply) == 0;
    }
    EXPECT_EQ(in, 32);
}

// The players behind one address (a school, a café) logging in together:
// none is refused for its address's share of the places, as many as its
// connections may bring. The hashes are held until every login has arrived,
// so all of them wait at once.
TEST_F(LoginBurstTest, ThirtyTwoLoginsFromOneAddressTogetherAreAllLetIn) {
    HeldHashes hashes;
    AccountSettings accounts;
    accounts.passwords.beforeHash = hashes.hook();
    HttpSettings http;
    http.logRequestStarts = true;
    TestServer server(path("scores.sqlite"), LevelTiers(), http, ServiceSettings(), accounts);
    const HeldHashes::Holding held = hashes.holdUntilTheEnd();
    const int players = HttpSettings().connectionsPerAddress;
    const std::vector<int> fds = sendArrivedLogins(server, "127.0.0.2", "pupil", players);
    ASSERT_EQ(hashes.waitForStarted(accounts.passwords.atOnce), accounts.passwords.atOnce);
    hashes.release();
    const int in = letIn(fds);
    EXPECT_EQ(in, players) << logText(server);
}

// What one address queues costs another nothing: a login from another
// address, sent behind a full queue from the first, is checked in its turn
// (second or third of the hasher's one place), not after that queue; and
// the whole queue is let in.
TEST_F(LoginBurstTest, AnotherAddressesLoginIsCheckedInItsTurnBesideADeepQueue) {
    HeldHashes hashes;
    AccountSettings accounts;
    accounts.passwords.atOnce = 1;
    accounts.passwords.beforeHash = hashes.hook();
    HttpSettings http;
    http.logRequestStarts = true;
    TestServer server(path("scores.sqlite"), LevelTiers(), http, ServiceSettings(), accounts);
    const HeldHashes::Holding held = hashes.holdUntilTheEnd();
    const int queued = http.connectionsPerAddress;
    const std::vector<int> fds = sendArrivedLogins(server, "127.0.0.2", "crowd", queued);
    ASSERT_EQ(hashes.waitForStarted(1), 1);
    const std::vector<int> other = sendArrivedLogins(server, "127.0.0.3", "other", 1);
    // Three hashes let through, the fourth held: the other address's login
    // was among the three, so it is answered now, with the queue still held.
    hashes.allow(3);
    ASSERT_EQ(hashes.waitForStarted(4), 4);
    EXPECT_EQ(letIn(other, 30), 1) << "the other address's login waited behind the queue";
    hashes.release();
    const int in = letIn(fds);
    EXPECT_EQ(in, queued) << logText(server);
}

// Logins wait for the hasher on threads of their own: with two workers and
// one password checked at a time, a sync sent behind twelve logins is
// answered while every one of them is still waiting (the hasher is held
// until the sync's answer has come), and every login is let in after.
TEST_F(LoginBurstTest, LoginsWaitingForTheHasherHoldNoWorker) {
    HttpSettings http;
    http.threads = 2;
    HeldHashes hashes;
    AccountSettings accounts;
    accounts.passwords.atOnce = 1;
    accounts.passwords.beforeHash = hashes.hook();
    TestServer server(path("scores.sqlite"), LevelTiers(), http, ServiceSettings(), accounts);
    const HeldHashes::Holding held = hashes.holdUntilTheEnd();
    const int logins = 12;
    std::vector<int> fds;
    for (int i = 0; i < logins; ++i) {
        const std::string source = "127.0.3." + std::to_string(i + 1);
        int fd = sendFrom(source.c_str(), server.port, "CreateProfile",
                          buildLoginRequest(playerGUID("burst" + std::to_string(i)), hashOf("pw")));
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
    }
    ASSERT_EQ(hashes.waitForStarted(1), 1);
    int sync = sendRequest(server.port, "GetScores", buildGetScoresRequest({}));
    ASSERT_GE(sync, 0);
    const std::vector<std::pair<int, RawReply>> synced = repliesInOrder({sync});
    close(sync);
    ASSERT_EQ(synced.size(), 1u);
    EXPECT_EQ(synced[0].second.status(), 200) << "the sync waited behind the logins";
    for (int fd : fds) EXPECT_FALSE(readable(fd)) << "a login answered before its password was checked";
    hashes.release();
    int loggedIn = 0;
    for (const auto& [fd, reply] : repliesInOrder(fds)) {
        close(fd);
        EXPECT_EQ(codeOf(reply), 0) << reply.bytes;
        loggedIn += codeOf(reply) == 0;
    }
    EXPECT_EQ(loggedIn, logins);
}

// Logins take turns between addresses: one address's queue goes no faster
// for being long, and it may queue only so many; another's login is checked
// next, not after them.
TEST_F(LoginBurstTest, LoginsTakeTurnsBetweenAddresses) {
    AccountSettings accounts;
    accounts.passwords.atOnce = 1;
    accounts.passwords.waitingPerAddress = 6;
    HttpSettings http;
    http.logRequestStarts = true;
    TestServer server(path("scores.sqlite"), LevelTiers(), http, ServiceSettings(), accounts, false);
    std::vector<int> flood;
    for (int i = 0; i < 8; ++i)
        flood.push_back(sendFrom("127.0.0.2", server.port, "RetrieveProfile",
                                 buildLoginRequest(playerGUID("guess" + std::to_string(i)), hashOf("x"))));
    ASSERT_EQ(waitForLogs(server, "RetrieveProfile from 127.0.0.2: receiving", 8), 8);
    int honest = sendFrom("127.0.0.3", server.port, "CreateProfile", buildLoginRequest(playerGUID("Owner"), hashOf("pw")));
    std::vector<int> all = flood;
    all.push_back(honest);
    int answeredBeforeHonest = 0;
    for (const auto& [fd, reply] : repliesInOrder(all)) {
        close(fd);
        if (fd == honest) {
            EXPECT_EQ(codeOf(reply), 0);
            break;
        }
        EXPECT_EQ(codeOf(reply), 4);
        ++answeredBeforeHonest;
    }
    // One running and six waiting: the eighth (at least) is refused at once.
    const int refused = waitForLogs(
        server, "RetrieveProfile from 127.0.0.2: 200 code 4 (busy: too many logins waiting from this address)", 1);
    EXPECT_GE(refused, 1);
    // Before the other address's login: the refused, the one running, and
    // (its turn comes after one more of the queue, but a busy machine may
    // send it late) at most three of the six waiting; taken in arrival order,
    // it would come after all of them.
    EXPECT_LE(answeredBeforeHonest, refused + 4) << logText(server);
}

// A login refused because its address already has its share waiting is
// answered after a pause, not at once: hosts looping on such refusals
// (thousands a second from a few dozen addresses) otherwise took the event
// loop every request goes through.
TEST_F(LoginBurstTest, ALoginRefusedForItsAddressesShareIsAnsweredAfterAPause) {
    HeldHashes hashes;
    AccountSettings accounts;
    accounts.passwords.atOnce = 1;
    accounts.passwords.waitingPerAddress = 1;
    accounts.passwords.beforeHash = hashes.hook();
    HttpSettings http;
    http.refusalPauseMilliseconds = 600;
    TestServer server(path("scores.sqlite"), LevelTiers(), http, ServiceSettings(), accounts);
    const HeldHashes::Holding held = hashes.holdUntilTheEnd();
    const auto login = [&](int i) {
        return sendFrom("127.0.0.2", server.port, "RetrieveProfile",
                        buildLoginRequest(playerGUID("guess" + std::to_string(i)), hashOf("x")));
    };
    std::vector<int> fds = {login(0)};
    ASSERT_EQ(hashes.waitForStarted(1), 1);
    // One hashing: of the next two, one waits and the other is refused.
    const auto sent = std::chrono::steady_clock::now();
    fds.push_back(login(1));
    fds.push_back(login(2));
    ASSERT_EQ(waitForClosed(fds, 1), 1);
    const auto answered = std::chrono::steady_clock::now();
    EXPECT_GE(answered - sent, std::chrono::milliseconds(600)) << "the refusal was not paced";
    EXPECT_EQ(waitForLogs(server, "busy: too many logins waiting from this address", 1), 1);
    hashes.release();
    for (const auto& [fd, reply] : repliesInOrder(fds)) close(fd);
}

// A login still waiting at the deadline is refused with code 4, the log
// saying it waited for the hasher.
TEST_F(LoginBurstTest, ALoginWaitingPastItsDeadlineIsRefusedSayingWhy) {
    AccountSettings accounts;
    accounts.passwords.atOnce = 1;
    accounts.passwords.waitMilliseconds = 200;
    TestServer server(path("scores.sqlite"), LevelTiers(), HttpSettings(), ServiceSettings(), accounts, false);
    std::vector<int> fds;
    for (int i = 0; i < 6; ++i) {
        const std::string source = "127.0.4." + std::to_string(i + 1);
        fds.push_back(sendFrom(source.c_str(), server.port, "CreateProfile",
                               buildLoginRequest(playerGUID("late" + std::to_string(i)), hashOf("pw"))));
    }
    int in = 0, refused = 0;
    for (const auto& [fd, reply] : repliesInOrder(fds)) {
        close(fd);
        in += codeOf(reply) == 0;
        refused += codeOf(reply) == 4;
    }
    EXPECT_GE(in, 1);
    EXPECT_GE(refused, 1);
    EXPECT_EQ(in + refused, 6);
    EXPECT_EQ(waitForLogs(server, "code 4 (busy: waited 200 ms for the password hasher)", refused), refused)
        << logText(server);
}

// Attackers from many addresses fill the shared waiting room, each within
// its address's share: a login from an address that holds nothing takes the
// place of one from an address that holds the most, so every honest login is
// let in once the hasher is free again.
TEST_F(LoginBurstTest, HonestLoginsTakeTheirPlaceInAWaitingRoomFilledFromManyAddresses) {
    HeldHashes hashes;
    AccountSettings accounts;
    accounts.passwords.waiting = 64;
    accounts.passwords.beforeHash = hashes.hook();
    TestServer server(path("scores.sqlite"), LevelTiers(), HttpSettings(), ServiceSettings(), accounts);
    const HeldHashes::Holding held = hashes.holdUntilTheEnd();
    const int attackers = 10, perAttacker = 8;
    std::vector<int> flood;
    const auto sendGuesses = [&](int a, int from, int to) {
        const std::string source = "127.0.5." + std::to_string(a + 1);
        for (int i = from; i < to; ++i)
            flood.push_back(
                sendFrom(source.c_str(), server.port, "RetrieveProfile",
                         buildLoginRequest(playerGUID("guess" + std::to_string(i)), hashOf("x"))));
    };
    // The hasher's threads first: until they have taken their logins from
    // the waiting room, those hold places in it, and how many of the rest
    // find it full would depend on when the threads wake.
    const int atOnce = accounts.passwords.atOnce;
    sendGuesses(0, 0, atOnce);
    ASSERT_EQ(hashes.waitForStarted(atOnce), atOnce);
    sendGuesses(0, atOnce, perAttacker);
    for (int a = 1; a < attackers; ++a) sendGuesses(a, 0, perAttacker);
    // Two hashing, 64 waiting: each of the rest is refused at once, or
    // takes the place of an address that came before with more; in any
    // order of arrival, one closed for each.
    const int refusedAtOnce = attackers * perAttacker - atOnce - accounts.passwords.waiting;
    ASSERT_EQ(waitForClosed(flood, refusedAtOnce), refusedAtOnce);
    std::vector<int> honest;
    for (int i = 0; i < 8; ++i) {
        const std::string source = "127.0.6." + std::to_string(i + 1);
        honest.push_back(sendFrom(source.c_str(), server.port, "CreateProfile",
                                  buildLoginRequest(playerGUID("honest" + std::to_string(i)), hashOf("pw"))));
    }
    // Each honest login takes an attacker's place (that one is answered
    // "busy" at once), or is refused itself.
    std::vector<int> all = flood;
    all.insert(all.end(), honest.begin(), honest.end());
    const int settled = refusedAtOnce + static_cast<int>(honest.size());
    ASSERT_EQ(waitForClosed(all, settled), settled);
    hashes.release();
    for (const auto& [fd, reply] : repliesInOrder(honest)) {
        close(fd);
        EXPECT_EQ(codeOf(reply), 0) << reply.bytes;
    }
    for (int fd : flood) close(fd);
    // Later attackers took places from the earlier ones too, before the
    // honest ones came.
    EXPECT_GE(waitForLogs(server, "busy: its place went to an address holding less", 8), 8)
        << logText(server);
}

}  // namespace
