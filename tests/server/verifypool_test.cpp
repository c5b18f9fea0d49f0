// The verification pool as the server uses it: uploads dispatched to it run
// the service's verification on its threads, a turn of ticks at a time, whose
// last free one waits for a player that has used little of them; the
// background fill takes turns on the same threads with the addresses
// uploading.
#include <condition_variable>
#include <mutex>
#include <set>

#include "backgroundfill.h"
#include "verificationturns.h"
#include "fingerprintbackfill.h"
#include "replay.h"
#include "requestdispatcher.h"
#include "serverreply.h"
#include "server_fixture.h"

using namespace vwtest;

namespace {

using Clock = FairPool::Clock;

// Verifies with the stand-in's verdicts, noting the time of each run it
// starts; a run of COSTLY ms or longer moves `seconds` on by 2 as it is
// verified (its client uses the threads' time), and a run whose time is
// held waits until released.
class GatedVerifier {
public:
    static constexpr int COSTLY = 5000;
    GatedVerifier(StandInVerifier& v, std::atomic<int64_t>& s) : verdicts(v), seconds(s) {}
    VerifyResult operator()(const std::vector<uint8_t>& bytes) {
        Replay r;
        r.loadFromMemory(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        {
            std::unique_lock<std::mutex> guard(lock);
            started.push_back(r.time);
            changed.notify_all();
            changed.wait(guard, [&] { return !held.count(r.time); });
        }
        if (r.time >= COSTLY) seconds += 2;
        return verdicts(bytes);
    }
    void hold(int timeMs) {
        std::lock_guard<std::mutex> guard(lock);
        held.insert(timeMs);
    }
    void release(int timeMs) {
        std::lock_guard<std::mutex> guard(lock);
        held.erase(timeMs);
        changed.notify_all();
    }
    void releaseAll() {
        std::lock_guard<std::mutex> guard(lock);
        held.clear();
        changed.notify_all();
    }
    bool hasStarted(int timeMs) {
        std::lock_guard<std::mutex> guard(lock);
        return std::find(started.begin(), started.end(), timeMs) != started.end();
    }
    // Up to 30 s for `n` runs to have started; their times, in the order
    // they started.
    std::vector<int> waitForStarts(size_t n) {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait_for(guard, std::chrono::seconds(30), [&] { return started.size() >= n; });
        return started;
    }

private:
    StandInVerifier& verdicts;
    std::atomic<int64_t>& seconds;
    std::mutex lock;
    std::condition_variable changed;
    std::set<int> held;
    std::vector<int> started;
};

// Stand-in verifications in turns: a run of T ms is played T ticks long,
// each turn noted by its time as it is played (a turn of a run whose time
// is held waits until released); its verdict is the stand-in's.
class NotedTurns {
public:
    explicit NotedTurns(StandInVerifier& v) : verdicts(v) {}
    std::unique_ptr<VerificationTurns> begin(const std::vector<uint8_t>& bytes) {
        return std::unique_ptr<VerificationTurns>(new Noted(*this, bytes));
    }
    void hold(int timeMs) {
        std::lock_guard<std::mutex> guard(lock);
        held.insert(timeMs);
    }
    void releaseAll() {
        std::lock_guard<std::mutex> guard(lock);
        held.clear();
        changed.notify_all();
    }
    // Up to 30 s for `n` turns to have begun; the runs' times, in the order
    // their turns began.
    std::vector<int> waitForTurns(size_t n) {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait_for(guard, std::chrono::seconds(30), [&] { return turns.size() >= n; });
        return turns;
    }

private:
    class Noted : public VerificationTurns {
    public:
        Noted(NotedTurns& n, std::vector<uint8_t> b) : noted(n), bytes(std::move(b)) {
            Replay r;
            r.loadFromMemory(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
            timeMs = r.time;
            left = r.time;
        }
        bool play(int64_t ticks) override {
            {
                std::unique_lock<std::mutex> guard(noted.lock);
                noted.turns.push_back(timeMs);
                noted.changed.notify_all();
                noted.changed.wait(guard, [&] { return !noted.held.count(timeMs); });
            }
            left -= ticks;
            if (left > 0) return false;
            verdict = noted.verdicts(bytes);
            return true;
        }
        const VerifyResult& result() const override { return verdict; }

    private:
        NotedTurns& noted;
        const std::vector<uint8_t> bytes;
        int timeMs = 0;
        int64_t left = 0;
        VerifyResult verdict;
    };
    StandInVerifier& verdicts;
    std::mutex lock;
    std::condition_variable changed;
    std::set<int> held;
    std::vector<int> turns;
};

// Replies by the time of the run they answer for.
class Replies {
public:
    RequestDispatcher::Answer to(int timeMs) {
        return [this, timeMs](ServiceReply r) {
            std::lock_guard<std::mutex> guard(lock);
            got[timeMs] = r;
            order.push_back(timeMs);
            changed.notify_all();
        };
    }
    // The runs answered for, in the order they were.
    std::vector<int> answered() {
        std::lock_guard<std::mutex> guard(lock);
        return order;
    }
    // Up to 30 s for the reply about `timeMs`; its result ("" for none).
    std::string waitFor(int timeMs) {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait_for(guard, std::chrono::seconds(30), [&] { return got.count(timeMs) > 0; });
        return got.count(timeMs) ? got[timeMs].result : "";
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::map<int, ServiceReply> got;
    std::vector<int> order;
};

class VerifyPoolTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        server.reset(new TestServer(path("scores.sqlite"), LevelTiers(), HttpSettings(), settings,
                                     AccountSettings(), true,
                                     [this](const std::vector<uint8_t>& b) { return (*gated)(b); }));
        gated.reset(new GatedVerifier(server->verifier, seconds));
        server->verifier.win(level);
        server->verifier.win(olderLevel);
    }
    void TearDown() override {
        if (gated) gated->releaseAll();
        server.reset();
        TempDirTest::TearDown();
    }
    MD5Hash account(const std::string& name) { return createdAccount(server->port, name); }
    std::vector<uint8_t> run(const std::string& name, int timeMs) {
        return replayBytes(level, playerGUID(name), timeMs, timeMs);
    }
    // A run of another level, stored before fingerprints were kept: uploads
    // of `level` are not held for it.
    std::vector<uint8_t> olderRun(const std::string& name, int timeMs) {
        return replayBytes(olderLevel, playerGUID(name), timeMs, timeMs);
    }
    // Dispatches an upload of one run of `name` (told apart by its time)
    // from `address`; its reply goes to `replies`.
    void upload(RequestDispatcher& lanes, const std::string& address, const std::string& name, int timeMs) {
        bodies.push_back(std::make_unique<std::string>(buildSubmitRequest(tokens.at(name), {asString(run(name, timeMs))})));
        lanes.dispatch(Operation::SubmitReplays, address,
                       server->service->start(Operation::SubmitReplays, *bodies.back(), RequestContext(address)),
                       replies.to(timeMs));
    }
    // Uploads a run held in its verification and waits until it holds a
    // thread, the `nth` run started.
    void heldUpload(RequestDispatcher& lanes, const std::string& address, const std::string& name, int timeMs,
                    size_t nth) {
        gated->hold(timeMs);
        upload(lanes, address, name, timeMs);
        ASSERT_EQ(gated->waitForStarts(nth).size(), nth);
    }
    // Up to 30 s for `n` turns to be queued.
    static void waitQueued(VerifyPool& pool, size_t n) {
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (pool.load().queued < n && Clock::now() < end) std::this_thread::yield();
    }
    // The lane's clock: it moves only as the costly runs are verified.
    Clock::time_point now() const { return Clock::time_point(std::chrono::seconds(seconds.load())); }

    ServiceSettings settings;
    const MD5Hash level = hashOf("level");
    const MD5Hash olderLevel = hashOf("older level");
    std::atomic<int64_t> seconds{0};
    std::unique_ptr<TestServer> server;
    std::unique_ptr<GatedVerifier> gated;
    std::map<std::string, MD5Hash> tokens;
    std::vector<std::unique_ptr<std::string>> bodies;
    Replies replies;
};

const std::string VERIFIED = "1 replays: 1 verified, 0 refused";

// An address that used the threads beyond its share while others waited
// (2 s of a run, while a quick run held the other thread and three
// addresses waited: 1.2 s more than its share) does not take the last free
// thread: it stays free for a player's upload, which is verified while the
// costly one waits (without it, a few dozen such hosts take every thread
// and a player's upload of a few milliseconds waits for one of their long
// runs to end).
TEST_F(VerifyPoolTest, TheLastThreadWaitsForAPlayerBehindAnAddressPastItsShare) {
    for (const char* name : {"Costly", "Quick", "Player", "Waiter1", "Waiter2", "Waiter3"}) tokens[name] = account(name);
    // The pool the server makes, on the test's clock.
    VerifyPool verification(2, nullptr, [this] { return now(); });
    {
        RequestDispatcher lanes(1, PasswordSettings::fastForTests(), verification);
        ASSERT_NO_FATAL_FAILURE(heldUpload(lanes, "127.0.8.3", "Quick", 1500, 1));
        ASSERT_NO_FATAL_FAILURE(heldUpload(lanes, "127.0.8.1", "Costly", 6000, 2));
        for (int i = 1; i <= 3; ++i)
            upload(lanes, "127.0.8." + std::to_string(4 + i), "Waiter" + std::to_string(i), 1600 + i);
        waitQueued(verification, 3);
        // Its 2 s while five addresses had jobs and two threads ran.
        gated->release(6000);
        for (int t : {6000, 1601, 1602, 1603}) ASSERT_EQ(replies.waitFor(t), VERIFIED) << t;
        // One thread free (the last), and the costly address's next run
        // queued: it is left queued.
        gated->hold(7000);
        upload(lanes, "127.0.8.1", "Costly", 7000);
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (!gated->hasStarted(7000) && Clock::now() < end) {
            const FairPool::Load l = verification.load();
            if (l.running == 1 && l.queued == 1) break;
            std::this_thread::yield();
        }
        EXPECT_FALSE(gated->hasStarted(7000)) << "the last free thread went to an address past its share";
        upload(lanes, "127.0.8.4", "Player", 1000);
        EXPECT_EQ(replies.waitFor(1000), VERIFIED) << "the player's upload waited behind the costly run";
        gated->releaseAll();
        EXPECT_EQ(replies.waitFor(1500), VERIFIED);
        EXPECT_EQ(replies.waitFor(7000), VERIFIED);
    }
}

// A player who has just used seconds of the threads while no one else
// wanted them owes no one: addresses never seen before, each holding a
// thread or coming after him, take no precedence over him. The thread that
// comes free (the last free one) goes to his upload, queued first, before
// theirs (once it went to every fresh address first, and the kept thread was
// never his: a stream of them kept him waiting for good).
TEST_F(VerifyPoolTest, FreshAddressesTakeNoPrecedenceOverAPlayerWhoUsedTheThreadsAlone) {
    for (const char* name : {"Player", "Fresh1", "Fresh2", "Fresh3", "Fresh4"}) tokens[name] = account(name);
    VerifyPool verification(2, nullptr, [this] { return now(); });
    {
        RequestDispatcher lanes(1, PasswordSettings::fastForTests(), verification);
        // His sync: three runs of 2 s each, alone.
        for (int t : {6000, 6001, 6002}) {
            upload(lanes, "127.0.8.9", "Player", t);
            ASSERT_EQ(replies.waitFor(t), VERIFIED);
        }
        // Two fresh addresses' costly runs hold both threads; he and two
        // more fresh addresses queue, he first.
        ASSERT_NO_FATAL_FAILURE(heldUpload(lanes, "127.0.8.11", "Fresh1", 7000, 4));
        ASSERT_NO_FATAL_FAILURE(heldUpload(lanes, "127.0.8.12", "Fresh2", 7001, 5));
        upload(lanes, "127.0.8.9", "Player", 1000);
        upload(lanes, "127.0.8.13", "Fresh3", 1501);
        upload(lanes, "127.0.8.14", "Fresh4", 1502);
        waitQueued(verification, 3);
        gated->release(7001);
        ASSERT_EQ(replies.waitFor(1502), VERIFIED);
        const std::vector<int> started = gated->waitForStarts(8);
        EXPECT_EQ(std::vector<int>(started.begin() + 5, started.end()), std::vector<int>({1000, 1501, 1502}))
            << "the fresh addresses went before the player";
        gated->releaseAll();
        EXPECT_EQ(replies.waitFor(1000), VERIFIED);
        EXPECT_EQ(replies.waitFor(7000), VERIFIED);
    }
}

// The server's verifications in turns of 1,000 ticks (the stand-in's: a
// run's time in ms), each turn noted.
class VerifiedInTurnsTest : public VerifyPoolTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        server.reset(new TestServer(path("scores.sqlite"), LevelTiers(), HttpSettings(), settings, AccountSettings(),
                                     true, nullptr, nullptr,
                                     [this](const std::vector<uint8_t>& b) { return noted->begin(b); }, 1000));
        noted.reset(new NotedTurns(server->verifier));
        gated.reset(new GatedVerifier(server->verifier, seconds));
        server->verifier.win(level);
    }
    void TearDown() override {
        if (noted) noted->releaseAll();
        VerifyPoolTest::TearDown();
    }
    std::unique_ptr<NotedTurns> noted;
};

// A long run's verification (6 turns) holds the one thread a turn at a time:
// a player's short upload from another address, queued during its first
// turn, is verified in the next turn and answered before the long run is,
// which goes on after it (taken whole, the player waited for all of it).
// The long run's verdict and the player's are the stand-in's, as whole.
TEST_F(VerifiedInTurnsTest, ALongVerificationDelaysAnotherAddresssShortOneByOneTurnNotAll) {
    for (const char* name : {"Copier", "Player"}) tokens[name] = account(name);
    VerifyPool verification(1, nullptr, [this] { return now(); });
    {
        RequestDispatcher lanes(1, PasswordSettings::fastForTests(), verification);
        noted->hold(6000);
        upload(lanes, "127.0.9.1", "Copier", 6000);
        ASSERT_EQ(noted->waitForTurns(1).size(), 1u);
        upload(lanes, "127.0.9.4", "Player", 1000);
        waitQueued(verification, 1);
        noted->releaseAll();
        for (int t : {1000, 6000}) ASSERT_EQ(replies.waitFor(t), VERIFIED) << t;
    }
    EXPECT_EQ(replies.answered(), std::vector<int>({1000, 6000}));
    EXPECT_EQ(noted->waitForTurns(7), std::vector<int>({6000, 1000, 6000, 6000, 6000, 6000, 6000}));
    EXPECT_EQ(server->pool->inTurns(), 0u) << "a verification ended kept its place";
}

// Copy judgements taken one held run a turn, as judgements of many held runs
// are taken a turn's time at a time.
class JudgedInTurnsTest : public VerifyPoolTest {
protected:
    JudgedInTurnsTest() { settings.judgingTurnMilliseconds = 0; }
};

// Uploads from addresses each used once (as from many hosts), each judged
// against the runs its level holds: a player's upload of another level that
// comes while their judgements go on is verified and answered in its own
// turn, after one turn of each address ahead of it, not after every
// judgement ahead of it has ended (in one turn each, a few dozen such
// addresses kept the player waiting for minutes). One thread: the order of
// the answers is the order of service.
TEST_F(JudgedInTurnsTest, APlayersUploadIsAnsweredInItsTurnBetweenCostlyJudgements) {
    const int held = 3;
    for (int i = 0; i < held; ++i) tokens["Held" + std::to_string(i)] = account("Held" + std::to_string(i));
    for (const char* name : {"Copier1", "Copier2", "Copier3", "Player"}) tokens[name] = account(name);
    const MD5Hash otherLevel = hashOf("other level");
    server->verifier.win(otherLevel);
    VerifyPool verification(1, nullptr, [this] { return now(); });
    {
        RequestDispatcher lanes(1, PasswordSettings::fastForTests(), verification);
        // The level's held runs, each its own player's.
        for (int i = 0; i < held; ++i) {
            upload(lanes, "127.0.9." + std::to_string(100 + i), "Held" + std::to_string(i), 2000 + i);
            ASSERT_EQ(replies.waitFor(2000 + i), VERIFIED);
        }
        // The first copier's upload is verified and judged against one held
        // run, the second's queued behind it; the second's verification then
        // holds the thread while the third and the player come.
        gated->hold(3001);
        gated->hold(3002);
        upload(lanes, "127.0.9.1", "Copier1", 3001);
        ASSERT_EQ(gated->waitForStarts(held + 1).size(), size_t(held + 1));
        upload(lanes, "127.0.9.2", "Copier2", 3002);
        gated->release(3001);
        ASSERT_EQ(gated->waitForStarts(held + 2).size(), size_t(held + 2));
        upload(lanes, "127.0.9.3", "Copier3", 3003);
        bodies.push_back(std::make_unique<std::string>(buildSubmitRequest(
            tokens.at("Player"), {asString(replayBytes(otherLevel, playerGUID("Player"), 1000, 1000))})));
        lanes.dispatch(Operation::SubmitReplays, "127.0.9.4",
                       server->service->start(Operation::SubmitReplays, *bodies.back(), RequestContext("127.0.9.4")),
                       replies.to(1000));
        gated->release(3002);
        for (int t : {1000, 3001, 3002, 3003}) ASSERT_EQ(replies.waitFor(t), VERIFIED) << t;
    }
    std::vector<int> order = replies.answered();
    order.erase(order.begin(), order.begin() + held);
    EXPECT_EQ(order.front(), 1000) << "the player was answered after a copier's whole judgement";
    // Verified after the third copier's verification, its one turn ahead.
    const std::vector<int> verified = gated->waitForStarts(held + 4);
    ASSERT_EQ(verified.size(), size_t(held + 4));
    EXPECT_EQ(std::vector<int>(verified.begin() + held, verified.end()), std::vector<int>({3001, 3002, 3003, 1000}));
}

// Runs stored before fingerprints were kept, as the server keeps them, each
// a best of its player (the names' keys, in order).
void storeUnprinted(ScoreStore& store, const std::vector<std::vector<uint8_t>>& files,
                    const std::vector<std::string>& nameKeys) {
    for (size_t i = 0; i < files.size(); ++i) {
        const std::vector<uint8_t>& bytes = files[i];
        const std::string& nameKey = nameKeys[i];
        Replay r;
        r.loadFromMemory(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        VerifiedReplay v;
        v.replayHash = r.replayHash;
        v.levelHash = r.levelHash;
        v.nameKey = nameKey;
        v.timeMs = r.time;
        v.bytes = bytes;
        bool best = false;
        ASSERT_EQ(store.runs().addVerifiedReplay(v, 1, best), StoreStatus::Ok);
    }
}

// The fill is one more client of the pool: a player's uploads queued while
// the fill verifies take turns with it, run by run, and the fill goes on
// between them to its end. With one thread the turn order alone shows it.
TEST_F(VerifyPoolTest, TheFillTakesTurnsWithTheUploads) {
    tokens["Player"] = account("Player");
    for (const char* name : {"Ada", "Bo", "Cy"}) account(name);
    storeUnprinted(server->store, {olderRun("Ada", 100), olderRun("Bo", 101), olderRun("Cy", 102)},
                   {"ADA", "BO", "CY"});
    VerifyPool verification(1, [this](const std::vector<uint8_t>& b) { return (*gated)(b); }, [this] { return now(); });
    FingerprintBackfill backfill(
        server->store.runs(), server->store.throttles(),
        [&](const std::vector<uint8_t>& b) { return verification.verify(b); }, [] { return 1; },
        [](const std::string&) {});
    FingerprintBackfill::Outcome o;
    {
        RequestDispatcher lanes(1, PasswordSettings::fastForTests(), verification);
        BackgroundFill filling(verification, backfill);
        for (int fill : {100, 101, 102}) gated->hold(fill);
        filling.start();
        ASSERT_EQ(gated->waitForStarts(1).size(), 1u);
        upload(lanes, "127.0.8.5", "Player", 1000);
        upload(lanes, "127.0.8.5", "Player", 1001);
        gated->releaseAll();
        EXPECT_EQ(replies.waitFor(1000), VERIFIED);
        EXPECT_EQ(replies.waitFor(1001), VERIFIED);
        o = filling.wait();
    }
    EXPECT_EQ(o.filled, 3);
    EXPECT_FALSE(o.stopped);
    // The fill's runs in the store's order, the player's between them.
    std::vector<int> order = gated->waitForStarts(5);
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ(order[1], 1000);
    EXPECT_EQ(order[3], 1001);
    EXPECT_EQ(std::set<int>({order[0], order[2], order[4]}), std::set<int>({100, 101, 102}));
}

// A stop of the pool ends the fill at once: its queued turn is told so, and
// it reports itself stopped, with the runs left for the next start.
TEST_F(VerifyPoolTest, AStopOfThePoolEndsTheFill) {
    tokens["Player"] = account("Player");
    for (const char* name : {"Ada", "Bo"}) account(name);
    storeUnprinted(server->store, {run("Ada", 100), run("Bo", 101)}, {"ADA", "BO"});
    VerifyPool verification(1, [this](const std::vector<uint8_t>& b) { return (*gated)(b); });
    FingerprintBackfill backfill(
        server->store.runs(), server->store.throttles(),
        [&](const std::vector<uint8_t>& b) { return verification.verify(b); }, [] { return 1; },
        [](const std::string&) {});
    BackgroundFill filling(verification, backfill);
    gated->hold(100);
    gated->hold(101);
    filling.start();
    const std::vector<int> first = gated->waitForStarts(1);
    ASSERT_EQ(first.size(), 1u);
    // The upload's turn is queued before the fill's next: both are told of
    // the stop, the fill's once its running turn has ended.
    RequestDispatcher lanes(1, PasswordSettings::fastForTests(), verification);
    upload(lanes, "127.0.8.5", "Player", 1000);
    lanes.stop();
    EXPECT_EQ(replies.waitFor(1000), "busy: server stopping");
    gated->releaseAll();
    const FingerprintBackfill::Outcome o = filling.wait();
    EXPECT_EQ(o.filled, 1);
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(gated->waitForStarts(1), first) << "the fill went on after the stop";
}

}  // namespace

namespace {

// A verification of three ticks, or one that throws on its first turn.
class ThreeTurns : public VerificationTurns {
public:
    explicit ThreeTurns(bool throws) : throwing(throws) {}
    bool play(int64_t ticks) override {
        if (throwing) throw std::bad_alloc();
        left -= ticks;
        return left <= 0;
    }
    const VerifyResult& result() const override { return verdict; }

private:
    const bool throwing;
    int64_t left = 3;
    VerifyResult verdict;
};

}  // namespace

// What waits between turns is bounded: one verification in turns a client
// (the next of the same client is taken whole, in its first turn) and
// PAUSED_IN_ALL in all; each gives its place back once its verdict is in,
// or it is dropped, or it failed.
TEST(VerifyPoolBounds, OneVerificationInTurnsAClientAndABoundInAll) {
    VerifyPool pool(1, [](const std::vector<uint8_t>& b) {
        return std::unique_ptr<VerificationTurns>(new ThreeTurns(!b.empty()));
    }, 1);
    std::unique_ptr<VerifyTurns> first = pool.begin("127.0.0.1", {});
    std::unique_ptr<VerifyTurns> second = pool.begin("127.0.0.1", {});
    EXPECT_TRUE(first->inTurns());
    EXPECT_FALSE(second->inTurns());
    EXPECT_TRUE(second->playATurn()) << "taken whole, in its first turn";
    EXPECT_FALSE(first->playATurn());
    EXPECT_FALSE(first->playATurn());
    EXPECT_TRUE(first->playATurn());
    EXPECT_EQ(pool.inTurns(), 0u) << "its verdict is in: its place is given back";
    EXPECT_TRUE(pool.begin("127.0.0.1", {})->inTurns());
    EXPECT_EQ(pool.inTurns(), 0u) << "dropped: its place is given back";

    std::vector<std::unique_ptr<VerifyTurns>> many;
    for (size_t i = 0; i < VerifyPool::PAUSED_IN_ALL; ++i) {
        many.push_back(pool.begin("127.1.0." + std::to_string(i), {}));
        EXPECT_TRUE(many.back()->inTurns()) << i;
    }
    std::unique_ptr<VerifyTurns> past = pool.begin("127.2.0.1", {});
    EXPECT_FALSE(past->inTurns());
    EXPECT_EQ(pool.inTurns(), VerifyPool::PAUSED_IN_ALL);

    many.pop_back();
    std::unique_ptr<VerifyTurns> failing = pool.begin("127.2.0.1", {1});
    ASSERT_TRUE(failing->inTurns());
    EXPECT_TRUE(failing->playATurn());
    EXPECT_EQ(failing->result().outcome, VerifyOutcome::Failed);
    EXPECT_EQ(pool.inTurns(), VerifyPool::PAUSED_IN_ALL - 1) << "a failed one kept its place";
}
