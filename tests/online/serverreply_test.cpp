// The binary bodies of the score server protocol without any network: the
// request layouts, and replies that are short, lie about their counts or are
// otherwise hostile.
#include "serverreply.h"

#include <gtest/gtest.h>

#include <climits>

#include "loopbackserver.h"

using namespace vwtest;

namespace {

// Compares the request builders with byte strings put together by hand through Body, and feeds the
// reply parsers bodies made the same way. A parser returns whether it accepted the body and puts
// the result in its last argument. The tests work on strings in memory, share no state and can run
// in any order. The tables of cases probe one rule above the others: a count or size in a reply
// has to be checked against the bytes present before it is used.
TEST(ServerRequestTest, FixedLayouts) {
    MD5Hash guid = hashOf("guid"), pw = hashOf("pw"), token = hashOf("token");
    EXPECT_EQ(buildLoginRequest(guid, pw), Body().i32(2).hash(guid).hash(pw).bytes);

    const int unlocked[6] = {100, 3, 0, -1, 7, -1};
    EXPECT_EQ(buildUnlockedLevelsRequest(token, unlocked),
              Body().i32(2).hash(token).i32(6).i32(100).i32(3).i32(0).i32(-1).i32(7).i32(-1).bytes);

    // With an empty score cache: exactly 2, 10, 1, 0.
    EXPECT_EQ(buildGetScoresRequest({}), Body().i32(2).i32(10).i32(1).i32(0).bytes);
    EXPECT_EQ(buildGetScoresRequest({guid, pw}),
              Body().i32(2).i32(10).i32(1).i32(2).hash(guid).hash(pw).bytes);

    EXPECT_EQ(buildHashListRequest({}), Body().i32(2).i32(0).bytes);
    EXPECT_EQ(buildHashListRequest({pw}), Body().i32(2).i32(1).hash(pw).bytes);

    // The explicit length keeps the zero byte: made from the literal alone, the string would stop
    // after "rep", and a builder that treats replay files as C strings would pass. The empty
    // second file is written as length 0 with no bytes after it.
    std::string file("rep\0data", 8);
    EXPECT_EQ(buildSubmitRequest(token, {file, ""}),
              Body().i32(2).i32(1).hash(token).i32(2).i32(8).raw(file).i32(0).bytes);
}

TEST(ServerReplyTest, Login) {
    MD5Hash token = hashOf("t"), guid = hashOf("g");
    LoginReply r;
    // Exactly 24 bytes with code 0: the token, no GUID.
    ASSERT_TRUE(parseLoginReply(Body().i32(2).i32(0).hash(token).bytes, r));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.token, token);
    EXPECT_FALSE(r.hasGUID);
    // 40 bytes: the GUID too.
    ASSERT_TRUE(parseLoginReply(Body().i32(2).i32(0).hash(token).hash(guid).bytes, r));
    EXPECT_TRUE(r.hasGUID);
    EXPECT_EQ(r.GUID, guid);
    // A refusal needs no token.
    ASSERT_TRUE(parseLoginReply(Body().i32(2).i32(3).bytes, r));
    EXPECT_EQ(r.code, 3);
    // Too short.
    EXPECT_FALSE(parseLoginReply(Body().i32(2).bytes, r));
    // Code 0 needs the whole token: 4 + 4 + 15 = 23 bytes here, one short of the 24 accepted
    // above.
    EXPECT_FALSE(parseLoginReply(Body().i32(2).i32(0).raw("only fifteen b.").bytes, r));
}

TEST(ServerReplyTest, UnlockedLevelsNeed32Bytes) {
    int32_t v[6];
    // Eight 32-bit values make 32 bytes. The first two, 2 and 99, do not reach the result, so v[0]
    // is the third value; a second value of 99 does not make the parse fail.
    std::string good = Body().i32(2).i32(99).i32(1).i32(2).i32(3).i32(4).i32(5).i32(-1).bytes;
    ASSERT_TRUE(parseUnlockedLevelsReply(good, v));
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[5], -1);
    EXPECT_FALSE(parseUnlockedLevelsReply(good.substr(0, 31), v));
}

TEST(ServerReplyTest, ScoresWithCheckedCounts) {
    MD5Hash level = hashOf("level"), player = hashOf("p"), replay = hashOf("r");
    std::vector<ServerLevelScores> out;
    // 8 bytes of header, 20 for the level hash and its score count, 36 for the score (time,
    // player, replay): 64 bytes.
    std::string one = Body().i32(2).i32(1).hash(level).i32(1).i32(1234).hash(player).hash(replay).bytes;
    ASSERT_TRUE(parseScoresReply(one, out));
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].scores.size(), 1u);
    EXPECT_EQ(out[0].scores[0].time, 1234);
    EXPECT_EQ(out[0].scores[0].replayHash, replay);
    EXPECT_EQ(encodeScoresReply(out), one);

    struct Case {
        const char* name;
        std::string body;
        bool good;
        size_t levels;
    };
    // The vector still holds the level parsed above, so "no levels" expecting 0 also shows that
    // the parser replaces old contents and does not append. In "level cut short" the second level
    // has 2 bytes where 20 are needed.
    const Case cases[] = {
        {"no levels", Body().i32(2).i32(0).bytes, true, 0},
        {"negative level count is none", Body().i32(2).i32(-5).bytes, true, 0},
        {"negative score count is none", Body().i32(2).i32(1).hash(level).i32(-1).bytes, true, 1},
        {"huge level count", Body().i32(2).i32(INT_MAX).bytes, false, 0},
        {"huge score count", Body().i32(2).i32(1).hash(level).i32(INT_MAX).bytes, false, 0},
        {"score cut short", one.substr(0, one.size() - 1), false, 0},
        {"level cut short", Body().i32(2).i32(2).hash(level).i32(0).raw("xx").bytes, false, 0},
        {"shorter than 8", Body().i32(2).bytes, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseScoresReply(c.body, out), c.good) << c.name;
        // The size is compared for accepted bodies alone; what a refused one leaves in the vector
        // is not fixed here.
        if (c.good) EXPECT_EQ(out.size(), c.levels) << c.name;
    }
    // A count below 1 reaches the score cache as 0.
    ASSERT_TRUE(parseScoresReply(Body().i32(2).i32(1).hash(level).i32(-1).bytes, out));
    EXPECT_EQ(encodeScoresReply(out), Body().i32(2).i32(1).hash(level).i32(0).bytes);
}

TEST(ServerReplyTest, NeededReplays) {
    MD5Hash a = hashOf("a"), b = hashOf("b");
    std::vector<MD5Hash> wanted;
    ASSERT_TRUE(parseNeededReplaysReply(Body().i32(2).i32(2).hash(a).hash(b).bytes, wanted));
    EXPECT_EQ(wanted, (std::vector<MD5Hash>{a, b}));
    EXPECT_TRUE(parseNeededReplaysReply(Body().i32(2).i32(-3).bytes, wanted));
    EXPECT_TRUE(wanted.empty());
    // 8 + 16 M bytes are needed.
    EXPECT_FALSE(parseNeededReplaysReply(Body().i32(2).i32(2).hash(a).bytes, wanted));
    // In 32 bits, 8 + 16 * 2147483647 wraps to -8, and a size check done that way would accept
    // this body.
    EXPECT_FALSE(parseNeededReplaysReply(Body().i32(2).i32(INT_MAX).hash(a).bytes, wanted));
    EXPECT_FALSE(parseNeededReplaysReply(Body().i32(2).bytes, wanted));
}

TEST(ServerReplyTest, Submit) {
    // A start value that differs from the reply's, so the check for 1 proves that the parser wrote
    // the result.
    int32_t result = -7;
    ASSERT_TRUE(parseSubmitReply(Body().i32(2).i32(1).bytes, result));
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(parseSubmitReply(Body().i32(2).raw("abc").bytes, result));
}

TEST(ServerReplyTest, ReplaysWithCheckedByteCounts) {
    std::vector<ReplayEntry> out;
    std::string good = Body().i32(2).i32(2).i32(3).raw("abc").i32(0).bytes;
    // The 2 is the number of replays asked for: a reply may hold fewer entries but not more.
    ASSERT_TRUE(parseReplaysReply(good, 2, out));
    ASSERT_EQ(out.size(), 2u);
    // An entry gives a place in the body, so the body has to stay alive while its entries are
    // used. Here "abc" starts at 4 + 4 + 4 = 12.
    EXPECT_EQ(good.substr(out[0].offset, out[0].size), "abc");
    EXPECT_EQ(out[1].size, 0u);

    struct Case {
        const char* name;
        std::string body;
        size_t requested;
        bool good;
    };
    const Case cases[] = {
        {"more entries than asked", good, 1, false},
        {"negative byte count", Body().i32(2).i32(1).i32(-1).bytes, 1, false},
        {"bytes run past the end", Body().i32(2).i32(1).i32(10).raw("short").bytes, 1, false},
        {"huge byte count", Body().i32(2).i32(1).i32(INT_MAX).bytes, 1, false},
        {"huge entry count", Body().i32(2).i32(INT_MAX).bytes, 1000, false},
        {"entry missing", Body().i32(2).i32(2).i32(0).bytes, 2, false},
        {"negative entry count is none", Body().i32(2).i32(-1).bytes, 0, true},
        {"fewer than asked", Body().i32(2).i32(1).i32(0).bytes, 3, true},
    };
    for (const Case& c : cases) EXPECT_EQ(parseReplaysReply(c.body, c.requested, out), c.good) << c.name;
}

TEST(ServerReplyTest, ReplayPathsMustNameOneFile) {
    struct Case {
        const char* path;
        bool safe;
    };
    // A last part that is empty, "." or ".." names no file. Climbing with backslashes is refused
    // like climbing with slashes; a space is accepted, a newline is not.
    const Case cases[] = {
        {"unnamedreplays/0123ABCD.rep", true},
        {"lev/Named Replays/My run.rep", true},
        {"plain.rep", true},
        {"unnamedreplays/../../etc/passwd", false},
        {"..", false},
        {"unnamedreplays/..", false},
        {"unnamedreplays\\..\\x.rep", false},
        {"unnamedreplays/", false},
        {"", false},
        {"unnamedreplays/.", false},
        {"unnamedreplays/a\nb.rep", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isSafeReplayPath(c.path), c.safe) << c.path;
}

TEST(ServerReplyTest, WipeClearsSecrets) {
    std::string secret = "hunter2";
    wipeBytes(secret);
    EXPECT_TRUE(secret.empty());
    MD5Hash h = hashOf("x");
    // This form gets a pointer and a size and so overwrites in place; the hash then has to equal a
    // default-constructed one.
    wipeBytes(h.digest, sizeof h.digest);
    EXPECT_EQ(h, MD5Hash());
}

}  // namespace
