// The operations on their own (no HTTP): which replays are asked for and
// taken, what is listed and served, and what a token may change.
#include "protocolcodec.h"
#include "server_fixture.h"

using namespace vwtest;

namespace {

class ScoreServiceTest : public TempDirTest {
protected:
    void start(ServiceSettings s = ServiceSettings(), LevelTiers tiers = LevelTiers()) {
        server.reset(new TestServer(path("scores.sqlite"), tiers, HttpSettings(), s));
    }
    void TearDown() override {
        server.reset();
        TempDirTest::TearDown();
    }
    ServiceReply call(Operation op, const std::string& body) { return server->service->handle(op, body, "127.0.0.9"); }

    // Creates an account; returns its token.
    MD5Hash account(const std::string& name) {
        ServiceReply r = call(Operation::CreateProfile,
                              Body().i32(2).hash(playerGUID(name)).hash(hashOf("pw " + name)).bytes);
        EXPECT_EQ(r.body.size(), 40u) << name;
        MD5Hash token;
        if (r.body.size() >= 24) std::memcpy(token.digest, r.body.data() + 8, 16);
        return token;
    }
    ServiceReply submit(const MD5Hash& token, const std::vector<std::vector<uint8_t>>& files) {
        Body b;
        b.i32(2).i32(1).hash(token).i32(static_cast<int32_t>(files.size()));
        for (const auto& f : files) b.i32(static_cast<int32_t>(f.size())).raw(asString(f));
        return call(Operation::SubmitReplays, b.bytes);
    }
    std::vector<MD5Hash> wanted(const std::vector<MD5Hash>& offered) {
        Body b;
        b.i32(2).i32(static_cast<int32_t>(offered.size()));
        for (const MD5Hash& h : offered) b.hash(h);
        ServiceReply r = call(Operation::GetNeededReplays, b.bytes);
        std::vector<MD5Hash> out;
        EXPECT_EQ(r.status, 200);
        for (size_t at = 8; at + 16 <= r.body.size(); at += 16) {
            MD5Hash h;
            std::memcpy(h.digest, r.body.data() + at, 16);
            out.push_back(h);
        }
        return out;
    }
    std::vector<StoredScore> listed(const MD5Hash& level) {
        std::vector<StoredScore> s;
        EXPECT_EQ(server->store.bestScores(level, 100, s), StoreStatus::Ok);
        return s;
    }
    std::unique_ptr<TestServer> server;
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
    EXPECT_EQ(server->store.replayBytes(replayIdentity(mismatch), bytes), StoreStatus::NotFound);
    EXPECT_TRUE(server->logHas("refused: time mismatch: the run ends at another time"));
    EXPECT_TRUE(server->logHas("refused: too long"));
    EXPECT_TRUE(server->logHas("unreadable"));
    // Up to the day's bound of refusals; past it nothing more is played.
    ASSERT_EQ(submit(ann, {replayBytes(level, playerGUID("Ann"), 7, 3), replayBytes(level, playerGUID("Ann"), 7, 4)})
                  .body,
              submitReply(0));
    EXPECT_EQ(server->verifier.calls, 2);
    EXPECT_TRUE(server->logHas("too many refused uploads today"));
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
        ASSERT_EQ(server->store.addVerifiedReplay(big, 1, best), StoreStatus::Ok);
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
