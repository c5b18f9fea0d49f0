// Players the shared bounds must never turn away: clients behind one address
// each asking one request at a time, an upload arriving at a player's pace
// beside hosts holding bodies, a player beside hosts whose refusals wait out
// their pause. Other hosts are stood for by other loopback addresses; the
// player is on 127.0.0.1.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "hostile_fixture.h"
#include "playername.h"
#include "serverreply.h"

using namespace vwtest;

namespace {

// Hosts that hold bodies for as long as they live: `each` connections from
// every one of `sources`, each sending the head of an upload of `length`
// bytes, then `burst` bytes at once and `piece` more every `everyMs` (never
// its last bytes), and connecting again as soon as it is answered or closed
// (within `everyMs`). A `length` of 0: idle connections, sending nothing.
// One thread drives them all, never blocking on a socket.
class BodyHolders {
public:
    struct Pace {
        size_t length = 0;
        size_t burst = 0;
        size_t piece = 0;
        int everyMs = 20;
    };
    BodyHolders(int port, const std::vector<std::string>& sources, int each, Pace p)
        : serverPort(port), pace(p) {
        for (const std::string& s : sources)
            for (int i = 0; i < each; ++i) slots.push_back({s, -1, 0});
        driver = std::thread([this] { run(); });
    }
    ~BodyHolders() {
        stopping = true;
        driver.join();
        for (Slot& s : slots)
            if (s.fd >= 0) close(s.fd);
    }
    // Bodies sent up to the head and their burst (counting those turned away
    // since); of idle connections, those opened.
    int started() const { return begun.load(); }

private:
    struct Slot {
        std::string source;
        int fd;
        size_t sent;
    };
    void run() {
        const std::string head = requestHead("SubmitReplays", pace.length, "POST");
        const std::string bytes(std::max(pace.burst, pace.piece), '\0');
        const auto end = Clock::now() + std::chrono::seconds(120);
        while (!stopping && Clock::now() < end) {
            for (Slot& s : slots) {
                pollfd p{s.fd, POLLIN, 0};
                if (s.fd >= 0 && poll(&p, 1, 0) == 1) {
                    close(s.fd);
                    s.fd = -1;
                }
                if (s.fd < 0) {
                    s.fd = connectFrom(s.source.c_str(), serverPort);
                    s.sent = 0;
                    if (s.fd >= 0 && pace.length == 0) ++begun;
                    if (s.fd < 0 || pace.length == 0 || !sendAll(s.fd, head)) continue;
                    fcntl(s.fd, F_SETFL, fcntl(s.fd, F_GETFL) | O_NONBLOCK);
                    sendSome(s, pace.burst);
                    ++begun;
                    continue;
                }
                if (pace.length > 0) sendSome(s, pace.piece);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(pace.everyMs));
        }
    }
    // Up to `n` bytes more, never the body's last.
    void sendSome(Slot& s, size_t n) {
        n = std::min(n, pace.length - 1 - std::min(s.sent, pace.length - 1));
        static const std::string zeros(1u << 20, '\0');
        for (size_t at = 0; at < n;) {
            const ssize_t k =
                send(s.fd, zeros.data(), std::min(n - at, zeros.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (k <= 0) break;
            at += static_cast<size_t>(k);
            s.sent += static_cast<size_t>(k);
        }
    }
    const int serverPort;
    const Pace pace;
    std::vector<Slot> slots;
    std::atomic<bool> stopping{false};
    std::atomic<int> begun{0};
    std::thread driver;
};

class FairAdmissionTest : public HostileTest {
protected:
    // Password hashes held where they start, from holdHashes() until the
    // test ends (the server, and its hasher's threads, outlive the test's
    // own scope).
    std::function<void()> heldHashes() {
        return [this] {
            std::unique_lock<std::mutex> guard(hashLock);
            if (holdingHashes) {
                ++hashesHeld;
                hashChanged.notify_all();
            }
            hashChanged.wait(guard, [&] { return !holdingHashes; });
        };
    }
    // Waits until a hash is held where it starts; false after 30 s.
    bool aHashIsHeld() {
        std::unique_lock<std::mutex> guard(hashLock);
        return hashChanged.wait_for(guard, std::chrono::seconds(30), [&] { return hashesHeld > 0; });
    }
    void holdHashes(bool hold) {
        std::lock_guard<std::mutex> guard(hashLock);
        holdingHashes = hold;
        hashChanged.notify_all();
    }
    // A server whose logins meet a held hasher: one hashes, one waits per
    // address (as long as any test runs), the rest are refused for their
    // address's share and wait out their pause.
    void startWithLoginsHeld(const HttpSettings& http) {
        AccountSettings accounts;
        accounts.passwords.atOnce = 1;
        accounts.passwords.waitingPerAddress = 1;
        accounts.passwords.waitMilliseconds = 120000;
        accounts.passwords.beforeHash = heldHashes();
        server.reset(new TestServer(path("scores.sqlite"), LevelTiers(), http, ServiceSettings(), accounts));
        holdHashes(true);
    }
    // The honest client's request, asked again until it is served (a
    // refusal starts its pause a moment after its request arrived); the
    // last reply, after 30 s.
    RawReply askedUntilServed() {
        RawReply r;
        const auto end = Clock::now() + std::chrono::seconds(30);
        while ((r = exchange(server->port, "GetReplays", emptyList())).status() != 200 && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return r;
    }
    void TearDown() override {
        holdHashes(false);
        HostileTest::TearDown();
    }
    std::mutex hashLock;
    std::condition_variable hashChanged;
    bool holdingHashes = false;
    int hashesHeld = 0;

    // An upload of `files` files of `bytes` each under an unknown token: the
    // service answers it, whatever it finds in them.
    static std::string upload(int files, size_t bytes) {
        Body b;
        b.i32(2).i32(1).hash(hashOf("token")).i32(files);
        for (int f = 0; f < files; ++f)
            b.i32(static_cast<int32_t>(bytes)).bytes += std::string(bytes, static_cast<char>(f));
        return b.bytes;
    }
    // `body` sent as a player's upload at 300 KB/s; what came back.
    RawReply pacedUpload(const std::string& body) {
        int player = connectFrom("127.0.0.1", server->port);
        EXPECT_GE(player, 0);
        const std::string request = requestHead("SubmitReplays", body.size(), "POST") + body;
        const size_t piece = 15000;  // every 50 ms
        for (size_t at = 0; at < request.size(); at += piece) {
            const size_t n = std::min(piece, request.size() - at);
            if (send(player, request.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        RawReply r = readUntilClosed(player, 30000);
        close(player);
        return r;
    }
};

// 32 clients behind one address (a school, a café), each with one request
// at a time, as many as the address's bound: a connection opened while the
// server still counted its predecessor was held, then closed unread, and
// its client saw "connection reset by peer". Held, it is taken in as soon
// as the predecessor's place is free.
TEST_F(FairAdmissionTest, ClientsBehindOneAddressAreNeverResetAtItsBound) {
    HttpSettings http;
    http.connectionsPerAddress = 32;
    start(http);
    const int clients = 32, each = 30;
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            for (int i = 0; i < each; ++i)
                failed += exchange(server->port, "GetReplays", emptyList(), "GET", 20000).status() != 200;
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failed.load(), 0) << logText();
}

// One request from `source`, as the client sends it, and its whole reply.
RawReply exchangeFrom(const char* source, int port, const std::string& op, const std::string& body) {
    const int fd = connectFrom(source, port);
    if (fd < 0) return RawReply();
    sendAll(fd, requestHead(op, body.size()) + body);
    RawReply r = readUntilClosed(fd, 20000);
    close(fd);
    return r;
}

// Players behind one address beside hosts keeping more idle connections
// than their bound, every one the server closes opened again: the held
// places are shared by address, so the players' connections past their
// address's bound are held within its share (20 places over 4 addresses)
// and none is lost, though the hosts came first; what is refused is the
// hosts', past their share, and the log names that bound. First come, the
// hosts held all 20 places and the players' connections past their 2 were
// closed at once.
TEST_F(FairAdmissionTest, PlayersBehindOneAddressAreHeldBesideHostsFillingTheHeldPlaces) {
    HttpSettings http;
    http.connectionsPerAddress = 2;
    http.heldBackInAll = 20;
    http.headerSeconds = 120;
    http.holdBackSeconds = 120;
    start(http);
    // Each host wants 8 held places, 24 in all: some are closed at once,
    // and opened again.
    const int each = 10;
    BodyHolders hosts(server->port, {"127.0.0.2", "127.0.0.3", "127.0.0.4"}, each, BodyHolders::Pace{});
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (hosts.started() <= 3 * each && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(hosts.started(), 3 * each) << logText();
    // At most 5 held at once from the players (one each, while the server
    // still counts two that have just ended), within their share of 5.
    const int players = 5, requests = 20;
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < players; ++c)
        threads.emplace_back([&] {
            for (int i = 0; i < requests; ++i)
                failed += exchangeFrom("127.0.0.9", server->port, "GetReplays", emptyList()).status() != 200;
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failed.load(), 0) << logText();
    expectServed();
    EXPECT_EQ(logCount("from 127.0.0.9: closed"), 0) << logText();
    EXPECT_TRUE(waitForLog("closed at once, too many connections held")) << logText();
    EXPECT_TRUE(waitForLog("closed while held: gave way to a client from another address")) << logText();
}

// A player's upload arriving at 300 KB/s beside hosts each holding a body,
// together all the bytes of bodies allowed: the upload, within its share
// (a fifth of the total), is taken. Once it held as much as any host, it
// was answered "busy" (no one held more than it to give way).
TEST_F(FairAdmissionTest, AnUploadArrivingAtAPlayersPaceIsTakenBesideHeldBodies) {
    start(heldBodyBounds(4u << 20, 4u << 20));
    const size_t largest = server->service->maxBody(Operation::SubmitReplays);
    const std::vector<const char*> hosts = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    for (const char* source : hosts)
        sendAll(hold(source), requestHead("SubmitReplays", largest, "POST") + std::string(1u << 20, '\0'));
    ASSERT_TRUE(waitForLog("SubmitReplays from 127.0.0.", 4));
    for (int fd : held) ASSERT_TRUE(delivered(fd));

    const RawReply r = pacedUpload(upload(3, 250000));
    EXPECT_NE(r.status(), 503) << r.bytes.substr(0, 200) << "\n" << logText();
    EXPECT_TRUE(waitForLog("SubmitReplays from 127.0.0.1: ")) << logText();
    EXPECT_FALSE(server->logHas("SubmitReplays from 127.0.0.1: 503")) << logText();
    // A host turned away: it gave way (or, read after the player's first
    // bytes, was refused past its share).
    EXPECT_TRUE(waitForLog(": 503 busy: ")) << logText();
}

// Bodies arriving far faster than a player's line from two hosts fill the
// total and keep it full, each host past its share (the total over the
// addresses that want room): a player's upload at 300 KB/s is taken, each
// host's newest body giving way. At their pace they never gave way, and
// every upload of the player was answered busy.
TEST_F(FairAdmissionTest, BodiesAtAnyPaceFromAFewHostsLeaveAPlayerItsShare) {
    start(heldBodyBounds(2u << 20, 2u << 20));
    const size_t largest = server->service->maxBody(Operation::SubmitReplays);
    BodyHolders hosts(server->port, {"127.0.0.2", "127.0.0.3"}, 4, {largest, 64u << 10, 8u << 10, 20});
    // Full: a host's own body turned away once the total is reached.
    ASSERT_TRUE(waitForLog("503 busy: too many bodies being received")) << logText();
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(pacedUpload(upload(1, 400000)).status(), 200) << k << "\n" << logText();
    EXPECT_FALSE(server->logHas("SubmitReplays from 127.0.0.1: 503")) << logText();
    EXPECT_TRUE(waitForLog("503 busy: gave way to a client from another address")) << logText();
}

// Hosts send bodies at once but their last bytes, hold them, and connect
// again as soon as one is turned away: every body is young, and a young body
// gave way to no one, so a player's uploads were answered busy. By share,
// the player's come in.
TEST_F(FairAdmissionTest, YoungBodiesHeldByHostsReconnectingLeaveAPlayerItsShare) {
    start(heldBodyBounds(2u << 20, 2u << 20));
    const size_t largest = server->service->maxBody(Operation::SubmitReplays);
    BodyHolders hosts(server->port, {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}, 4,
                      {largest, 256u << 10, 0, 20});
    ASSERT_TRUE(waitForLog("503 busy: too many bodies being received")) << logText();
    const std::string player = upload(1, 200000);
    for (int k = 0; k < 6; ++k) {
        RawReply r = exchange(server->port, "SubmitReplays", player, "POST", 30000);
        EXPECT_EQ(r.status(), 200) << k << "\n" << logText();
    }
    EXPECT_FALSE(server->logHas("SubmitReplays from 127.0.0.1: 503")) << logText();
}

// A body turned away, past its address's bound or giving way, is answered
// 503 only after the refusal's pause, its bytes given back at once. Answered at once, fifty hosts each
// holding 2 MB sent their bodies again at once and took the place of every slow body as soon as there was
// one: a player's upload at its line's pace found no room (3 of 6 busy).
TEST_F(FairAdmissionTest, ABodyTurnedAwayIsAnsweredAfterThePauseHoldingNothing) {
    HttpSettings http = heldBodyBounds(2u << 20, 1u << 20);
    http.refusalPauseMilliseconds = 1500;
    start(http);
    const auto pause = std::chrono::milliseconds(http.refusalPauseMilliseconds);
    const size_t largest = server->service->maxBody(Operation::SubmitReplays);

    // Past its address's bound.
    int greedy = hold("127.0.0.4");
    auto sent = Clock::now();
    ASSERT_TRUE(sendAll(greedy, requestHead("SubmitReplays", largest, "POST") + std::string((1u << 20) + 65536, '\0')));
    RawReply r = readUntilClosed(greedy, 30000);
    EXPECT_EQ(r.status(), 503);
    EXPECT_GE(Clock::now() - sent, pause) << "answered before its pause";
    EXPECT_TRUE(waitForLog("SubmitReplays from 127.0.0.4: 503 busy: too many bodies being received from this address"))
        << logText();

    // Two hosts fill the total and hold it; a player's body, within its
    // share, takes a place: a host is turned away (its body gives way, or,
    // when the server reads the host's last bytes after the player's first,
    // is refused past its share), and is answered after the pause while the
    // player's upload, in the bytes given back, is answered.
    for (const char* source : {"127.0.0.2", "127.0.0.3"})
        ASSERT_TRUE(sendAll(hold(source), requestHead("SubmitReplays", largest, "POST") + std::string(1u << 20, '\0')));
    ASSERT_TRUE(waitForLog("SubmitReplays from 127.0.0.2: receiving"));
    ASSERT_TRUE(waitForLog("SubmitReplays from 127.0.0.3: receiving"));
    for (size_t k = 1; k < held.size(); ++k) ASSERT_TRUE(delivered(held[k]));
    Body upload;
    upload.i32(2).i32(1).hash(hashOf("token")).i32(1).i32(500000).bytes += std::string(500000, '\1');
    sent = Clock::now();
    RawReply player = exchange(server->port, "SubmitReplays", upload.bytes, "POST", 30000);
    EXPECT_EQ(player.status(), 200) << logText();
    pollfd hosts[] = {{held[1], POLLIN, 0}, {held[2], POLLIN, 0}};
    ASSERT_GE(poll(hosts, 2, 30000), 1) << "no host was turned away";
    EXPECT_GE(Clock::now() - sent, pause) << "answered before its pause";
    const char* sources[] = {"127.0.0.2", "127.0.0.3"};
    for (int k = 0; k < 2; ++k) {
        if (!hosts[k].revents) continue;
        EXPECT_EQ(readUntilClosed(hosts[k].fd, 30000).status(), 503) << sources[k];
        EXPECT_TRUE(waitForLog(std::string("SubmitReplays from ") + sources[k] + ": 503 busy: ")) << logText();
    }
}

// Hosts whose logins are refused for their address's share, each refusal
// waiting out its pause, fill every place: a player is still served. The
// refusals held places nothing could take, and the player's connection was
// closed at once.
TEST_F(FairAdmissionTest, RefusalsWaitingTheirPauseHoldNoPlaceAPlayerNeeds) {
    HttpSettings http;
    http.maxConnections = 12;
    http.connectionsPerAddress = 4;
    // Longer than the test: every refusal still waits when the player comes.
    http.refusalPauseMilliseconds = 120000;
    http.logRequestStarts = true;
    startWithLoginsHeld(http);
    int i = 0;
    for (const char* source : {"127.0.0.2", "127.0.0.3", "127.0.0.4"})
        for (int k = 0; k < 4; ++k) {
            const std::string login = buildLoginRequest(playerGUID("guess" + std::to_string(i++)), hashOf("x"));
            sendAll(hold(source), requestHead("RetrieveProfile", login.size()) + login);
        }
    ASSERT_TRUE(waitForLog("RetrieveProfile from 127.0.0.", 12)) << logText();
    EXPECT_EQ(askedUntilServed().status(), 200) << logText();
}

// A refusal waiting out its pause while its address has no hold left keeps
// its place, and gives way like any connection not being worked on: it is
// closed then, once, and its pause's end finds it closed. Answered at the
// end of its pause as well, its connection was closed a second time and
// counted out of the open ones twice.
TEST_F(FairAdmissionTest, ARefusalThatGivesWayDuringItsPauseIsClosedOnce) {
    HttpSettings http;
    http.maxConnections = 3;
    http.connectionsPerAddress = 2;
    http.holdBackSeconds = 120;
    http.headerSeconds = 120;
    http.refusalPauseMilliseconds = 120000;
    http.logRequestStarts = true;
    startWithLoginsHeld(http);
    // Another address's login holds the one hash at a time.
    const std::string login = buildLoginRequest(playerGUID("someone"), hashOf("x"));
    sendAll(hold("127.0.0.4"), requestHead("RetrieveProfile", login.size()) + login);
    ASSERT_TRUE(aHashIsHeld()) << logText();
    // 127.0.0.2 at its bound, and as many held back as it may have (the
    // server takes them in the order they were made; the next is closed).
    const int first = hold("127.0.0.2"), second = hold("127.0.0.2");
    for (int i = 0; i < 8; ++i) hold("127.0.0.2");
    const int past = connectFrom("127.0.0.2", server->port);
    ASSERT_GE(past, 0);
    EXPECT_TRUE(readUntilClosed(past, 20000).closed);
    close(past);
    // Its two logins (without a body: each is handed to the lane as its head
    // is read): one waits for the hasher, the other is refused for its
    // address's share and waits out its pause, keeping its place.
    // The refused one is the newer: of an address past its share, the newest
    // connection not being worked on gives way.
    sendAll(first, requestHead("RetrieveProfile", 0));
    ASSERT_TRUE(waitForLog("RetrieveProfile from 127.0.0.2: receiving 0 bytes")) << logText();
    sendAll(second, requestHead("RetrieveProfile", 0));
    ASSERT_TRUE(waitForLog("RetrieveProfile from 127.0.0.2: receiving 0 bytes", 2)) << logText();
    // Every place is taken: a newcomer is closed at once until the refusal
    // pauses, and then takes its place.
    ASSERT_EQ(askedUntilServed().status(), 200) << logText();
    const std::string gaveWay = "RetrieveProfile from 127.0.0.2: closed: gave way to a client from another address";
    ASSERT_TRUE(waitForLog(gaveWay)) << logText();

    // Everything the server would still do is done once it has stopped.
    holdHashes(false);
    server->front->stop();
    const auto stopEnd = Clock::now() + std::chrono::seconds(30);
    while (server->front->running() && Clock::now() < stopEnd) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(server->front->running());
    std::string id;
    for (const std::string& l : server->log())
        if (l.find(gaveWay) != std::string::npos) id = l.substr(0, l.find(' ') + 1);
    ASSERT_EQ(id.compare(0, 1, "#"), 0) << logText();
    int lines = 0;
    for (const std::string& l : server->log()) lines += l.compare(0, id.size(), id) == 0;
    EXPECT_EQ(lines, 1) << logText();
}

}  // namespace
