#pragma once
// A server in the test process for requests no honest client sends, on
// loopback: 127.0.0.2 and up stand for other clients than the honest one on
// 127.0.0.1. The test holds connections from them, waits on the server's log
// lines, and checks that the honest client is still served.
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "server_fixture.h"

namespace vwtest {

const std::string ROOT = "/vaultwing/vaultwingservice.asmx/";
using Clock = std::chrono::steady_clock;

inline std::string emptyList() { return Body().i32(2).i32(0).bytes; }

class HostileTest : public TempDirTest {
protected:
    void start(HttpSettings http = HttpSettings()) {
        server.reset(new TestServer(path("scores.sqlite"), LevelTiers(), http));
    }
    // Bounds for tests of bodies held: `total` bytes of bodies, `perAddress`
    // of them from one address, no share kept for the small requests, no
    // body cut for its silence or its pace while a test holds it, and a line
    // as each body starts to arrive.
    static HttpSettings heldBodyBounds(size_t total, size_t perAddress) {
        HttpSettings http;
        http.bodyBytesInFlight = total;
        http.bodyBytesPerAddress = perAddress;
        http.smallBodyReserve = 0;
        http.bodySilenceSeconds = 120;
        http.bodyMinBytesPerSecond = 0;
        http.logRequestStarts = true;
        return http;
    }
    void TearDown() override {
        for (int fd : held) close(fd);
        server.reset();
        TempDirTest::TearDown();
    }
    // Sends `request` as it stands and reads until the server closes.
    RawReply raw(const std::string& request, int ms = 20000) {
        int fd = connectToLoopback(static_cast<uint16_t>(server->port));
        EXPECT_GE(fd, 0);
        sendAll(fd, request);
        RawReply r = readUntilClosed(fd, ms);
        close(fd);
        return r;
    }
    // Waits for `count` log lines holding `part`; false after 30 s.
    bool waitForLog(const std::string& part, int count = 1) {
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < end) {
            if (logCount(part) >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    std::string logText() {
        std::string all;
        for (const std::string& l : server->log()) all += l + "\n";
        return all;
    }
    int logCount(const std::string& part) {
        int n = 0;
        for (const std::string& l : server->log()) n += l.find(part) != std::string::npos;
        return n;
    }
    // A connection from `source` kept open until the test ends.
    int hold(const char* source) {
        int fd = connectFrom(source, server->port);
        EXPECT_GE(fd, 0) << source;
        if (fd >= 0) held.push_back(fd);
        return fd;
    }
    // True while the server has neither answered nor closed `fd`, after
    // waiting up to `ms` for either.
    static bool stillOpenAfter(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, ms) == 0;
    }
    // Waits until the peer has acknowledged every byte sent on `fd`; false
    // after 30 s.
    static bool delivered(int fd) {
        const auto end = Clock::now() + std::chrono::seconds(30);
        int queued = 1;
        while ((ioctl(fd, SIOCOUTQ, &queued) != 0 || queued > 0) && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return queued == 0;
    }
    // The honest client's request, answered in full.
    void expectServed() {
        RawReply r = exchange(server->port, "GetReplays", emptyList(), "GET", 20000);
        EXPECT_EQ(r.status(), 200) << r.bytes;
        EXPECT_EQ(r.body(), emptyList());
    }
    std::unique_ptr<TestServer> server;
    std::vector<int> held;
};

}  // namespace vwtest
