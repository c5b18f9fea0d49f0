// LIBS: vw_online vw_records vw_core
// Hostile clients against running score servers, to run beside serverload_bench
// (bench/serverload.sh --attacks): each attack comes from loopback addresses of
// its own (127.0.5.x and up stand for other machines) and reopens what the
// server closes, for --seconds:
//   slow headers    16 connections sending one header byte a second
//   idle            100 connections sending nothing, from 4 addresses
//   header floods   4 connections sending header lines without end
//   trickled bodies 8 connections announcing the largest upload, 100 bytes a second
//   name guesses    a wrong password for the player "Victim" every second,
//                   each from another address
//   login floods    12 connections logging in unknown names, back to back
// Meanwhile the victim logs in with the right password every 2 s from
// 127.0.0.1; its logins are the figure: all let in, within seconds.
// Loopback only, bounded in time; every connection ends with the run.
//
//   serverattack_bench --port P[,P2] [--seconds 30] [--body-bytes N]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_loopback.h"
#include "md5hash.h"
#include "sendall.h"
#include "serverreply.h"

namespace {

using Clock = std::chrono::steady_clock;
using Qor::sendAll;
using bench::connectFrom;
const std::string ROOT = "/vaultwing/vaultwingservice.asmx/";

struct Options {
    std::vector<uint16_t> ports;
    int seconds = 30;
    long long bodyBytes = 56222440;  // the largest SubmitReplays the defaults allow
};

// Waits up to `ms` for the server to answer or close: true when it did.
bool serverSpoke(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

std::string readToClose(int fd, Clock::time_point end) {
    std::string all;
    char buf[4096];
    while (Clock::now() < end) {
        if (!serverSpoke(fd, 200)) continue;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        all.append(buf, static_cast<size_t>(n));
    }
    return all;
}

std::string head(const std::string& op, long long length) {
    return "GET " + ROOT + op + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(length) +
           "\r\n\r\n";
}

// A login; its code, or -1 when no login reply came.
int login(const std::string& source, uint16_t port, const std::string& op, const MD5Hash& guid,
          const MD5Hash& password, Clock::time_point end) {
    int fd = connectFrom(source, port);
    if (fd < 0) return -1;
    const std::string body = buildLoginRequest(guid, password);
    sendAll(fd, head(op, static_cast<long long>(body.size())) + body);
    std::string reply = readToClose(fd, end + std::chrono::seconds(30));
    close(fd);
    const size_t at = reply.find("\r\n\r\n");
    LoginReply r;
    if (at == std::string::npos || !parseLoginReply(reply.substr(at + 4), r)) return -1;
    return r.code;
}

MD5Hash guidOf(const std::string& name) {
    MD5Hash g;
    for (size_t i = 0; i < name.size() && i < 15; ++i) g.digest[i] = static_cast<unsigned char>(name[i]);
    g.digest[15] = 1;
    return g;
}

MD5Hash passwordOf(const std::string& text) {
    MD5Hash h;
    h.setPlainText(text.data(), static_cast<int>(text.size()));
    return h;
}

struct Tally {
    const char* name;
    std::atomic<long> opened{0}, closedByServer{0}, replies{0};
    std::atomic<long long> bytes{0};
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--port") {
            for (size_t at = 0; at <= v.size();) {
                size_t comma = v.find(',', at);
                if (comma == std::string::npos) comma = v.size();
                const int p = std::atoi(v.substr(at, comma - at).c_str());
                if (p > 0 && p < 65536) o.ports.push_back(static_cast<uint16_t>(p));
                at = comma + 1;
            }
        } else if (k == "--seconds") {
            o.seconds = std::clamp(std::atoi(v.c_str()), 1, 600);
        } else if (k == "--body-bytes") {
            o.bodyBytes = std::atoll(v.c_str());
        }
    }
    if (o.ports.empty()) {
        std::fprintf(stderr, "usage: serverattack_bench --port P[,P2] [--seconds S] [--body-bytes N]\n");
        return 2;
    }
    const auto end = Clock::now() + std::chrono::seconds(o.seconds);
    auto portFor = [&](int i) { return o.ports[static_cast<size_t>(i) % o.ports.size()]; };
    const MD5Hash victim = guidOf("Victim"), right = passwordOf("victim's own"), wrong = passwordOf("a guess");
    login("127.0.0.1", o.ports[0], "CreateProfile", victim, right, end);

    Tally slow{"slow headers"}, idle{"idle connections"}, flood{"header floods"}, trickle{"trickled bodies"},
        guesses{"name guesses"}, logins{"login floods"};
    std::vector<std::thread> threads;
    // Runs `connection` again and again on fresh connections from `source`.
    auto attacker = [&](Tally& t, std::string source, int i, auto connection) {
        threads.emplace_back([&t, source, i, connection, &portFor, end] {
            while (Clock::now() < end) {
                int fd = connectFrom(source, portFor(i));
                if (fd < 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    continue;
                }
                ++t.opened;
                if (connection(fd)) ++t.closedByServer;
                close(fd);
            }
        });
    };
    for (int i = 0; i < 16; ++i)
        attacker(slow, "127.0.5." + std::to_string(i + 1), i, [&, end](int fd) {
            sendAll(fd, "GET " + ROOT + "GetScores HTTP/1.0\r\n");
            while (Clock::now() < end) {
                if (serverSpoke(fd, 1000)) return true;
                if (!sendAll(fd, "X")) return true;
                ++slow.bytes;
            }
            return false;
        });
    for (int i = 0; i < 100; ++i)
        attacker(idle, "127.0.6." + std::to_string(i % 4 + 1), i, [end](int fd) {
            while (Clock::now() < end)
                if (serverSpoke(fd, 200)) return true;
            return false;
        });
    for (int i = 0; i < 4; ++i)
        attacker(flood, "127.0.7.1", i, [&, end](int fd) {
            sendAll(fd, "GET " + ROOT + "GetScores HTTP/1.0\r\n");
            const std::string line = "X-Padding: " + std::string(1000, 'p') + "\r\n";
            while (Clock::now() < end) {
                if (serverSpoke(fd, 0) || !sendAll(fd, line)) return true;
                flood.bytes += static_cast<long long>(line.size());
            }
            return false;
        });
    for (int i = 0; i < 8; ++i)
        attacker(trickle, "127.0.8." + std::to_string(i + 1), i, [&, end](int fd) {
            sendAll(fd, head("SubmitReplays", o.bodyBytes));
            while (Clock::now() < end) {
                if (serverSpoke(fd, 1000)) return true;
                if (!sendAll(fd, std::string(100, '\0'))) return true;
                trickle.bytes += 100;
            }
            return false;
        });
    threads.emplace_back([&] {
        for (int n = 0; Clock::now() < end; ++n) {
            const int code = login("127.0.9." + std::to_string(n % 250 + 1), portFor(n), "RetrieveProfile", victim,
                                   wrong, end);
            ++guesses.opened;
            guesses.replies += code >= 0;
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    });
    for (int i = 0; i < 12; ++i)
        threads.emplace_back([&, i] {
            for (int n = 0; Clock::now() < end; ++n) {
                const int code = login("127.0.10.1", portFor(i), "RetrieveProfile",
                                       guidOf("nobody" + std::to_string(i * 100000 + n)), wrong, end);
                ++logins.opened;
                logins.replies += code >= 0;
            }
        });

    // The victim, honest, every 2 s.
    std::vector<double> victimMs;
    long victimIn = 0, victimRefused = 0, victimNoReply = 0;
    for (int n = 0; Clock::now() < end; ++n) {
        const auto t0 = Clock::now();
        const int code = login("127.0.0.1", portFor(n), "RetrieveProfile", victim, right, end);
        victimMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        (code == 0 ? victimIn : code < 0 ? victimNoReply : victimRefused)++;
        std::this_thread::sleep_until(t0 + std::chrono::seconds(2));
    }
    for (std::thread& t : threads) t.join();

    std::printf("serverattack_bench: %zu instance(s), %d s\n", o.ports.size(), o.seconds);
    std::printf("%-18s %11s %15s %9s %14s\n", "attack", "connections", "closed by server", "replies", "bytes sent");
    for (Tally* t : {&slow, &idle, &flood, &trickle, &guesses, &logins})
        std::printf("%-18s %11ld %15ld %9ld %14lld\n", t->name, t->opened.load(), t->closedByServer.load(),
                    t->replies.load(), t->bytes.load());
    std::printf("victim's logins: %ld let in, %ld refused, %ld unanswered; p50 %.0f ms, p99 %.0f ms, worst %.0f ms\n",
                victimIn, victimRefused, victimNoReply, percentile(victimMs, 0.5), percentile(victimMs, 0.99),
                percentile(victimMs, 1.0));
    return victimRefused + victimNoReply > 0 ? 1 : 0;
}
