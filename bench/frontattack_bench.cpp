// LIBS: vw_server vw_online vw_records vw_core
// The score server's front against hosts that hold what all clients share,
// with the server in this process on a fresh SQLite file (fast password
// hashing), so that its memory is this process's. Each stage runs --seconds
// with its attackers on loopback addresses of their own (127.0.11.x and up
// stand for other machines), reopening what the server closes, while an
// honest client on 127.0.0.1 goes on:
//   slow readers  8 addresses x 16 connections asking for a 4 MB GetReplays
//                 reply and reading none of it
//   held bodies   8 addresses x 16 connections sending all but the last byte
//                 of a 4 MB upload, then nothing
//   idle          40 addresses x 32 connections sending nothing
// The honest client asks for scores every 100 ms (their latency is the
// figure) and, beside the held bodies, uploads 1 MB every 500 ms (none may be
// answered 503). The peak memory is the process's (VmHWM) after each stage.
// Loopback only, bounded in count and time.
//
//   frontattack_bench [--seconds 20] [--only STAGE]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <malloc.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "accountservice.h"
#include "bench_loopback.h"
#include "httpfront.h"
#include "playername.h"
#include "scoreservice.h"
#include "sendall.h"
#include "sqlitescorestore.h"
#include "verifypool.h"

namespace {

using Clock = std::chrono::steady_clock;
using Qor::sendAll;
using bench::connectFrom;

std::string head(const std::string& op, size_t length) {
    return "GET /vaultwing/vaultwingservice.asmx/" + op + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: " +
           std::to_string(length) + "\r\n\r\n";
}

void putI32(std::string& s, int32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void putHash(std::string& s, const MD5Hash& h) { s.append(reinterpret_cast<const char*>(h.digest), 16); }

MD5Hash hashOf(const std::string& text) {
    MD5Hash h;
    h.setPlainText(text.data(), static_cast<int>(text.size()));
    return h;
}

// Waits until the server answers or closes `fd`, or `end`.
void waitForServer(int fd, Clock::time_point end) {
    while (Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 200) > 0) return;
    }
}

struct Honest {
    std::vector<double> ms;
    long failed = 0;
};

// A request from the honest client: its status, -1 when none came.
int exchange(int port, const std::string& op, const std::string& body, double& ms) {
    const auto t0 = Clock::now();
    int fd = connectFrom(INADDR_LOOPBACK, static_cast<uint16_t>(port));
    if (fd < 0) return -1;
    sendAll(fd, head(op, body.size()) + body);
    std::string reply;
    char buf[65536];
    const auto end = t0 + std::chrono::seconds(60);
    while (Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        reply.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    return reply.size() >= 12 && reply.compare(0, 5, "HTTP/") == 0 ? std::atoi(reply.c_str() + 9) : -1;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

// The process's resident memory now and at its peak, in MB.
void memory(double& nowMb, double& peakMb) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) nowMb = std::atof(line.c_str() + 6) / 1024;
        if (line.rfind("VmHWM:", 0) == 0) peakMb = std::atof(line.c_str() + 6) / 1024;
    }
}

// Resets the peak (VmHWM) so that each stage shows its own.
void resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

struct Server {
    SqliteScoreStore store;
    std::unique_ptr<VerifyPool> pool;
    std::unique_ptr<AccountService> accounts;
    std::unique_ptr<ScoreService> service;
    std::unique_ptr<HttpFront> front;
    std::thread serving;
    std::atomic<long> logLines{0};
    int port = -1;
    std::string folder;

    bool start() {
        char name[] = "/tmp/frontattack.XXXXXX";
        if (!mkdtemp(name)) return false;
        folder = name;
        std::string error;
        if (store.open(folder + "/scores.sqlite", error) != 0) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
        auto now = [] { return static_cast<int64_t>(std::time(nullptr)); };
        // Every upload here is junk: refused unread, as a real verifier would.
        pool.reset(new VerifyPool(2, 16, [](const std::vector<uint8_t>&) { return VerifyResult(); }));
        AccountSettings account;
        PasswordSettings fast = PasswordSettings::fastForTests();
        fast.atOnce = account.passwords.atOnce;
        account.passwords = fast;
        accounts.reset(new AccountService(store, account, now));
        service.reset(new ScoreService(store, *accounts, *pool, LevelTiers(), ServiceSettings(), now,
                                       [this](const std::string&) { ++logLines; }));
        HttpSettings http;
        http.bindAddress = "127.0.0.1";
        http.port = 0;
        front.reset(new HttpFront(*service, http, account.passwords, [this](const std::string&) { ++logLines; }));
        port = front->bind();
        if (port <= 0) return false;
        serving = std::thread([this] { front->run(); });
        while (!front->running()) std::this_thread::yield();
        return true;
    }
    ~Server() {
        if (front) front->stop();
        if (serving.joinable()) serving.join();
        if (!folder.empty()) std::system(("rm -rf '" + folder + "'").c_str());
    }
    // Four stored best runs of 1,000,000 bytes: their GetReplays body.
    std::string largeReplays() {
        StoredAccount a;
        a.nameKey = nameKey("Ann");
        for (size_t i = 0; i < 3; ++i) a.playerGUID.digest[i] = static_cast<unsigned char>("Ann"[i]);
        a.playerGUID.digest[15] = 1;
        a.passwordHash = "unused";
        store.createAccount(a, "", 1000);
        std::string body;
        putI32(body, 2);
        putI32(body, 4);
        for (int i = 0; i < 4; ++i) {
            VerifiedReplay r;
            r.replayHash = hashOf("replay " + std::to_string(i));
            r.levelHash = hashOf("level " + std::to_string(i));
            r.pathDigest = hashOf("path " + std::to_string(i));
            r.nameKey = a.nameKey;
            r.timeMs = 1000;
            r.bytes.assign(1000000, static_cast<uint8_t>(i));
            bool best = false;
            store.addVerifiedReplay(r, 1000, best);
            putHash(body, r.replayHash);
        }
        return body;
    }
};

struct Stage {
    const char* name;
    int addresses, connections;
    // One attacking connection's life on `fd`, until the server ends it or `end`.
    std::function<void(int fd, Clock::time_point end)> attack;
    bool smallWindow = false;
    bool uploads = false;  // the honest client also uploads 1 MB
};

}  // namespace

int main(int argc, char** argv) {
    int seconds = 20;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::clamp(std::atoi(argv[i + 1]), 1, 600);
        if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
    }
    // As the server program does at its start.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);

    Server server;
    if (!server.start()) {
        std::fprintf(stderr, "frontattack_bench: the server did not start\n");
        return 1;
    }
    const std::string large = server.largeReplays();
    const int port = server.port;
    std::string scores;
    putI32(scores, 2);
    putI32(scores, 10);
    putI32(scores, 1);
    putI32(scores, 1);
    putHash(scores, hashOf("level 0"));
    std::string upload;
    putI32(upload, 2);
    putI32(upload, 1);
    putHash(upload, MD5Hash());
    putI32(upload, 1);
    putI32(upload, 1000000);
    upload.append(1000000, '\0');

    // One copy of what the attackers send, shared: the process's memory is
    // the server's, not theirs.
    const std::string slowRequest = head("GetReplays", large.size()) + large;
    const std::string heldBody = head("SubmitReplays", 4000000) + std::string(3999999, '\0');
    const std::vector<Stage> stages = {
        {"slow readers", 8, 16,
         [&](int fd, Clock::time_point end) {
             sendAll(fd, slowRequest);
             // Reads nothing: waits until the server gives up on it.
             while (Clock::now() < end) {
                 pollfd p{fd, POLLRDHUP, 0};
                 if (poll(&p, 1, 200) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return;
             }
         },
         true},
        {"held bodies", 8, 16,
         [&](int fd, Clock::time_point end) {
             sendAll(fd, heldBody);
             waitForServer(fd, end);
         },
         false, true},
        {"idle", 40, 32, [&](int fd, Clock::time_point end) { waitForServer(fd, end); }},
    };
    std::printf("frontattack_bench: %d s a stage, default [Server] settings\n", seconds);
    std::printf("%-13s %7s %7s %7s %7s %7s %8s %5s %10s %8s %9s\n", "stage", "scores", "p50 ms", "p99 ms", "worst",
                "failed", "uploads", "503s", "upload max", "peak MB", "log lines");
    for (const Stage& stage : stages) {
        if (!only.empty() && only != stage.name) continue;
        resetPeak();
        const long linesBefore = server.logLines.load();
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        std::atomic<long> opened{0};
        std::vector<std::thread> attackers;
        for (int a = 0; a < stage.addresses; ++a)
            for (int c = 0; c < stage.connections; ++c)
                attackers.emplace_back([&, a] {
                    const uint32_t source = 0x7f000b00u + static_cast<uint32_t>(a + 1);  // 127.0.11.x
                    while (Clock::now() < end) {
                        int fd = connectFrom(source, static_cast<uint16_t>(port), stage.smallWindow ? 1 : 0);
                        if (fd < 0) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(100));
                            continue;
                        }
                        ++opened;
                        stage.attack(fd, end);
                        close(fd);
                    }
                });
        Honest honest;
        long uploads = 0, busy = 0;
        std::vector<double> uploadMs;
        std::thread uploader([&] {
            while (stage.uploads && Clock::now() < end) {
                double ms = 0;
                const int status = exchange(port, "SubmitReplays", upload, ms);
                uploadMs.push_back(ms);
                ++uploads;
                busy += status == 503 || status < 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
        });
        while (Clock::now() < end) {
            double ms = 0;
            const int status = exchange(port, "GetScores", scores, ms);
            honest.ms.push_back(ms);
            honest.failed += status != 200;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        uploader.join();
        for (std::thread& t : attackers) t.join();
        double nowMb = 0, peakMb = 0;
        memory(nowMb, peakMb);
        std::printf("%-13s %7zu %7.0f %7.0f %7.0f %7ld %8ld %5ld %10.0f %8.0f %9ld\n", stage.name, honest.ms.size(),
                    percentile(honest.ms, 0.5), percentile(honest.ms, 0.99), percentile(honest.ms, 1.0),
                    honest.failed, uploads, busy, percentile(uploadMs, 1.0), peakMb,
                    server.logLines.load() - linesBefore);
        std::fflush(stdout);
    }
    return 0;
}
