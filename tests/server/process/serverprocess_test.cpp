// The vaultwing-server program as an operator runs it: its options, its port,
// and its ends: SIGTERM lets a request in flight finish and exits with 0;
// SIGKILL loses nothing it had acknowledged.
#include <cstring>

#include "protocolcodec.h"
#include "../server_fixture.h"
#include "server_process.h"

using namespace vwtest;

namespace {

class ServerProcessTest : public TempDirTest {
protected:
    std::vector<std::string> args(std::vector<std::string> more = {}) {
        std::vector<std::string> a = {"--port", "0", "--bind", "127.0.0.1", "--data", path("data"),
                                      "--fast-password-hashing", "--levels-package", VW_DATA_DAT};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
    static std::string login(const std::string& name, const std::string& pw) {
        return Body().i32(2).hash(playerGUID(name)).hash(hashOf(pw)).bytes;
    }
    static MD5Hash tokenOf(const RawReply& r) {
        MD5Hash t;
        std::string b = r.body();
        if (b.size() >= 24) std::memcpy(t.digest, b.data() + 8, 16);
        return t;
    }
    static std::string unlock(const MD5Hash& token) {
        return Body().i32(2).hash(token).i32(6).i32(100).i32(0).i32(0).i32(0).i32(-1).i32(-1).bytes;
    }
};

TEST_F(ServerProcessTest, OptionsThatCannotServeAreRefusedAtStart) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--database", "postgresql://localhost/scores"}, "PostgreSQL store is not available yet"},
        {{"--database", "mysql://x"}, "unknown database URL"},
        {{"--port", "70000"}, "bad value for --port"},
        {{"--frobnicate"}, "unknown option"},
    };
    for (const Case& c : cases) {
        ServerProcess p;
        ASSERT_TRUE(p.start(args(c.args)));
        EXPECT_EQ(p.waitExit(), 2) << c.says;
        EXPECT_NE(p.output.find(c.says), std::string::npos) << p.output;
    }
}

TEST_F(ServerProcessTest, SigkillLosesNothingAcknowledged) {
    MD5Hash token;
    {
        ServerProcess p;
        ASSERT_TRUE(p.start(args()));
        int port = p.port();
        ASSERT_GT(port, 0) << p.output;
        RawReply made = exchange(port, "CreateProfile", login("Keeper", "pw"));
        ASSERT_EQ(made.body().size(), 40u) << made.bytes;
        token = tokenOf(made);
        p.signal(SIGKILL);
        EXPECT_EQ(p.waitExit(), -1);
    }
    ServerProcess again;
    ASSERT_TRUE(again.start(args()));
    int port = again.port();
    ASSERT_GT(port, 0) << again.output;
    EXPECT_EQ(exchange(port, "RetrieveProfile", login("keeper", "pw")).body().size(), 40u);
    EXPECT_EQ(exchange(port, "CreateProfile", login("KEEPER", "x")).body(), loginReply(LOGIN_NAME_TAKEN));
    RawReply u = exchange(port, "UpdateUnlockedLevels", unlock(token));
    EXPECT_EQ(u.body().substr(0, 8), Body().i32(2).i32(0).bytes) << "the first token still holds";
    // One log line per request: operation, result, duration.
    EXPECT_TRUE(again.waitFor("RetrieveProfile from 127.0.0.1: 200 code 0 (logged in), "));
    EXPECT_TRUE(again.waitFor(" ms\n"));
}

TEST_F(ServerProcessTest, SigtermFinishesTheRequestInFlightThenExitsWithZero) {
    ServerProcess p;
    ASSERT_TRUE(p.start(args({"--log-request-starts"})));
    int port = p.port();
    ASSERT_GT(port, 0) << p.output;
    const std::string body = login("Late", "pw");
    int fd = connectToLoopback(static_cast<uint16_t>(port));
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, "GET /vaultwing/vaultwingservice.asmx/CreateProfile HTTP/1.0\r\nHost: 127.0.0.1\r\n"
                            "Content-Length: 36\r\n\r\n" + body.substr(0, 20)));
    ASSERT_TRUE(p.waitFor("CreateProfile from 127.0.0.1: receiving 36 bytes")) << p.output;
    p.signal(SIGTERM);
    ASSERT_TRUE(p.waitFor("stopping on SIGTERM")) << p.output;
    ASSERT_TRUE(sendAll(fd, body.substr(20)));
    RawReply r = readUntilClosed(fd, 30000);
    close(fd);
    EXPECT_EQ(r.status(), 200);
    EXPECT_EQ(r.body().size(), 40u);
    EXPECT_EQ(p.waitExit(), 0) << p.output;
    EXPECT_NE(p.output.find("stopped"), std::string::npos);

    ServerProcess again;
    ASSERT_TRUE(again.start(args()));
    int port2 = again.port();
    ASSERT_GT(port2, 0);
    EXPECT_EQ(exchange(port2, "RetrieveProfile", login("Late", "pw")).body().size(), 40u) << "nothing lost";
    again.signal(SIGTERM);
    EXPECT_EQ(again.waitExit(), 0);
}

}  // namespace
