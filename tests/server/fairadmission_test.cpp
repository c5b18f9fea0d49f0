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
            hashChanged.wait(guard, [&] { return !holdingHashes; });
        };
    }
    void holdHashes(bool hold) {
        std::lock_guard<std::mutex> guard(hashLock);
        holdingHashes = hold;
        hashChanged.notify_all();
    }
    void TearDown() override {
        holdHashes(false);
        HostileTest::TearDown();
    }
    std::mutex hashLock;
    std::condition_variable hashChanged;
    bool holdingHashes = false;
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
    AccountSettings accounts;
    accounts.passwords.atOnce = 1;
    accounts.passwords.waitingPerAddress = 1;
    // The hasher held: one login hashing, one waiting per address, the
    // rest refused.
    accounts.passwords.beforeHash = heldHashes();
    HttpSettings http;
    http.maxConnections = 12;
    http.connectionsPerAddress = 4;
    // Longer than the test: every refusal still waits when the player comes.
    http.refusalPauseMilliseconds = 120000;
    http.logRequestStarts = true;
    server.reset(new TestServer(path("scores.sqlite"), LevelTiers(), http, ServiceSettings(), accounts));
    holdHashes(true);
    int i = 0;
    for (const char* source : {"127.0.0.2", "127.0.0.3", "127.0.0.4"})
        for (int k = 0; k < 4; ++k) {
            const std::string login = buildLoginRequest(playerGUID("guess" + std::to_string(i++)), hashOf("x"));
            sendAll(hold(source), requestHead("RetrieveProfile", login.size()) + login);
        }
    ASSERT_TRUE(waitForLog("RetrieveProfile from 127.0.0.", 12)) << logText();
    // Asked until served: the refusals are waiting their pause from a
    // moment after their request arrived.
    RawReply r;
    const auto end = Clock::now() + std::chrono::seconds(30);
    while ((r = exchange(server->port, "GetReplays", emptyList())).status() != 200 && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(r.status(), 200) << logText();
}

}  // namespace
