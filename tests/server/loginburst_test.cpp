// A burst of logins beside the other requests: the password hasher has few
// places, and logins that cannot get one soon are refused at once instead of
// holding request threads while syncs queue behind them.
#include <poll.h>

#include <map>

#include "serverreply.h"
#include "server_fixture.h"

using namespace vwtest;

namespace {

// Sends one request as the client does and leaves the connection open for
// the reply; -1 when it could not connect.
int sendRequest(int port, const std::string& op, const std::string& body) {
    int fd = connectToLoopback(static_cast<uint16_t>(port));
    if (fd < 0) return -1;
    sendAll(fd, "GET /vaultwing/vaultwingservice.asmx/" + op + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body);
    return fd;
}

// Reads every connection until the server closes it (or 60 s pass); the
// replies in the order they were completed.
std::vector<std::pair<int, RawReply>> repliesInOrder(const std::vector<int>& fds) {
    std::map<int, RawReply> open;
    for (int fd : fds) open[fd];
    std::vector<std::pair<int, RawReply>> done;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!open.empty() && std::chrono::steady_clock::now() < end) {
        std::vector<pollfd> p;
        for (const auto& o : open) p.push_back({o.first, POLLIN, 0});
        if (poll(p.data(), p.size(), 200) <= 0) continue;
        for (const pollfd& q : p) {
            if (!q.revents) continue;
            char buf[4096];
            ssize_t n = recv(q.fd, buf, sizeof buf, 0);
            RawReply& r = open[q.fd];
            if (n > 0) {
                r.bytes.append(buf, static_cast<size_t>(n));
                continue;
            }
            r.closed = true;
            done.push_back({q.fd, r});
            open.erase(q.fd);
        }
    }
    for (auto& o : open) done.push_back(o);  // never closed: counted as no reply
    return done;
}

class LoginBurstTest : public TempDirTest {};

TEST_F(LoginBurstTest, LoginsPastTheHashersRoomAreRefusedAtOnceAndTheSyncIsServed) {
    HttpSettings http;
    http.threads = 4;
    AccountSettings accounts;
    accounts.passwords.atOnce = 1;
    accounts.passwords.waiting = 1;
    // Only the waiting room turns logins away here, never the clock.
    accounts.passwords.waitMilliseconds = 60000;
    // Real Argon2id cost: each login keeps its place for a while.
    TestServer server(path("scores.sqlite"), LevelTiers(), http, ServiceSettings(), accounts, false);

    const int logins = 12;
    std::vector<int> fds;
    std::map<int, std::string> what;
    for (int i = 0; i < logins; ++i) {
        int fd = sendRequest(server.port, "CreateProfile",
                             buildLoginRequest(playerGUID("burst" + std::to_string(i)), hashOf("pw")));
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
        what[fd] = "login";
    }
    int sync = sendRequest(server.port, "GetScores", buildGetScoresRequest({}));
    ASSERT_GE(sync, 0);
    fds.push_back(sync);
    what[sync] = "sync";

    int loggedInBeforeSync = 0, loggedIn = 0, refused = 0;
    bool syncSeen = false;
    for (const auto& [fd, reply] : repliesInOrder(fds)) {
        close(fd);
        ASSERT_TRUE(reply.closed) << what[fd] << " got no reply";
        ASSERT_EQ(reply.status(), 200) << what[fd] << "\n" << reply.bytes;
        if (fd == sync) {
            syncSeen = true;
            continue;
        }
        LoginReply login;
        ASSERT_TRUE(parseLoginReply(reply.body(), login));
        if (login.code == 0) {
            ++loggedIn;
            if (!syncSeen) ++loggedInBeforeSync;
        } else {
            // "Unable to login." in the game: a failure to try again.
            EXPECT_EQ(login.code, 4);
            ++refused;
        }
    }
    // The sync got a thread while the admitted logins were still hashing: at
    // most the hasher's place and its waiting room were answered before it.
    EXPECT_LE(loggedInBeforeSync, 2);
    EXPECT_GE(loggedIn, 2);
    EXPECT_GE(refused, 1);
    EXPECT_EQ(loggedIn + refused, logins);
    int busyLines = 0;
    for (const std::string& line : server.log())
        if (line.find("CreateProfile") != std::string::npos && line.find("code 4 (busy") != std::string::npos)
            ++busyLines;
    EXPECT_EQ(busyLines, refused) << "every refusal is logged";

    // Nothing is left held: the next login gets its place.
    RawReply again = exchange(server.port, "CreateProfile", buildLoginRequest(playerGUID("after"), hashOf("pw")));
    LoginReply after;
    ASSERT_TRUE(parseLoginReply(again.body(), after));
    EXPECT_EQ(after.code, 0);
}

}  // namespace
