// The request bodies as the client's own builders make them, read by the
// server; the server's replies read by the client's own readers; and bodies
// that lie about their contents.
#include "protocolcodec.h"
#include "server_fixture.h"
#include "serverreply.h"

using namespace vwtest;

namespace {

TEST(ProtocolCodecTest, TheClientsRequestsReadBack) {
    const MD5Hash guid = playerGUID("Ann"), pw = hashOf("pw"), token = hashOf("token");
    LoginRequest login;
    ASSERT_TRUE(parseLoginRequest(buildLoginRequest(guid, pw), login));
    EXPECT_EQ(login.playerGUID, guid);
    EXPECT_EQ(login.passwordHash, pw);

    const int values[6] = {100, 1, 2, 3, -1, 7};
    UnlockRequest unlock;
    ASSERT_TRUE(parseUnlockRequest(buildUnlockedLevelsRequest(token, values), unlock));
    EXPECT_EQ(unlock.token, token);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(unlock.unlocked[i], values[i]);

    const std::vector<MD5Hash> ids = {hashOf("a"), hashOf("b"), hashOf("a")};
    ScoresRequest scores;
    ASSERT_TRUE(parseScoresRequest(buildGetScoresRequest(ids), scores));
    EXPECT_EQ(scores.perLevel, 10);
    EXPECT_EQ(scores.perPlayer, 1);
    EXPECT_EQ(scores.levels, ids);
    ASSERT_TRUE(parseScoresRequest(buildGetScoresRequest({}), scores));
    EXPECT_TRUE(scores.levels.empty());

    std::vector<MD5Hash> list;
    ASSERT_TRUE(parseIdListRequest(buildHashListRequest(ids), 10, list));
    EXPECT_EQ(list, ids);

    const std::vector<std::string> files = {"first file", "", std::string("\0\1\2", 3)};
    const std::string body = buildSubmitRequest(token, files);
    SubmitRequest submit;
    ASSERT_TRUE(parseSubmitRequest(body, 10, 100, submit));
    ASSERT_EQ(submit.tokens.size(), 1u);
    EXPECT_EQ(submit.tokens[0], token);
    ASSERT_EQ(submit.files.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(body.substr(submit.files[i].offset, submit.files[i].size), files[i]);
}

TEST(ProtocolCodecTest, TheServersRepliesReadBackInTheClient) {
    const MD5Hash token = hashOf("t"), guid = playerGUID("Ann");
    LoginReply login;
    ASSERT_TRUE(parseLoginReply(loginReply(token, guid), login));
    EXPECT_EQ(login.code, 0);
    EXPECT_EQ(login.token, token);
    EXPECT_TRUE(login.hasGUID);
    EXPECT_EQ(login.GUID, guid);
    ASSERT_TRUE(parseLoginReply(loginReply(LOGIN_NAME_TAKEN), login));
    EXPECT_EQ(login.code, 1);

    const int32_t values[6] = {100, 0, 0, 0, 0, -1};
    int32_t got[6];
    ASSERT_TRUE(parseUnlockedLevelsReply(unlockReply(0, values), got));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], values[i]);

    LevelScores l;
    l.level = hashOf("level");
    l.scores = {{1000, guid, hashOf("r1")}, {2000, playerGUID("Bob"), hashOf("r2")}};
    std::vector<ServerLevelScores> scores;
    ASSERT_TRUE(parseScoresReply(scoresReply({l}), scores));
    ASSERT_EQ(scores.size(), 1u);
    ASSERT_EQ(scores[0].scores.size(), 2u);
    EXPECT_EQ(scores[0].scores[1].time, 2000);
    EXPECT_EQ(scores[0].scores[1].replayHash, hashOf("r2"));

    std::vector<MD5Hash> wanted;
    ASSERT_TRUE(parseNeededReplaysReply(idListReply({hashOf("x")}), wanted));
    EXPECT_EQ(wanted, std::vector<MD5Hash>{hashOf("x")});
    int32_t result;
    ASSERT_TRUE(parseSubmitReply(submitReply(1), result));
    EXPECT_EQ(result, 1);

    const std::vector<uint8_t> aob{'a', 0, 'b'};
    const std::string replays = replaysReply({nullptr, &aob});
    std::vector<ReplayEntry> entries;
    ASSERT_TRUE(parseReplaysReply(replays, 2, entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].size, 0u);
    EXPECT_EQ(replays.substr(entries[1].offset, entries[1].size), std::string("a\0b", 3));
}

TEST(ProtocolCodecTest, BodiesThatAreNotExactlyWhatTheyAnnounceAreRefused) {
    const MD5Hash h = hashOf("h");
    struct Case {
        const char* what;
        std::string body;
    };
    const Case logins[] = {
        {"empty", ""},
        {"version 3", Body().i32(3).hash(h).hash(h).bytes},
        {"short", Body().i32(2).hash(h).bytes},
        {"a byte more", Body().i32(2).hash(h).hash(h).raw("x").bytes},
    };
    LoginRequest login;
    for (const Case& c : logins) EXPECT_FALSE(parseLoginRequest(c.body, login)) << c.what;

    const Case unlocks[] = {
        {"five values", Body().i32(2).hash(h).i32(5).i32(0).i32(0).i32(0).i32(0).i32(0).bytes},
        {"six announced, five sent", Body().i32(2).hash(h).i32(6).i32(0).i32(0).i32(0).i32(0).i32(0).bytes},
    };
    UnlockRequest unlock;
    for (const Case& c : unlocks) EXPECT_FALSE(parseUnlockRequest(c.body, unlock)) << c.what;

    const Case scores[] = {
        {"negative count", Body().i32(2).i32(10).i32(1).i32(-1).bytes},
        {"count past the bytes", Body().i32(2).i32(10).i32(1).i32(2).hash(h).bytes},
        {"count past the bound", Body().i32(2).i32(10).i32(1).i32(int32_t(ProtocolLimits::MAX_LEVELS + 1)).bytes},
        {"a stray byte", Body().i32(2).i32(10).i32(1).i32(1).hash(h).raw("x").bytes},
    };
    ScoresRequest s;
    for (const Case& c : scores) EXPECT_FALSE(parseScoresRequest(c.body, s)) << c.what;

    std::vector<MD5Hash> ids;
    EXPECT_FALSE(parseIdListRequest(Body().i32(2).i32(3).hash(h).hash(h).hash(h).bytes, 2, ids)) << "past the bound";
    EXPECT_FALSE(parseIdListRequest(Body().i32(2).i32(INT32_MAX).bytes, INT32_MAX, ids)) << "huge count";
    EXPECT_FALSE(parseIdListRequest(Body().i32(2).bytes, 2, ids)) << "no count";

    const Case submits[] = {
        {"no token", Body().i32(2).i32(0).i32(0).bytes},
        {"nine tokens", [&] {
             Body b;
             b.i32(2).i32(9);
             for (int i = 0; i < 9; ++i) b.hash(h);
             return b.i32(0).bytes;
         }()},
        {"file count past the bound", Body().i32(2).i32(1).hash(h).i32(11).bytes},
        {"negative file size", Body().i32(2).i32(1).hash(h).i32(1).i32(-4).bytes},
        {"file past the bytes", Body().i32(2).i32(1).hash(h).i32(1).i32(5).raw("abc").bytes},
        {"file past its bound", Body().i32(2).i32(1).hash(h).i32(1).i32(101).raw(std::string(101, 'x')).bytes},
        {"fewer files than counted", Body().i32(2).i32(1).hash(h).i32(2).i32(1).raw("a").bytes},
        {"a stray byte", Body().i32(2).i32(1).hash(h).i32(1).i32(1).raw("ab").bytes},
    };
    SubmitRequest submit;
    for (const Case& c : submits) EXPECT_FALSE(parseSubmitRequest(c.body, 10, 100, submit)) << c.what;
}

}  // namespace
