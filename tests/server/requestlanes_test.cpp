// Where a request's work runs, through the front on loopback (127.0.0.2 and
// up stand for other clients than the honest one on 127.0.0.1): uploads
// verify on threads of their own, one at a time per address, so they never
// keep a sync waiting; and every log line a request leads to carries the id
// of the front's line for it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "replay.h"
#include "requestdispatcher.h"
#include "serverreply.h"
#include "server_fixture.h"

using namespace vwtest;

namespace {

// A verifier that holds every call until released, noting the time of the
// run each call verifies; past the hold, the stand-in's verdicts.
class HeldVerifier {
public:
    explicit HeldVerifier(StandInVerifier& v) : verdicts(v) {}
    VerifyResult operator()(const std::vector<uint8_t>& bytes) {
        {
            Replay r;
            r.loadFromMemory(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
            std::unique_lock<std::mutex> guard(lock);
            times.push_back(r.time);
            changed.notify_all();
            changed.wait(guard, [&] { return !holding; });
        }
        return verdicts(bytes);
    }
    void release() {
        std::lock_guard<std::mutex> guard(lock);
        holding = false;
        changed.notify_all();
    }
    // Holds the calls from here on again.
    void hold() {
        std::lock_guard<std::mutex> guard(lock);
        holding = true;
    }
    // Up to 30 s for `n` calls to have started; the times of the runs they
    // verify, in the order they started.
    std::vector<int> waitForCalls(size_t n) {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait_for(guard, std::chrono::seconds(30), [&] { return times.size() >= n; });
        return times;
    }

private:
    StandInVerifier& verdicts;
    std::mutex lock;
    std::condition_variable changed;
    bool holding = true;
    std::vector<int> times;
};

class RequestLanesTest : public TempDirTest {
protected:
    void start(HttpSettings http = HttpSettings()) {
        server.reset(new TestServer(path("scores.sqlite"), LevelTiers(), http, ServiceSettings(), AccountSettings(),
                                    true, [this](const std::vector<uint8_t>& b) { return (*held)(b); }));
        held.reset(new HeldVerifier(server->verifier));
        server->verifier.win(level);
    }
    void TearDown() override {
        if (held) held->release();
        for (int fd : open) close(fd);
        server.reset();
        TempDirTest::TearDown();
    }
    MD5Hash account(const std::string& name) { return createdAccount(server->port, name); }
    // A SubmitReplays of `runs` winning runs of `name`, `timeMs` long and
    // longer by a millisecond each (which tells them apart).
    std::string submitBody(const MD5Hash& token, const std::string& name, int timeMs, int runs) {
        std::vector<std::string> files;
        for (int k = 0; k < runs; ++k)
            files.push_back(asString(replayBytes(level, playerGUID(name), timeMs + k, timeMs + k)));
        return buildSubmitRequest(token, files);
    }
    // Sends a SubmitReplays of one run (as above) from `source`, leaving the
    // reply unread.
    void upload(const char* source, const MD5Hash& token, const std::string& name, int timeMs) {
        const std::string body = submitBody(token, name, timeMs, 1);
        int fd = connectFrom(source, server->port);
        ASSERT_GE(fd, 0);
        sendAll(fd, requestHead("SubmitReplays", body.size()) + body);
        open.push_back(fd);
    }
    const MD5Hash level = hashOf("level");
    std::unique_ptr<TestServer> server;
    std::unique_ptr<HeldVerifier> held;
    std::vector<int> open;
};

TEST_F(RequestLanesTest, UploadsBeingVerifiedKeepNoSyncWaiting) {
    HttpSettings http;
    http.threads = 2;
    start(http);
    const char* sources[] = {"127.0.7.1", "127.0.7.2", "127.0.7.3", "127.0.7.4"};
    for (int i = 0; i < 4; ++i) {
        const std::string name = "uploader" + std::to_string(i);
        upload(sources[i], account(name), name, 1000 + i);
    }
    // As many verifications as the pool runs at once are held; the rest wait.
    ASSERT_EQ(held->waitForCalls(2).size(), 2u);
    RawReply scores = exchange(server->port, "GetScores", buildGetScoresRequest({level}), "GET", 30000);
    EXPECT_EQ(scores.status(), 200) << "the sync waited for the uploads' verification";
}

TEST_F(RequestLanesTest, OneAddressVerifiesOneUploadAtATime) {
    start();
    const MD5Hash many = account("Many"), other = account("Other");
    upload("127.0.7.5", many, "Many", 1000);
    ASSERT_EQ(held->waitForCalls(1).size(), 1u);
    upload("127.0.7.5", many, "Many", 1001);
    upload("127.0.7.6", other, "Other", 1002);
    const std::vector<int> calls = held->waitForCalls(2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], 1002) << "the second thread took the same address's second upload";
}

// An upload of many runs is verified a run at a time, each a turn of its
// address: another address's upload, queued while the first run is
// verified, is verified next, not after the whole of the first upload;
// whether the runs are verified (each then judged in its turn) or refused
// by their verification (nothing else to do in the turn: a host uploading
// many long runs that fail would otherwise hold a thread for all of them).
// (On the lanes themselves, one verification thread: through the front,
// nothing would show when the second upload is queued.)
TEST_F(RequestLanesTest, AnUploadOfManyRunsTakesTurnsWithOtherAddressesRunByRun) {
    const struct {
        const char* what;
        MD5Hash level;
        const char* result;
    } cases[] = {
        {"runs verified", level, "3 replays: 3 verified, 0 refused"},
        {"runs refused by their verification", hashOf("a level no run wins"), "3 replays: 0 verified, 3 refused"},
    };
    start();
    const MD5Hash one = account("One");
    int firstTime = 1000;
    size_t calls = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("Many") + std::to_string(firstTime);
        const MD5Hash many = account(name);
        std::vector<std::string> files;
        for (int k = 0; k < 3; ++k)
            files.push_back(asString(replayBytes(c.level, playerGUID(name), firstTime + k, firstTime + k)));
        const std::string manyRuns = buildSubmitRequest(many, files);
        const std::string oneRun = submitBody(one, "One", firstTime + 500, 1);
        std::mutex lock;
        std::condition_variable changed;
        std::vector<ServiceReply> replies;
        held->hold();
        {
            // One verification thread; the service verifies with its own verifier on it.
            VerifyPool verification(1, nullptr);
            RequestDispatcher lanes(1, PasswordSettings::fastForTests(), verification);
            const auto send = [&](const std::string& address, const std::string& body) {
                lanes.dispatch(Operation::SubmitReplays, address,
                               server->service->start(Operation::SubmitReplays, body, RequestContext(address)),
                               [&](ServiceReply r) {
                                   std::lock_guard<std::mutex> guard(lock);
                                   replies.push_back(r);
                                   changed.notify_all();
                               });
            };
            send("127.0.7.7", manyRuns);
            ASSERT_EQ(held->waitForCalls(calls + 1).size(), calls + 1);
            send("127.0.7.8", oneRun);
            // The other address's run must be waiting for the thread before
            // the first run ends: its request goes through a lane of its own
            // first, which a loaded machine may run late.
            const auto queuedBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (verification.load().queued == 0 && std::chrono::steady_clock::now() < queuedBy)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_EQ(verification.load().queued, 1u);
            held->release();
            std::unique_lock<std::mutex> guard(lock);
            changed.wait_for(guard, std::chrono::seconds(30), [&] { return replies.size() == 2; });
        }
        ASSERT_EQ(replies.size(), 2u);
        EXPECT_EQ(replies[0].result, "1 replays: 1 verified, 0 refused") << "the other address waited for a whole upload";
        EXPECT_EQ(replies[1].result, c.result);
        const std::vector<int> times = held->waitForCalls(calls + 4);
        EXPECT_EQ(std::vector<int>(times.begin() + static_cast<std::ptrdiff_t>(calls), times.end()),
                  (std::vector<int>{firstTime, firstTime + 500, firstTime + 1, firstTime + 2}))
            << "an address had two runs in a row while another waited";
        calls += 4;
        firstTime += 1000;
    }
}

// The front's line for a request and the service's lines about its replays
// carry one id, which no other request has.
TEST_F(RequestLanesTest, TheServicesLinesCarryTheIdOfTheirRequest) {
    start();
    held->release();
    const MD5Hash ann = account("Ann");
    upload("127.0.0.1", ann, "Ann", 1000);
    EXPECT_EQ(readUntilClosed(open.back(), 30000).status(), 200);
    close(open.back());  // the front logs the request once the client has closed
    open.pop_back();
    const std::string identity = replayIdentity(replayBytes(level, playerGUID("Ann"), 1000, 1000)).getString();
    std::string front, service;
    std::set<std::string> ids;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (front.empty() && std::chrono::steady_clock::now() < end) {
        ids.clear();
        for (const std::string& line : server->log()) {
            std::smatch m;
            if (!std::regex_search(line, m, std::regex("^#([0-9a-z]{1,8}) "))) continue;
            ids.insert(m[1]);
            if (line.find("SubmitReplays from 127.0.0.1: 200") != std::string::npos) front = m[1];
            if (line.find("replay " + identity + " of Ann verified") != std::string::npos) service = m[1];
        }
        if (front.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(front.empty()) << "no tagged line for the upload";
    EXPECT_EQ(service, front);
    EXPECT_EQ(ids.size(), 2u) << "the login's line and the upload's lines: two requests, two ids";
}

}  // namespace

namespace {

// An upload's work and answer hold its connection (the front's session, with
// its socket and timers on the front's event loop), and the verification pool
// that runs them outlives the front: they must be gone when the dispatcher
// is. Dropped by the pool's thread after it, a session outlived its event
// loop and its timer's end touched freed memory (seen once, under the
// sanitizers, at the end of a test). This one's end is slow, so that the
// dispatcher, were it not waiting for it, would be gone first.
TEST(RequestDispatcherTest, AnUploadsWorkIsGoneWhenTheDispatcherIs) {
    struct Held {
        explicit Held(std::atomic<bool>& g) : gone(g) {}
        std::atomic<bool>& gone;
        ~Held() {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            gone = true;
        }
    };
    std::atomic<bool> gone{false};
    VerifyPool verification(1, nullptr);
    {
        RequestDispatcher lanes(1, PasswordSettings::fastForTests(), verification);
        auto held = std::make_shared<Held>(gone);
        lanes.dispatch(Operation::SubmitReplays, "127.0.9.1",
                       [held](ServiceReply& reply) {
                           reply.result = "done";
                           return true;
                       },
                       [held](ServiceReply) {});
    }
    EXPECT_TRUE(gone) << "the upload's work outlived the dispatcher";
}

}  // namespace

namespace {

// Only the logins' lane refuses a place: the workers' and the uploads' take
// every request the front lets in (its connections and bodies bound them),
// which is why the table of refusals has no row for them. With each lane's
// one thread held, 300 more requests of each other kind from one address all
// wait and are served; a login past the logins' one waiting place is refused
// at once, with the login code.
TEST(RequestDispatcherTest, OnlyTheLoginsLaneRefusesAPlace) {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int started = 0, served = 0;
    std::vector<ServiceReply> refused;
    const int more = 300;
    PasswordSettings logins = PasswordSettings::fastForTests();
    logins.atOnce = 1;
    logins.waiting = 1;
    VerifyPool verification(1, nullptr);
    {
        RequestDispatcher lanes(1, logins, verification);
        const auto send = [&](Operation op, int count) {
            for (int i = 0; i < count; ++i)
                lanes.dispatch(
                    op, "127.0.9.2",
                    [&](ServiceReply& reply) {
                        std::unique_lock<std::mutex> guard(lock);
                        ++started;
                        changed.notify_all();
                        changed.wait(guard, [&] { return open; });
                        reply.result = "served";
                        return true;
                    },
                    [&](ServiceReply reply) {
                        std::lock_guard<std::mutex> guard(lock);
                        if (reply.result == "served")
                            ++served;
                        else
                            refused.push_back(reply);
                        changed.notify_all();
                    });
        };
        // Each lane's thread held by one request at work.
        for (Operation op : {Operation::GetScores, Operation::SubmitReplays, Operation::CreateProfile}) send(op, 1);
        std::unique_lock<std::mutex> guard(lock);
        const bool held = changed.wait_for(guard, std::chrono::seconds(30), [&] { return started == 3; });
        guard.unlock();
        if (held) {
            send(Operation::GetScores, more);
            send(Operation::SubmitReplays, more);
            send(Operation::CreateProfile, 2);  // one waiting, one refused
        }
        guard.lock();
        const std::vector<ServiceReply> refusedWhileHeld = refused;
        open = true;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::seconds(30), [&] { return served == 2 * (1 + more) + 2; });
        ASSERT_TRUE(held) << "the lanes' threads did not take their first requests";
        ASSERT_EQ(refusedWhileHeld.size(), 1u);
        EXPECT_EQ(refusedWhileHeld[0].status, 200);
        EXPECT_FALSE(refusedWhileHeld[0].body.empty()) << "a login's refusal is its code";
        EXPECT_EQ(served, 2 * (1 + more) + 2);
        EXPECT_EQ(refused.size(), 1u);
    }
}

}  // namespace
