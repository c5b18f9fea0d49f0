// Players the shared bounds must never turn away: clients behind one address
// each asking one request at a time, an upload arriving at a player's pace
// beside hosts holding bodies, a player beside hosts whose refusals wait out
// their pause. Other hosts are stood for by other loopback addresses; the
// player is on 127.0.0.1.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "hostile_fixture.h"
#include "playername.h"
#include "serverreply.h"

using namespace vwtest;

namespace {

class FairAdmissionTest : public HostileTest {
protected:
    // A body is judged on what its last two seconds brought: once bodies
    // have received nothing for longer, they are held, not arriving. This
    // waits out that window itself, after their last byte was delivered.
    static void pastTheArrivalWindow() { std::this_thread::sleep_for(std::chrono::milliseconds(2100)); }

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

// A player's upload arriving at 300 KB/s beside hosts each holding a body,
// together all the bytes of bodies allowed: the upload is taken. Once it
// held as much as any host, it was answered "busy" (no one held more than
// it to give way).
TEST_F(FairAdmissionTest, AnUploadArrivingAtAPlayersPaceIsTakenBesideHeldBodies) {
    start(heldBodyBounds(4u << 20, 4u << 20));
    const size_t largest = server->service->maxBody(Operation::SubmitReplays);
    const std::vector<const char*> hosts = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    for (const char* source : hosts)
        sendAll(hold(source), requestHead("SubmitReplays", largest, "POST") + std::string(1u << 20, '\0'));
    ASSERT_TRUE(waitForLog("SubmitReplays from 127.0.0.", 4));
    for (int fd : held) ASSERT_TRUE(delivered(fd));
    pastTheArrivalWindow();

    // Three files of 500 kB under an unknown token: the service answers
    // it, whatever it finds in them.
    Body upload;
    upload.i32(2).i32(1).hash(hashOf("token")).i32(3);
    for (int f = 0; f < 3; ++f) upload.i32(500000).bytes += std::string(500000, static_cast<char>(f));
    int player = connectFrom("127.0.0.1", server->port);
    ASSERT_GE(player, 0);
    const std::string request = requestHead("SubmitReplays", upload.bytes.size(), "POST") + upload.bytes;
    const size_t piece = 15000;  // every 50 ms: 300 KB/s
    for (size_t at = 0; at < request.size(); at += piece) {
        const size_t n = std::min(piece, request.size() - at);
        if (send(player, request.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    RawReply r = readUntilClosed(player, 30000);
    close(player);
    EXPECT_NE(r.status(), 503) << r.bytes.substr(0, 200) << "\n" << logText();
    EXPECT_TRUE(waitForLog("SubmitReplays from 127.0.0.1: ")) << logText();
    EXPECT_FALSE(server->logHas("SubmitReplays from 127.0.0.1: 503")) << logText();
    EXPECT_TRUE(server->logHas("503 busy: gave way to a client from another address")) << logText();
}

// A body turned away, past its address's bound or giving way for being
// slow, is answered 503 only after the refusal's pause, its bytes given back
// at once. Answered at once, fifty hosts each holding 2 MB sent their bodies
// again at once and took the place of every slow body as soon as there was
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

    // Two hosts fill the total and hold it; a player's body, at its pace,
    // takes a place: one of them gives way, and is answered after the pause
    // while the player's upload, in the bytes given back, is answered.
    for (const char* source : {"127.0.0.2", "127.0.0.3"})
        ASSERT_TRUE(sendAll(hold(source), requestHead("SubmitReplays", largest, "POST") + std::string(1u << 20, '\0')));
    ASSERT_TRUE(waitForLog("SubmitReplays from 127.0.0.2: receiving"));
    ASSERT_TRUE(waitForLog("SubmitReplays from 127.0.0.3: receiving"));
    for (size_t k = 1; k < held.size(); ++k) ASSERT_TRUE(delivered(held[k]));
    pastTheArrivalWindow();
    Body upload;
    upload.i32(2).i32(1).hash(hashOf("token")).i32(1).i32(500000).bytes += std::string(500000, '\1');
    sent = Clock::now();
    RawReply player = exchange(server->port, "SubmitReplays", upload.bytes, "POST", 30000);
    EXPECT_EQ(player.status(), 200) << logText();
    pollfd hosts[] = {{held[1], POLLIN, 0}, {held[2], POLLIN, 0}};
    ASSERT_EQ(poll(hosts, 2, 30000), 1) << "one host, and only one, gave way";
    const int yielded = hosts[0].revents ? held[1] : held[2];
    EXPECT_GE(Clock::now() - sent, pause) << "answered before its pause";
    EXPECT_EQ(readUntilClosed(yielded, 30000).status(), 503);
    EXPECT_TRUE(waitForLog("503 busy: gave way to a client from another address")) << logText();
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
    for (int fd : {first, second}) sendAll(fd, requestHead("RetrieveProfile", 0));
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
