// The operations on their own (no HTTP): which replays are asked for and
// taken, what is listed and served, and what a token may change.
#include <algorithm>
#include <limits>

#include "failing_store.h"
#include "protocolcodec.h"
#include "service_fixture.h"
#include "uploadedreplay.h"

using namespace vwtest;

namespace {

class ScoreServiceTest : public ServiceTest {
protected:
    static ServiceSettings smallBudgets() {
        ServiceSettings s;
        s.verifyTicksPerRequest = 300;        // two replays of 130 ticks
        s.verifyTicksPerAddressPerHour = 400;  // three
        s.maxReplayTicks = 1000;
        return s;
    }
};

TEST_F(ScoreServiceTest, AsksForEveryOfferedReplayNotHeldOnceAndUpToItsBound) {
    ServiceSettings s;
    s.maxWantedPerSync = 3;
    start(s);
    MD5Hash ann = account("Ann");
    const MD5Hash level = hashOf("level"), other = hashOf("unwinnable");
    server->verifier.win(level);
    std::vector<uint8_t> good = replayBytes(level, playerGUID("Ann"), 1000, 1);
    std::vector<uint8_t> bad = replayBytes(other, playerGUID("Ann"), 1000, 2);
    ASSERT_EQ(submit(ann, {good, bad}).body, submitReply(0));
    const MD5Hash a = hashOf("a"), b = hashOf("b"), c = hashOf("c"), d = hashOf("d");
    EXPECT_EQ(wanted({replayIdentity(good), a, replayIdentity(bad), a, b}), (std::vector<MD5Hash>{a, b}))
        << "held (verified or refused) and repeated identities are not asked for";
    EXPECT_EQ(wanted({a, b, c, d}), (std::vector<MD5Hash>{a, b, c})) << "the rest at the next sync";
    EXPECT_TRUE(wanted({}).empty());
}

TEST_F(ScoreServiceTest, AReplayIsTakenOnlyFromTheTokenOfThePlayerItNames) {
    start();
    MD5Hash ann = account("Ann");
    account("Bob");
    const MD5Hash level = hashOf("level");
    server->verifier.win(level);
    std::vector<uint8_t> bobs = replayBytes(level, playerGUID("Bob"), 900, 1);
    std::vector<uint8_t> annInOtherCase = replayBytes(level, playerGUID("ANN"), 1200, 2);
    std::vector<uint8_t> localAnn = replayBytes(level, playerGUID("Ann", 0), 800, 3);
    ASSERT_EQ(submit(ann, {bobs, localAnn, annInOtherCase}).body, submitReply(0));
    EXPECT_EQ(server->verifier.calls, 1) << "only Ann's own run is worth verifying";
    std::vector<StoredScore> s = listed(level);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].playerGUID, playerGUID("Ann")) << "listed under the account's own letter case";
    EXPECT_EQ(s[0].timeMs, 1200);
    EXPECT_EQ(wanted({replayIdentity(bobs)}).size(), 1u) << "Bob can still upload his run himself";

    // A token the server never gave: nothing is taken.
    ServiceReply r = submit(hashOf("not a token"), {replayBytes(level, playerGUID("Ann"), 100, 4)});
    EXPECT_EQ(r.body, submitReply(1));
    EXPECT_EQ(server->verifier.calls, 1);
    EXPECT_EQ(listed(level)[0].timeMs, 1200);
}

TEST_F(ScoreServiceTest, RefusedReplaysAreKeptOutOfEveryListWithTheirReasonLogged) {
    ServiceSettings s;
    s.maxReplayBytes = 2000;
    s.refusalsPerPlayerPerDay = 3;
    start(s);
    MD5Hash ann = account("Ann");
    const MD5Hash level = hashOf("level");
    std::vector<uint8_t> mismatch = replayBytes(level, playerGUID("Ann"), 1000, 1);
    std::vector<uint8_t> tooLong = replayBytes(level, playerGUID("Ann"), 1000, 2, 20000);
    std::vector<uint8_t> garbage(300, 'x');
    ASSERT_GT(tooLong.size(), 2000u);
    ASSERT_EQ(submit(ann, {mismatch, tooLong, garbage}).body, submitReply(0));
    EXPECT_EQ(server->verifier.calls, 1) << "a file past the length bound is refused unplayed";
    EXPECT_TRUE(listed(level).empty());
    std::vector<uint8_t> bytes;
    EXPECT_EQ(server->store.runs().replayBytes(replayIdentity(mismatch), bytes), StoreStatus::NotFound);
    EXPECT_TRUE(server->logHas("refused: time mismatch: the run ends at another time"));
    EXPECT_TRUE(server->logHas("refused: too long"));
    EXPECT_TRUE(server->logHas("unreadable"));
    // Up to the day's bound of refusals; past it nothing more is played.
    ASSERT_EQ(submit(ann, {replayBytes(level, playerGUID("Ann"), 7, 3), replayBytes(level, playerGUID("Ann"), 7, 4)})
                  .body,
              submitReply(0));
    EXPECT_EQ(server->verifier.calls, 2);
    EXPECT_TRUE(server->logHas("too many refused uploads today"));
    // A day after the window began, uploads are played again.
    server->now += 24 * 3600 + 1;
    server->verifier.win(level);
    ASSERT_EQ(submit(ann, {replayBytes(level, playerGUID("Ann"), 7, 5)}).body, submitReply(0));
    EXPECT_EQ(server->verifier.calls, 3);
    EXPECT_EQ(listed(level).size(), 1u);
}

// A refused file is held for a while: a client offering it at every sync is
// not asked for it meanwhile. Past that its row goes with the next write, and
// a client that still offers it has it asked for again; the refusals of the
// day are counted still, its row gone or not.
TEST_F(ScoreServiceTest, ARefusedReplayIsAskedForAgainOnlyOnceItsRowIsGoneAndTheDaysRefusalsStillCount) {
    ServiceSettings s;
    s.refusalsPerPlayerPerDay = 3;
    start(s);
    MD5Hash ann = account("Ann");
    const MD5Hash level = hashOf("level");
    std::vector<uint8_t> mismatch = replayBytes(level, playerGUID("Ann"), 1000, 1);
    const MD5Hash id = replayIdentity(mismatch);
    ASSERT_EQ(submit(ann, {mismatch}).body, submitReply(0));
    server->now += RunStore::REFUSED_KEPT_SECONDS;
    ASSERT_EQ(submit(ann, {replayBytes(level, playerGUID("Ann"), 1000, 2)}).body, submitReply(0));
    EXPECT_TRUE(wanted({id}).empty()) << "within its time";
    server->now += 1;
    ASSERT_EQ(submit(ann, {replayBytes(level, playerGUID("Ann"), 1000, 3)}).body, submitReply(0));
    EXPECT_EQ(server->verifier.calls, 3);
    EXPECT_EQ(wanted({id}), (std::vector<MD5Hash>{id}));
    ASSERT_EQ(submit(ann, {mismatch}).body, submitReply(0));
    EXPECT_EQ(server->verifier.calls, 3) << "the day's three refusals are spent";
    EXPECT_TRUE(server->logHas("too many refused uploads today"));
    // A day after the first, it is verified (and refused) once more.
    server->now += 24 * 3600;
    ASSERT_EQ(submit(ann, {mismatch}).body, submitReply(0));
    EXPECT_EQ(server->verifier.calls, 4);
    EXPECT_TRUE(wanted({id}).empty());
}

// The rows an upload leaves for a while count as its address's as every
// per-address bound counts it: an IPv6 client by its /64. Two addresses of
// one /64 hold the most past the bound in all, and the older of their rows
// goes; an address of its own keeps its one.
TEST_F(ScoreServiceTest, RowsKeptForAWhileCountAsTheClientKeysThatLeftThem) {
    start(ServiceSettings());
    ASSERT_EQ(server->store.runs().boundKeptRows(2), StoreStatus::Ok);
    MD5Hash ann = account("Ann");
    const MD5Hash level = hashOf("level");
    std::vector<MD5Hash> ids;
    for (const char* address : {"2001:db8:1:2::5", "2001:db8:1:2::9", "127.0.0.7"}) {
        const std::vector<uint8_t> mismatch = replayBytes(level, playerGUID("Ann"), 1000, int(ids.size()) + 1);
        ids.push_back(replayIdentity(mismatch));
        ASSERT_EQ(submit(ann, {mismatch}, address).body, submitReply(0));
    }
    std::vector<bool> held;
    ASSERT_EQ(server->store.runs().replaysHeld(ids, held), StoreStatus::Ok);
    EXPECT_EQ(held, (std::vector<bool>{false, true, true}));
}

TEST_F(ScoreServiceTest, GetScoresAnswersTheTenBestOnePerPlayer) {
    start();
    const MD5Hash level = hashOf("level"), empty = hashOf("empty");
    server->verifier.win(level);
    for (int p = 0; p < 12; ++p) {
        std::string name = "P" + std::to_string(p);
        MD5Hash t = account(name);
        // Each player's second, better run replaces the first.
        ASSERT_EQ(submit(t, {replayBytes(level, playerGUID(name), 50000 - p * 100, 1),
                             replayBytes(level, playerGUID(name), 40000 - p * 100, 2)})
                      .body,
                  submitReply(0));
    }
    ServiceReply r = call(Operation::GetScores, Body().i32(2).i32(10).i32(1).i32(3).hash(empty).hash(level).hash(level).bytes);
    ASSERT_EQ(r.status, 200);
    // One level (the empty one and the repeat are left out), ten scores.
    ASSERT_EQ(r.body.size(), 8u + 20 + 10 * 36);
    Body expect;
    expect.i32(2).i32(1).hash(level).i32(10);
    std::vector<StoredScore> best = listed(level);
    ASSERT_EQ(best.size(), 12u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(best[i].timeMs, 40000 - (11 - i) * 100);
        expect.i32(best[i].timeMs).hash(best[i].playerGUID).hash(best[i].replayHash);
    }
    EXPECT_EQ(r.body, expect.bytes);
    ServiceReply three = call(Operation::GetScores, Body().i32(2).i32(3).i32(1).i32(1).hash(level).bytes);
    EXPECT_EQ(three.body.size(), 8u + 20 + 3 * 36);
    ServiceReply none = call(Operation::GetScores, Body().i32(2).i32(10).i32(1).i32(1).hash(empty).bytes);
    EXPECT_EQ(none.body, Body().i32(2).i32(0).bytes);
}

TEST_F(ScoreServiceTest, GetReplaysServesStoredBytesInOrderAndNothingForTheUnknown) {
    start();
    const MD5Hash level = hashOf("level");
    // Large files straight into the store: the reply stops short of what the
    // client reads.
    VerifiedReplay big;
    big.levelHash = level;
    big.timeMs = 5;
    std::vector<MD5Hash> ids;
    for (int i = 0; i < 3; ++i) {
        account("Big" + std::to_string(i));
        big.replayHash = hashOf("big " + std::to_string(i));
        big.nameKey = "BIG" + std::to_string(i);
        big.bytes.assign(1500 * 1024, static_cast<uint8_t>('a' + i));
        bool best;
        ASSERT_EQ(server->store.runs().addVerifiedReplay(big, 1, best), StoreStatus::Ok);
        ids.push_back(big.replayHash);
    }
    const MD5Hash unknown = hashOf("unknown");
    ServiceReply r = call(Operation::GetReplays, Body().i32(2).i32(2).hash(unknown).hash(ids[1]).bytes);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body, Body().i32(2).i32(2).i32(0).i32(1500 * 1024).raw(std::string(1500 * 1024, 'b')).bytes);
    ServiceReply all = call(Operation::GetReplays, Body().i32(2).i32(3).hash(ids[0]).hash(ids[1]).hash(ids[2]).bytes);
    ASSERT_EQ(all.status, 200);
    ASSERT_GE(all.body.size(), 8u);
    EXPECT_EQ(all.body.substr(4, 4), Body().i32(2).bytes) << "two of three fit under the client's bound";
    EXPECT_LE(all.body.size(), ProtocolLimits::MAX_REPLY_BYTES);
}

// The way slow readers from many addresses asked: one replay named as often
// as the protocol lets. Read once for the whole reply, not once a name, or a
// few dozen such requests keep every worker and the store busy for seconds.
TEST_F(ScoreServiceTest, GetReplaysReadsTheStoreOnceForAReplayNamedManyTimes) {
    start();
    MD5Hash ann = account("Ann");
    const MD5Hash level = hashOf("level");
    server->verifier.win(level);
    const std::vector<uint8_t> run = replayBytes(level, playerGUID("Ann"), 1000, 1);
    ASSERT_EQ(submit(ann, {run}).body, submitReply(0));
    const int named = 1000;
    Body ask, expect;
    ask.i32(2).i32(named + 1).hash(hashOf("unknown"));
    expect.i32(2).i32(named + 1).i32(0);
    for (int i = 0; i < named; ++i) {
        ask.hash(replayIdentity(run));
        expect.i32(static_cast<int32_t>(run.size())).raw(asString(run));
    }
    const int callsBefore = server->served->callCount();
    const ServiceReply r = call(Operation::GetReplays, ask.bytes);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body, expect.bytes);
    EXPECT_LE(server->served->callCount() - callsBefore, 2) << "store calls for one GetReplays";
    for (const char* failing : {"replaySizes", "replaysBytes"}) {
        SCOPED_TRACE(failing);
        server->served->failing = {failing};
        EXPECT_EQ(call(Operation::GetReplays, ask.bytes).status, 500);
    }
    server->served->failing.clear();
}

// The room a GetReplays' reply takes before its work: each replay named at
// the largest size an upload may have, within the client's 4 MiB.
TEST_F(ScoreServiceTest, AReplyIsBoundedBeforeItsWorkByWhatItsRequestNames) {
    ServiceSettings s;
    s.maxReplayBytes = 1000;
    start(s);
    auto named = [](int n) {
        Body b;
        b.i32(2).i32(n);
        for (int i = 0; i < n; ++i) b.hash(hashOf("r" + std::to_string(i)));
        return b.bytes;
    };
    const struct {
        const char* what;
        Operation op;
        std::string body;
        size_t bound;
    } cases[] = {
        {"none named", Operation::GetReplays, named(0), 8},
        {"three", Operation::GetReplays, named(3), 8 + 3 * 1004},
        {"past the client's bound", Operation::GetReplays, named(5000), 4194304},
        {"shorter than its head", Operation::GetReplays, "abc", 0},
        {"a login", Operation::RetrieveProfile, std::string(36, 'x'), 40},
        {"the unlocked tiers", Operation::UpdateUnlockedLevels, std::string(48, 'x'), 32},
        {"an upload", Operation::SubmitReplays, std::string(5000, 'x'), 8},
        {"three levels' scores", Operation::GetScores, std::string(16 + 3 * 16, 'x'), 8 + 3 * 380},
        {"ten thousand levels' scores", Operation::GetScores, std::string(16 + 10000 * 16, 'x'), 3800008},
        {"a GetScores past the client's bound", Operation::GetScores, std::string(16 + 20000 * 16, 'x'), 4194304},
        {"three replays wanted", Operation::GetNeededReplays, named(3), 8 + 3 * 16},
        {"more offered than a sync takes", Operation::GetNeededReplays, named(500), 8 + 100 * 16},
    };
    for (const auto& c : cases) EXPECT_EQ(server->service->replyBound(c.op, c.body), c.bound) << c.what;
}

TEST_F(ScoreServiceTest, UnlockedTiersRiseByTheRuleOnlyAndNeverFall) {
    LevelTiers tiers;
    tiers.tiers[3] = {hashOf("g1"), hashOf("g2")};
    tiers.tiers[4] = {hashOf("z1")};
    start(ServiceSettings(), tiers);
    MD5Hash ann = account("Ann");
    for (const char* l : {"g1", "g2", "z1"}) server->verifier.win(hashOf(l));
    auto unlock = [&](const MD5Hash& token, std::vector<int32_t> sent) {
        Body b;
        b.i32(2).hash(token).i32(6);
        for (int32_t v : sent) b.i32(v);
        return call(Operation::UpdateUnlockedLevels, b.bytes).body;
    };
    auto values = [](int32_t skipped, std::vector<int32_t> v) {
        Body b;
        b.i32(2).i32(skipped);
        for (int32_t x : v) b.i32(x);
        return b.bytes;
    };
    // What the client claims raises nothing.
    EXPECT_EQ(unlock(ann, {100, 9, 9, 9, 9, 9}), values(0, {100, 0, 0, 0, -1, -1}));
    submit(ann, {replayBytes(hashOf("g1"), playerGUID("Ann"), 10, 1), replayBytes(hashOf("g2"), playerGUID("Ann"), 10, 2)});
    EXPECT_EQ(unlock(ann, {100, 0, 0, 0, -1, -1}), values(0, {100, 0, 0, 0, 0, -1}));
    submit(ann, {replayBytes(hashOf("z1"), playerGUID("Ann"), 10, 3)});
    EXPECT_EQ(unlock(ann, {100, 0, 0, 0, -1, -1}), values(0, {100, 0, 0, 0, 0, 0}));
    EXPECT_EQ(unlock(hashOf("forged"), {100, 0, 0, 0, -1, -1}), values(1, {-1, -1, -1, -1, -1, -1}));

    // The rule changed by the operator (tiers no longer opened): what was
    // opened stays open.
    server.reset();
    ServiceSettings closed;
    closed.unlock.opensWith[4] = -1;
    closed.unlock.opensWith[5] = -1;
    start(closed, tiers);
    EXPECT_EQ(unlock(ann, {100, 0, 0, 0, -1, -1}), values(0, {100, 0, 0, 0, 0, 0}));
}

TEST_F(ScoreServiceTest, AnUploadIsKnownByTheIdentityItsBytesGiveNotTheOneItClaims) {
    start();
    MD5Hash ann = account("Ann"), mal = account("Mal");
    const MD5Hash level = hashOf("level");
    server->verifier.win(level);
    const std::vector<uint8_t> annsRun = replayBytes(level, playerGUID("Ann"), 900, 1);
    // A junk file that names its uploader but ends in Ann's replay identity,
    // which travels in the clear in every sync.
    std::vector<uint8_t> poisoned = replayBytes(level, playerGUID("Mal"), 1, 2);
    std::copy(annsRun.end() - 16, annsRun.end(), poisoned.end() - 16);
    ASSERT_EQ(replayIdentity(poisoned), replayIdentity(annsRun));
    ASSERT_EQ(submit(mal, {poisoned}).body, submitReply(0));
    EXPECT_TRUE(server->logHas("refused: unreadable: its trailer is not the digest of its content"));
    EXPECT_EQ(server->verifier.calls, 0) << "refused before it is played";
    EXPECT_TRUE(listed(level).empty());
    // Recorded under its own identity: the same junk is not asked for again...
    UploadedReplay junk;
    ASSERT_TRUE(junk.read(reinterpret_cast<const char*>(poisoned.data()), poisoned.size()));
    EXPECT_NE(junk.identity(), replayIdentity(annsRun));
    EXPECT_TRUE(held(junk.identity()));
    EXPECT_FALSE(held(replayIdentity(annsRun))) << "Ann's run is still asked for";
    // ...and Ann's run is taken as any.
    ASSERT_EQ(submit(ann, {annsRun}).body, submitReply(0));
    const std::vector<StoredScore> s = listed(level);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].playerGUID, playerGUID("Ann"));
    EXPECT_EQ(s[0].replayHash, replayIdentity(annsRun));
}

TEST_F(ScoreServiceTest, ACopyOfAnotherPlayersRunIsRefusedWhateverItsFileSays) {
    LevelTiers tiers;
    for (int i = 0; i < 6; ++i) tiers.tiers[3].push_back(hashOf("gosu " + std::to_string(i)));
    start(ServiceSettings(), tiers);
    MD5Hash ann = account("Ann"), bob = account("Bob");
    std::vector<std::vector<uint8_t>> annsRuns, copies;
    for (int i = 0; i < 6; ++i) {
        const MD5Hash level = hashOf("gosu " + std::to_string(i));
        server->verifier.win(level);
        annsRuns.push_back(replayBytes(level, playerGUID("Ann"), 40000 + i, 1));
        // The same run renamed (a new identity follows), or saved again with
        // another seed as well.
        copies.push_back(replayBytes(level, playerGUID("Bob"), 40000 + i, i % 2 ? 1 : 77));
    }
    ASSERT_EQ(submit(ann, annsRuns).body, submitReply(0));
    ASSERT_EQ(submit(bob, copies).body, submitReply(0));
    EXPECT_TRUE(server->logHas("of Bob refused: a copy of a run another player holds (ANN, replay " +
                               replayIdentity(annsRuns[0]).getString() + ")"));
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const std::vector<StoredScore> s = listed(hashOf("gosu " + std::to_string(i)));
        ASSERT_EQ(s.size(), 1u) << "listed for Ann only";
        EXPECT_EQ(s[0].playerGUID, playerGUID("Ann"));
        EXPECT_TRUE(held(replayIdentity(copies[i]))) << "the copy is not asked for again";
        std::vector<uint8_t> bytes;
        EXPECT_EQ(server->store.runs().replayBytes(replayIdentity(copies[i]), bytes), StoreStatus::NotFound)
            << "never served";
    }
    // Six copied Gosu wins open nothing; Ann's own open Zesty.
    auto zesty = [&](const MD5Hash& token) {
        ServiceReply r = call(Operation::UpdateUnlockedLevels,
                              Body().i32(2).hash(token).i32(6).i32(100).i32(0).i32(0).i32(0).i32(-1).i32(-1).bytes);
        int32_t v = 0;
        if (r.body.size() == 32) std::memcpy(&v, r.body.data() + 8 + 4 * 4, 4);
        return v;
    };
    EXPECT_EQ(zesty(bob), -1);
    EXPECT_EQ(zesty(ann), 0);

    // Ann's own run saved again (the game saves a win twice, each with a seed
    // of its own) is hers: verified, not a copy.
    ASSERT_EQ(submit(ann, {replayBytes(hashOf("gosu 0"), playerGUID("Ann"), 40000, 5)}).body, submitReply(0));
    EXPECT_EQ(server->verifier.calls, 13);
    EXPECT_FALSE(server->logHas("of Ann refused"));
}

TEST_F(ScoreServiceTest, OfTwoUploadsOfOneRunTheEarlierKeepsIt) {
    start();
    MD5Hash ann = account("Ann"), bob = account("Bob");
    const MD5Hash level = hashOf("level");
    server->verifier.win(level);
    ASSERT_EQ(submit(bob, {replayBytes(level, playerGUID("Bob"), 5000, 3)}).body, submitReply(0));
    ASSERT_EQ(submit(ann, {replayBytes(level, playerGUID("Ann"), 5000, 3)}).body, submitReply(0));
    const std::vector<StoredScore> s = listed(level);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].playerGUID, playerGUID("Bob"));
    EXPECT_TRUE(server->logHas("of Ann refused: a copy of a run another player holds (BOB"));
}

// The others wait for no verdict (a thread each, for as long as the first's
// verification and judgement take): they are left for their client's next
// sync, which finds the file held.
TEST_F(ScoreServiceTest, CopiesOfOneFileArrivingTogetherAreVerifiedOnce) {
    start();
    MD5Hash ann = account("Ann");
    const MD5Hash level = hashOf("level");
    server->verifier.win(level);
    const std::vector<uint8_t> run = replayBytes(level, playerGUID("Ann"), 5000, 3);
    const int kCopies = 4;
    server->verifier.holdCalls(true);
    std::vector<ServiceReply> replies(kCopies);
    std::atomic<int> answered{0};
    std::vector<std::thread> uploads;
    for (int i = 0; i < kCopies; ++i)
        uploads.emplace_back([&, i] {
            replies[i] = submit(ann, {run}, "127.0.0." + std::to_string(20 + i));
            ++answered;
        });
    // The first is held in the verifier; every other is answered meanwhile.
    while (server->verifier.calls < 1 || answered < kCopies - 1) std::this_thread::yield();
    server->verifier.holdCalls(false);
    for (std::thread& t : uploads) t.join();
    EXPECT_EQ(server->verifier.calls, 1);
    EXPECT_EQ(std::count_if(replies.begin(), replies.end(),
                            [](const ServiceReply& r) {
                                return r.result == "1 replays: 0 verified, 0 refused, 1 left for a later sync";
                            }),
              kCopies - 1);
    const std::vector<std::string> log = server->log();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.find(" verified: ") != std::string::npos; }),
              1);
    EXPECT_EQ(listed(level).size(), 1u);
    EXPECT_TRUE(held(replayIdentity(run))) << "the client offering it again is not asked for it";
}

TEST_F(ScoreServiceTest, VerificationStaysWithinItsBudgetsAndTheRestWaitsForALaterSync) {
    start(smallBudgets());
    MD5Hash ann = account("Ann");
    std::vector<MD5Hash> levels;
    std::vector<std::vector<uint8_t>> runs;
    for (int i = 0; i < 6; ++i) {
        levels.push_back(hashOf("level " + std::to_string(i)));
        server->verifier.win(levels.back());
        runs.push_back(replayBytes(levels.back(), playerGUID("Ann"), 1000, 1));
    }
    ServiceReply r = submit(ann, {runs[0], runs[1], runs[2]});
    EXPECT_EQ(r.body, submitReply(0));
    EXPECT_EQ(r.result, "3 replays: 2 verified, 0 refused, 1 left for a later sync");
    EXPECT_EQ(server->verifier.calls, 2);
    EXPECT_FALSE(held(replayIdentity(runs[2]))) << "asked for again at the next sync";
    EXPECT_TRUE(server->logHas("left for a later sync: the verification budget is spent"));
    // The address has room for one more this hour; another address has its own.
    EXPECT_EQ(submit(ann, {runs[2], runs[3]}).result, "2 replays: 1 verified, 0 refused, 1 left for a later sync");
    EXPECT_EQ(submit(ann, {runs[3]}, "127.0.0.10").result, "1 replays: 1 verified, 0 refused");
    server->now += 3601;
    EXPECT_EQ(submit(ann, {runs[4]}).result, "1 replays: 1 verified, 0 refused");
    // A claim of more ticks than any score may come from is refused unplayed.
    const int calls = server->verifier.calls;
    EXPECT_EQ(submit(ann, {replayBytes(levels[5], playerGUID("Ann"), 1000, 1, 1200)}, "127.0.0.11").result,
              "1 replays: 0 verified, 1 refused");
    EXPECT_EQ(server->verifier.calls, calls);
    EXPECT_TRUE(server->logHas("refused: too long: 1200 ticks"));
}

TEST_F(ScoreServiceTest, AClaimOfNoTicksIsRefusedBeforeItIsChargedToAnyBudget) {
    start(smallBudgets());
    MD5Hash ann = account("Ann");
    const MD5Hash level = hashOf("level");
    server->verifier.win(level);
    // A header may claim any tick count: with none, or fewer than none, its
    // body holds no full state and still reads as the game reads it.
    auto claiming = [&](int32_t ticks, int seed) {
        Replay r;
        r.levelHash = level;
        r.playerGUID = playerGUID("Ann");
        r.playerName = "Ann";
        r.completed = true;
        r.time = 1000;
        r.numTicks = ticks;
        std::vector<char> bytes = r.buildFile(seed);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    std::vector<std::vector<uint8_t>> files;
    int seed = 1;
    for (int32_t ticks : {0, -1, -1999999999, std::numeric_limits<int32_t>::min()})
        files.push_back(claiming(ticks, seed++));
    for (int i = 0; i < 3; ++i) files.push_back(replayBytes(level, playerGUID("Ann"), 1000 + i, seed++));
    EXPECT_EQ(submit(ann, files).result, "7 replays: 2 verified, 4 refused, 1 left for a later sync")
        << "the claims lift neither budget";
    EXPECT_EQ(server->verifier.calls, 2);
    EXPECT_TRUE(server->logHas("refused: unreadable: it claims -1 ticks"));
    EXPECT_TRUE(held(replayIdentity(files[0]))) << "refused for good, not asked for again";
    ThrottleState t;
    ASSERT_EQ(server->store.throttles().readThrottle("verify-ticks:127.0.0.9", t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 260) << "only the two verified runs are charged";
    EXPECT_EQ(submit(ann, {files[6]}).result, "1 replays: 1 verified, 0 refused");
}

TEST_F(ScoreServiceTest, AVerifierThatThrowsRefusesThatReplayAndTheServerGoesOn) {
    start();
    MD5Hash ann = account("Ann");
    const MD5Hash level = hashOf("level");
    server->verifier.win(level);
    const std::vector<uint8_t> run = replayBytes(level, playerGUID("Ann"), 5000, 3);
    server->verifier.throwing = true;
    EXPECT_EQ(submit(ann, {run}).result, "1 replays: 0 verified, 1 refused");
    EXPECT_TRUE(server->logHas("refused for now: verification failed: std::bad_alloc"));
    EXPECT_FALSE(held(replayIdentity(run))) << "nothing was found wrong with it: asked for again";
    server->verifier.throwing = false;
    EXPECT_EQ(submit(ann, {run}).result, "1 replays: 1 verified, 0 refused");
    EXPECT_EQ(listed(level).size(), 1u);
}

TEST_F(ScoreServiceTest, AStoreFailureDuringAnUploadIsAnsweredAsAFailure) {
    start();
    MD5Hash ann = account("Ann");
    const MD5Hash level = hashOf("level"), lost = hashOf("unwinnable");
    server->verifier.win(level);
    FailingStore faulty{server->store};
    ScoreService service(faulty, faulty, faulty, *server->accounts, *server->pool, LevelTiers(),
                         ServiceSettings(), server->clock, [](const std::string&) {});
    auto upload = [&](const std::vector<uint8_t>& run) {
        Body b;
        b.i32(2).i32(1).hash(ann).i32(1).i32(static_cast<int32_t>(run.size())).raw(asString(run));
        return service.handle(Operation::SubmitReplays, b.bytes, RequestContext("127.0.0.9"));
    };
    // Every write and read an upload makes, on a run that is verified and on
    // one that is refused.
    int seed = 1;
    for (const char* call : {"replaysHeld", "readThrottle", "chargeThrottle", "addJudgedUnlessCopied",
                             "addRefusedReplay", "bumpThrottle"}) {
        SCOPED_TRACE(call);
        const std::vector<uint8_t> won = replayBytes(level, playerGUID("Ann"), 1000 + seed, seed);
        const std::vector<uint8_t> refused = replayBytes(lost, playerGUID("Ann"), 1000 + seed, seed);
        ++seed;
        faulty.failing = {call};
        const ServiceReply a = upload(won), b = upload(refused);
        EXPECT_TRUE(a.status == 500 || b.status == 500) << "the call is made by one of them";
        for (const ServiceReply& r : {a, b})
            if (r.status != 500) EXPECT_EQ(r.body, submitReply(0));
        faulty.failing.clear();
        // Sent again once the store is back, each is taken and kept.
        for (const std::vector<uint8_t>* run : {&won, &refused}) {
            EXPECT_EQ(upload(*run).body, submitReply(0));
            EXPECT_TRUE(held(replayIdentity(*run)));
        }
    }
}

// A part of an upload's copy judgement that the store cannot read for a
// moment is read again in a later turn, and the judgement goes on in turns;
// one it cannot read in any of its tries fails the upload as any store
// failure does, before the write (which would otherwise judge every part
// left in one go, holding a thread that long, uncharged to the address).
TEST_F(ScoreServiceTest, AJudgementsPartThatCannotBeReadIsReadAgainInALaterTurn) {
    start();
    MD5Hash ann = account("Ann"), bob = account("Bob");
    const MD5Hash level = hashOf("level");
    server->verifier.win(level);
    ASSERT_EQ(submit(bob, {replayBytes(level, playerGUID("Bob"), 2000, 1)}).body, submitReply(0));
    FailingStore& store = *server->served;
    const struct {
        const char* what;
        int failing;  // the reads of the held run's part that fail, the first ones
        bool taken;
    } cases[] = {
        {"failing on every try (3 tries, written out)", 3, false},
        {"failing once", 1, true},
    };
    int seed = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> run = replayBytes(level, playerGUID("Ann"), 1000 + seed, seed);
        ++seed;
        int partReads = -1;  // the upload's first read is of every held run's place
        store.beforeCall = [&](const std::string& call) {
            if (call != "copyCandidates") return;
            if (++partReads > 0 && partReads <= c.failing)
                store.failing.insert(call);
            else
                store.failing.erase(call);
        };
        const int writes = store.calls()["addJudgedUnlessCopied"];
        const ServiceReply r = submit(ann, {run});
        store.beforeCall = nullptr;
        store.failing.clear();
        EXPECT_EQ(r.status, c.taken ? 200 : 500);
        EXPECT_EQ(held(replayIdentity(run)), c.taken);
        EXPECT_EQ(store.calls()["addJudgedUnlessCopied"] - writes, c.taken ? 1 : 0)
            << "the write judged what its turns could not read";
        EXPECT_EQ(partReads, c.taken ? c.failing + 1 : c.failing) << "the part read again";
    }
}

TEST(UnlockRuleTest, ATierOpensOnlyWhenEveryLevelOfItsSourceIsWon) {
    LevelTiers tiers;
    tiers.tiers[3] = {vwtest::hashOf("g1"), vwtest::hashOf("g2")};
    struct Case {
        const char* what;
        std::vector<MD5Hash> won;
        int opens4With;
        int32_t expect4;
    } cases[] = {
        {"no wins", {}, 3, -1},
        {"some of the tier", {vwtest::hashOf("g1")}, 3, -1},
        {"all of the tier", {vwtest::hashOf("g2"), vwtest::hashOf("g1")}, 3, 0},
        {"all and more", {vwtest::hashOf("x"), vwtest::hashOf("g2"), vwtest::hashOf("g1")}, 3, 0},
        {"the rule turned off", {vwtest::hashOf("g2"), vwtest::hashOf("g1")}, -1, -1},
        {"a source tier without levels", {vwtest::hashOf("g2"), vwtest::hashOf("g1")}, 2, -1},
    };
    for (const Case& c : cases) {
        UnlockSettings s;
        s.opensWith[4] = c.opens4With;
        int32_t out[UNLOCK_TIERS];
        unlockedByRule(s, tiers, c.won, out);
        EXPECT_EQ(out[4], c.expect4) << c.what;
        EXPECT_EQ(out[5], -1) << c.what << ": no Zesty level is known, so Psycho stays shut";
        for (int t = 0; t < 4; ++t) EXPECT_EQ(out[t], -1) << c.what;
    }
}

}  // namespace
