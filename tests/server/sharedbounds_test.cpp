// The bounds every address draws on (connections, bytes of bodies, bytes of
// replies) shared fairly between addresses: when one is full, a newcomer
// from an address that holds little takes the place of the address holding
// the most, rather than being shut out. Many hosts are stood for by many
// loopback addresses; the honest client is on 127.0.0.1.
#include <sys/resource.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "hostile_fixture.h"
#include "playername.h"
#include "protocollimits.h"

using namespace vwtest;

namespace {

class SharedBoundsTest : public HostileTest {
protected:
    // Stored best runs of `count` levels, each file of `bytes` bytes, held
    // by one account: a GetReplays of all of them has a reply of about
    // count * bytes.
    std::vector<MD5Hash> storeLargeReplays(int count, size_t bytes) {
        StoredAccount account;
        account.nameKey = nameKey("Ann");
        account.playerGUID = playerGUID("Ann");
        account.passwordHash = "unused";
        EXPECT_EQ(server->store.accounts().createAccount(account, "", 1000), StoreStatus::Ok);
        std::vector<MD5Hash> ids;
        for (int i = 0; i < count; ++i) {
            VerifiedReplay r;
            r.replayHash = hashOf("large replay " + std::to_string(i));
            r.levelHash = hashOf("level " + std::to_string(i));
            r.pathDigest = hashOf("path " + std::to_string(i));
            r.nameKey = account.nameKey;
            r.timeMs = 1000;
            r.bytes.assign(bytes, static_cast<uint8_t>(i));
            bool best = false;
            EXPECT_EQ(server->store.runs().addVerifiedReplay(r, 1000, best), StoreStatus::Ok);
            EXPECT_TRUE(best);
            ids.push_back(r.replayHash);
        }
        return ids;
    }
    static std::string idList(const std::vector<MD5Hash>& ids) {
        Body b;
        b.i32(2).i32(static_cast<int32_t>(ids.size()));
        for (const MD5Hash& id : ids) b.hash(id);
        return b.bytes;
    }
    // A client from `source` that asks for `request` and then reads nothing:
    // its receive window is as small as the system allows, so the reply
    // stays with the server. Returns once the reply has started to come.
    int slowReader(const char* source, const std::string& request) {
        int fd = connectFrom(source, server->port, true);
        EXPECT_GE(fd, 0) << source;
        held.push_back(fd);
        sendAll(fd, request);
        EXPECT_FALSE(stillOpenAfter(fd, 20000)) << source << ": no reply began";
        return fd;
    }
    // Holds every GetReplays in its work (before its first store read) until
    // the gate opens, at the latest when the test ends; the server (whose
    // store keeps this hook) outlives the test's own scope.
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        int working = 0;
        bool released = false;
        void open() {
            std::lock_guard<std::mutex> guard(lock);
            released = true;
            changed.notify_all();
        }
        bool waitForWorking(int n, std::chrono::milliseconds within = std::chrono::seconds(30)) {
            std::unique_lock<std::mutex> guard(lock);
            return changed.wait_for(guard, within, [&] { return working >= n; });
        }
    };
    std::shared_ptr<Gate> holdGetReplaysInItsWork() { return holdInItsWork("replaySizes"); }
    // The same for every request whose work calls the store's `held`.
    std::shared_ptr<Gate> holdInItsWork(const std::string& held) {
        auto gate = std::make_shared<Gate>();
        server->served->beforeCall = [gate, held](const std::string& call) {
            if (call != held) return;
            std::unique_lock<std::mutex> guard(gate->lock);
            ++gate->working;
            gate->changed.notify_all();
            gate->changed.wait(guard, [&] { return gate->released; });
        };
        gates.push_back(gate);
        return gate;
    }
    void TearDown() override {
        for (auto& g : gates) g->open();
        HostileTest::TearDown();
    }
    std::vector<std::shared_ptr<Gate>> gates;
    // Replies bounded to `inFlight` bytes in all and 8 MiB an address, and
    // read slowly for up to two minutes before the write times out.
    static HttpSettings replyBounds(size_t inFlight) {
        HttpSettings http;
        http.writeTimeoutSeconds = 120;
        http.replyBytesPerAddress = 8u << 20;
        http.replyBytesInFlight = inFlight;
        return http;
    }
    // Reads what is left on `fd` until the server closes it.
    static size_t drainedBytes(int fd) { return readUntilClosed(fd, 30000).bytes.size(); }
};

// Past the total, a newcomer from another address takes the place of the
// newest connection of the address holding more than its share; one from
// that address itself is closed.
TEST_F(SharedBoundsTest, ANewcomerTakesThePlaceOfTheAddressHoldingMostConnections) {
    HttpSettings http;
    http.maxConnections = 8;
    http.connectionsPerAddress = 100;
    http.headerSeconds = 120;
    start(http);
    std::vector<int> many;
    for (int i = 0; i < 8; ++i) many.push_back(hold("127.0.0.2"));
    // Connections are taken in the order their handshakes completed.
    int more = connectFrom("127.0.0.2", server->port);
    ASSERT_GE(more, 0);
    RawReply r = readUntilClosed(more, 20000);
    close(more);
    EXPECT_TRUE(r.closed);
    EXPECT_TRUE(waitForLog("(no request) from 127.0.0.2: closed at once, too many connections")) << logText();
    EXPECT_FALSE(server->logHas("too many connections from this address")) << "the total refused it, not its own bound";

    int newcomer = hold("127.0.0.3");
    EXPECT_TRUE(readUntilClosed(many.back(), 20000).closed) << "the newest gave way";
    EXPECT_TRUE(waitForLog("(no request) from 127.0.0.2: closed: gave way to a client from another address"))
        << logText();
    EXPECT_TRUE(stillOpenAfter(newcomer, 0));
    expectServed();
    for (size_t i = 0; i + 2 < many.size(); ++i) EXPECT_TRUE(stillOpenAfter(many[i], 0)) << i;
}

// Forty hosts each holding their whole share of idle connections ask more
// than the total: the honest client still gets its scores, its login and its
// upload through.
TEST_F(SharedBoundsTest, FortyAddressesOfIdleConnectionsLeaveHonestClientsServed) {
    const int hosts = 40, each = 32;
    // The attack's connections and the server's side of them, in this process.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < 2 * hosts * each + 256)
        GTEST_SKIP() << "needs " << 2 * hosts * each + 256 << " descriptors";
    HttpSettings http;
    http.maxConnections = 1024;
    http.connectionsPerAddress = each;
    http.headerSeconds = 120;
    LevelTiers tiers;
    const MD5Hash level = hashOf("honest level");
    tiers.tiers[0].push_back(level);
    server.reset(new TestServer(path("scores.sqlite"), tiers, http));
    server->verifier.win(level);
    for (int h = 0; h < hosts; ++h) {
        const std::string source = "127.0.2." + std::to_string(h + 1);
        for (int c = 0; c < each; ++c) {
            int fd = connectFrom(source.c_str(), server->port);
            ASSERT_GE(fd, 0);
            held.push_back(fd);
        }
    }

    RawReply login = exchange(server->port, "CreateProfile",
                              Body().i32(2).hash(playerGUID("Honest")).hash(hashOf("pw")).bytes);
    ASSERT_EQ(login.body().size(), 40u) << login.bytes;
    MD5Hash token;
    std::memcpy(token.digest, login.body().data() + 8, 16);
    const std::vector<uint8_t> run = replayBytes(level, playerGUID("Honest"), 2000);
    Body upload;
    upload.i32(2).i32(1).hash(token).i32(1).i32(static_cast<int32_t>(run.size())).raw(asString(run));
    EXPECT_EQ(exchange(server->port, "SubmitReplays", upload.bytes, "POST").status(), 200);
    Body scores;
    scores.i32(2).i32(10).i32(1).i32(1).hash(level);
    RawReply got = exchange(server->port, "GetScores", scores.bytes);
    EXPECT_EQ(got.status(), 200) << got.bytes;
    EXPECT_TRUE(waitForLog("GetScores from 127.0.0.1: 200 1 of 1 levels with scores")) << logText();
    EXPECT_EQ(server->verifier.calls.load(), 1);
    EXPECT_TRUE(server->logHas("closed: gave way to a client from another address"));
}

// One address may hold only its share of the bytes of bodies: of two bodies
// from it that together pass its bound, the one that comes later is refused,
// while the others go on beside it.
TEST_F(SharedBoundsTest, BodiesFromOneAddressAreBoundedWhileOthersGoOn) {
    HttpSettings http;
    http.bodyBytesPerAddress = 64u << 10;
    http.logRequestStarts = true;
    start(http);
    const size_t largest = server->service->maxBody(Operation::SubmitReplays);
    const std::string part = requestHead("SubmitReplays", largest, "POST") + std::string(48u << 10, '\0');
    int other = hold("127.0.0.3");
    sendAll(other, part);
    const int ours[2] = {hold("127.0.0.2"), hold("127.0.0.2")};
    for (int fd : ours) sendAll(fd, part);
    ASSERT_TRUE(waitForLog("SubmitReplays from 127.0.0.2: 503 busy: too many bodies being received from this address"))
        << logText();
    const bool firstOpen = stillOpenAfter(ours[0], 0), secondOpen = stillOpenAfter(ours[1], 0);
    EXPECT_NE(firstOpen, secondOpen) << logText();
    EXPECT_EQ(readUntilClosed(firstOpen ? ours[1] : ours[0], 20000).status(), 503);
    EXPECT_TRUE(stillOpenAfter(other, 0)) << logText();
}

// Bodies held nearly whole by two hosts fill the total: an honest request
// takes the place of the newest body of one holding more than its share,
// rather than being answered busy.
TEST_F(SharedBoundsTest, HonestRequestsTakeThePlaceOfHeldBodies) {
    start(heldBodyBounds(2u << 20, 1u << 20));
    const size_t largest = server->service->maxBody(Operation::SubmitReplays);
    const std::string part = requestHead("SubmitReplays", largest, "POST") + std::string(500u << 10, '\0');
    for (const char* source : {"127.0.0.2", "127.0.0.3"})
        for (int i = 0; i < 2; ++i) sendAll(hold(source), part);
    ASSERT_TRUE(waitForLog("SubmitReplays from 127.0.0.", 4));
    // Every byte sent has reached the server (the server reads as they come).
    for (int fd : held) ASSERT_TRUE(delivered(fd));
    // 6,000 replay identities: 96,008 bytes, more than the 48 KiB left.
    std::vector<MD5Hash> ids;
    for (int i = 0; i < 6000; ++i) ids.push_back(hashOf("unknown " + std::to_string(i)));
    // Each host holds more than its share (a third of the total, with the
    // honest client): a body of one gives way at once.
    const RawReply r = exchange(server->port, "GetReplays", idList(ids));
    EXPECT_EQ(r.status(), 200) << r.bytes.substr(0, 200) << "\n" << logText();
    EXPECT_TRUE(waitForLog(": 503 busy: gave way to a client from another address")) << logText();
    int stillHeld = 0;
    for (int fd : held) stillHeld += stillOpenAfter(fd, 0);
    EXPECT_EQ(stillHeld, 3);
}

// A client that does not read its reply is cut off at the write timeout,
// whatever the reply's size.
TEST_F(SharedBoundsTest, ASlowReaderIsCutOffAtTheWriteTimeout) {
    HttpSettings http;
    http.writeTimeoutSeconds = 1;
    start(http);
    const std::string list = idList(storeLargeReplays(4, 1000000));
    int fd = slowReader("127.0.0.2", requestHead("GetReplays", list.size()) + list);
    EXPECT_TRUE(waitForLog("GetReplays from 127.0.0.2: 200")) << logText();
    EXPECT_TRUE(server->logHas("reply not taken")) << logText();
    EXPECT_TRUE(readUntilClosed(fd, 20000).closed);
    expectServed();
}

// The bytes of replies waiting for their clients are bounded per address and
// in all: a third large reply for one slow address is refused; once all is
// held, a newcomer takes the place of the oldest reply of the address
// holding the most. (A reply of 4 MB is more than the system buffers for a
// client that reads nothing.)
TEST_F(SharedBoundsTest, ReplyBytesAreBoundedPerAddressAndShared) {
    HttpSettings http = replyBounds(10u << 20);
    start(http);
    const std::vector<MD5Hash> ids = storeLargeReplays(4, 1000000);
    const std::string all = idList(ids), three = idList({ids[0], ids[1], ids[2]});
    const std::string request = requestHead("GetReplays", all.size()) + all;
    const int oldest = slowReader("127.0.0.2", request);
    slowReader("127.0.0.2", request);
    int again = connectFrom("127.0.0.2", server->port);
    sendAll(again, request);
    EXPECT_EQ(readUntilClosed(again, 20000).status(), 503);
    close(again);
    EXPECT_TRUE(waitForLog("GetReplays from 127.0.0.2: 503 busy: too many reply bytes waiting for this address"))
        << logText();

    slowReader("127.0.0.3", request);
    EXPECT_TRUE(waitForLog("GetReplays from 127.0.0.2: 200 ")) << logText();
    EXPECT_TRUE(server->logHas("reply dropped: gave way to a client from another address")) << logText();
    EXPECT_LT(drainedBytes(oldest), 4000000u) << "the oldest reply of the largest holder gave way";

    RawReply honest = exchange(server->port, "GetReplays", three);
    EXPECT_EQ(honest.status(), 200) << honest.bytes.substr(0, 200) << "\n" << logText();
    EXPECT_GT(honest.body().size(), 3000000u);
    EXPECT_TRUE(waitForLog("reply dropped: gave way to a client from another address", 2)) << logText();
}

// When every address holding reply bytes holds as much as a newcomer's
// reply could take, the newcomer is answered busy before any work is done
// for it: its reply is not read from the store only to be refused. (Slow
// readers from a few dozen addresses asking again and again kept every
// worker making such replies, and the process stalled on their memory.)
TEST_F(SharedBoundsTest, AReplyThatCouldFindNoRoomIsRefusedBeforeItsWork) {
    HttpSettings http = replyBounds(9u << 20);
    start(http);
    // Files an upload may have (the largest is about 550 kB), 4 MB in all.
    const std::string all = idList(storeLargeReplays(8, 500000));
    const std::string request = requestHead("GetReplays", all.size()) + all;
    slowReader("127.0.0.2", request);
    slowReader("127.0.0.3", request);
    const int readsBefore = server->served->callCount();
    int newcomer = connectFrom("127.0.0.4", server->port);
    sendAll(newcomer, request);
    EXPECT_EQ(readUntilClosed(newcomer, 20000).status(), 503);
    close(newcomer);
    EXPECT_TRUE(waitForLog("GetReplays from 127.0.0.4: 503 busy: too many reply bytes waiting")) << logText();
    EXPECT_EQ(server->served->callCount(), readsBefore) << "the store was read for a reply refused";
    // A reply that can only be small still finds its room.
    RawReply honest = exchange(server->port, "GetReplays", idList({hashOf("none")}));
    EXPECT_EQ(honest.status(), 200) << logText();
}

// The room a small reply needs is its own, not the largest reply's: a
// client already holding some reply bytes (its last reply still being read)
// asks GetNeededReplays while slow readers from other addresses hold more
// and the total is nearly full. It was answered 503 (no one held 4 MiB more
// than it), so an honest upload under the slow readers was never made.
TEST_F(SharedBoundsTest, ASmallReplyNeedsRoomForItselfOnly) {
    HttpSettings http = replyBounds(10u << 20);
    start(http);
    const std::vector<MD5Hash> ids = storeLargeReplays(8, 500000);
    const std::string all = idList(ids), half = idList({ids[0], ids[1], ids[2], ids[3]});
    slowReader("127.0.0.2", requestHead("GetReplays", all.size()) + all);
    slowReader("127.0.0.3", requestHead("GetReplays", all.size()) + all);
    slowReader("127.0.0.1", requestHead("GetReplays", half.size()) + half);
    RawReply needed = exchange(server->port, "GetNeededReplays", idList({hashOf("not held")}));
    EXPECT_EQ(needed.status(), 200) << logText();
}

// The address holding the most reply bytes may hold them all for a reply
// still being made (its room taken before the work), which cannot give way:
// the next address holding more than the newcomer, whose reply is being
// written, gives way instead. (The newcomer was answered 503 when the
// largest holder had nothing to give, so an honest upload under the slow
// readers was sometimes never made.)
TEST_F(SharedBoundsTest, AReplyBeingWrittenGivesWayWhenTheLargestHolderIsStillWorking) {
    // Exactly full once the three below hold: 8 replays written, 4 replays
    // written, and the room of a reply of 8 taken before its work.
    const size_t written = 8 + 8 * (4 + 500000), halfWritten = 8 + 4 * (4 + 500000);
    const size_t reserved = ProtocolLimits::MAX_REPLY_BYTES;
    HttpSettings http = replyBounds(written + halfWritten + reserved + 10);
    // Every byte open to the rooms taken before the work.
    http.smallReplyReserve = 0;
    start(http);
    const std::vector<MD5Hash> ids = storeLargeReplays(8, 500000);
    const std::string all = idList(ids), half = idList({ids[0], ids[1], ids[2], ids[3]});
    slowReader("127.0.0.2", requestHead("GetReplays", all.size()) + all);
    slowReader("127.0.0.1", requestHead("GetReplays", half.size()) + half);
    const std::shared_ptr<Gate> gate = holdGetReplaysInItsWork();
    int making = connectFrom("127.0.0.3", server->port);
    held.push_back(making);
    sendAll(making, requestHead("GetReplays", all.size()) + all);
    ASSERT_TRUE(gate->waitForWorking(1));
    RawReply needed = exchange(server->port, "GetNeededReplays", idList({hashOf("not held")}));
    EXPECT_EQ(needed.status(), 200) << logText();
    EXPECT_TRUE(waitForLog("GetReplays from 127.0.0.2: 200 ")) << logText();
    EXPECT_TRUE(server->logHas("reply dropped: gave way to a client from another address")) << logText();
}

// The replies whose room is taken before their work (GetReplays) leave a
// share of the reply bytes to the others: when every byte was taken by such
// rooms, none of them being written, nothing could give way, and a
// player's reply of a few bytes was answered 503 (an upload under the slow
// readers, at the start of their stage, was never made).
TEST_F(SharedBoundsTest, RepliesMadeBeforeTheirRoomIsKnownLeaveAShareToTheOthers) {
    HttpSettings http = replyBounds(2 * ProtocolLimits::MAX_REPLY_BYTES);
    start(http);
    const std::string all = idList(storeLargeReplays(8, 500000));
    const std::shared_ptr<Gate> gate = holdGetReplaysInItsWork();
    for (const char* source : {"127.0.0.2", "127.0.0.3"}) {
        int fd = connectFrom(source, server->port);
        held.push_back(fd);
        sendAll(fd, requestHead("GetReplays", all.size()) + all);
    }
    // Both in their work, or the second refused before it.
    ASSERT_TRUE(gate->waitForWorking(1));
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (!gate->waitForWorking(2, std::chrono::milliseconds(10)) && !server->logHas("503 busy: too many reply bytes waiting") && Clock::now() < end) {
    }
    RawReply needed = exchange(server->port, "SubmitReplays", Body().i32(2).i32(1).hash(hashOf("t")).i32(0).bytes);
    EXPECT_EQ(needed.status(), 200) << logText();
}

// Players behind one address (a school, a cafe) asking for replays together:
// each GetReplays takes the room of the largest reply its list could make
// before its work, so a few of them in the making hold all of their
// address's room while the replies they make are a few kilobytes. A
// GetReplays past that room waits for it (its address's replies in the
// making end with their work) instead of being answered busy: 64 players
// syncing behind one address lost 18 requests to 503 while the total had
// room. (Replies being read by slow readers are refused at once, as above.)
TEST_F(SharedBoundsTest, RepliesOfOneAddressStillInTheMakingLeaveTheNextWaitingNotRefused) {
    HttpSettings http = replyBounds(64u << 20);
    // Two rooms of the largest reply, a quarter of them left to the other
    // replies: a GetReplays or two in the making hold it all.
    http.replyBytesPerAddress = 2 * ProtocolLimits::MAX_REPLY_BYTES;
    start(http);
    // Eight replays named: the room of the largest reply (8 of the longest
    // replays a score may come from), for a reply of about 8 kB.
    const std::string eight = idList(storeLargeReplays(8, 1000));
    const std::string request = requestHead("GetReplays", eight.size()) + eight;
    const std::shared_ptr<Gate> gate = holdGetReplaysInItsWork();
    std::vector<int> players;
    for (int i = 0; i < 4; ++i) {
        players.push_back(connectFrom("127.0.0.2", server->port));
        ASSERT_GE(players.back(), 0);
        held.push_back(players.back());
        sendAll(players.back(), request);
        if (i == 0) ASSERT_TRUE(gate->waitForWorking(1));
    }
    // Answered 503 at once before; now none is answered while the first is
    // in its work.
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(stillOpenAfter(players[i], i == 1 ? 300 : 0)) << i << "\n" << logText();
    gate->open();
    for (int i = 0; i < 4; ++i) {
        RawReply r = readUntilClosed(players[i], 20000);
        EXPECT_EQ(r.status(), 200) << i << "\n" << logText();
        EXPECT_GT(r.body().size(), 8000u) << i;
    }
    EXPECT_FALSE(server->logHas("503")) << logText();
}

// The smallest total of reply bytes the settings accept still serves the
// largest GetReplays: a quarter of it kept for the other replies left no
// room for one, and every player's GetReplays of a few long replays was
// answered busy, for good.
TEST_F(SharedBoundsTest, TheSmallestReplyTotalAcceptedServesTheLargestReply) {
    HttpSettings http;
    http.replyBytesInFlight = ProtocolLimits::MAX_REPLY_BYTES;
    http.replyBytesPerAddress = ProtocolLimits::MAX_REPLY_BYTES;
    start(http);
    const std::string all = idList(storeLargeReplays(8, 500000));
    RawReply r = exchange(server->port, "GetReplays", all);
    EXPECT_EQ(r.status(), 200) << logText();
    EXPECT_GT(r.body().size(), 4000000u);
}

// Every reply is asked for its room before its work, not only GetReplays':
// an address whose replies not yet taken leave no room for the reply a
// GetScores of many levels may make is answered busy before its scores are
// read (slow readers asking again and again kept the workers and the store
// making replies that were then refused).
TEST_F(SharedBoundsTest, EveryReplyIsAskedForItsRoomBeforeItsWork) {
    const size_t written = 8 + 2 * (4 + 1000000);
    HttpSettings http = replyBounds(10u << 20);
    http.replyBytesPerAddress = 2 * written + 50000;
    start(http);
    const std::vector<MD5Hash> ids = storeLargeReplays(2, 1000000);
    const std::string two = idList(ids);
    slowReader("127.0.0.2", requestHead("GetReplays", two.size()) + two);
    slowReader("127.0.0.2", requestHead("GetReplays", two.size()) + two);
    // 200 levels: a reply of up to 76,008 bytes, past the 49,968 left.
    Body scores;
    scores.i32(2).i32(10).i32(1).i32(200);
    for (int i = 0; i < 200; ++i) scores.hash(hashOf("level " + std::to_string(i)));
    const int readsBefore = server->served->callCount();
    int fd = connectFrom("127.0.0.2", server->port);
    sendAll(fd, requestHead("GetScores", scores.bytes.size()) + scores.bytes);
    EXPECT_EQ(readUntilClosed(fd, 20000).status(), 503);
    close(fd);
    EXPECT_TRUE(waitForLog("GetScores from 127.0.0.2: 503 busy: too many reply bytes waiting for this address"))
        << logText();
    EXPECT_EQ(server->served->callCount(), readsBefore) << "the store was read for a reply refused";
    // Another address's is worked for and answered.
    EXPECT_EQ(exchange(server->port, "GetScores", scores.bytes).status(), 200) << logText();
}

// Requests waiting for a thread count against their address's share of the
// connections and of the bytes of bodies like any other, and give way before
// their work: four hosts each with four costly GetScores waiting behind the
// one being worked on hold every connection and every byte of bodies; a
// player's GetScores, login and upload are each taken in (a waiting request
// was counted as worked on, never gave way, and the player's were refused
// busy or closed), and served.
TEST_F(SharedBoundsTest, RequestsWaitingForAThreadGiveWayByShare) {
    HttpSettings http;
    http.threads = 1;
    http.maxConnections = 16;
    http.connectionsPerAddress = 4;
    http.smallBodyReserve = 0;
    http.logRequestStarts = true;
    Body costly;
    costly.i32(2).i32(10).i32(1).i32(1000);
    for (int i = 0; i < 1000; ++i) costly.hash(hashOf("level " + std::to_string(i)));
    // Every byte of bodies taken by the sixteen.
    http.bodyBytesInFlight = 16 * costly.bytes.size();
    start(http);
    const std::shared_ptr<Gate> gate = holdInItsWork("bestScoresOfLevels");
    const char* hosts[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    for (const char* source : hosts)
        for (int i = 0; i < 4; ++i)
            sendAll(hold(source), requestHead("GetScores", costly.bytes.size()) + costly.bytes);
    ASSERT_TRUE(gate->waitForWorking(1));
    ASSERT_TRUE(waitForLog("GetScores from 127.0.0.", 16)) << logText();
    for (int fd : held) ASSERT_TRUE(delivered(fd));

    // The player's GetScores waits for the one thread, which the gate holds.
    Body scores;
    scores.i32(2).i32(10).i32(1).i32(1).hash(hashOf("level 1"));
    const int sync = connectFrom("127.0.0.1", server->port);
    ASSERT_GE(sync, 0);
    sendAll(sync, requestHead("GetScores", scores.bytes.size()) + scores.bytes);
    EXPECT_TRUE(waitForLog("GetScores from 127.0.0.1: receiving")) << logText();
    EXPECT_TRUE(stillOpenAfter(sync, 0)) << logText();
    RawReply login =
        exchange(server->port, "CreateProfile",
                 Body().i32(2).hash(playerGUID("Player")).hash(hashOf("pw")).bytes, "GET", 20000);
    EXPECT_EQ(login.body().size(), 40u) << login.bytes << "\n" << logText();
    RawReply upload = exchange(server->port, "SubmitReplays",
                               Body().i32(2).i32(1).hash(hashOf("t")).i32(0).bytes, "POST", 20000);
    EXPECT_EQ(upload.status(), 200) << logText();
    gate->open();
    RawReply got = readUntilClosed(sync, 30000);
    close(sync);
    EXPECT_EQ(got.status(), 200) << got.bytes << "\n" << logText();
    EXPECT_TRUE(waitForLog(": 503 busy: gave way to a client from another address")) << logText();
}

}  // namespace
