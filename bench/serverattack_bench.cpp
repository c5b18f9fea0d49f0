// LIBS: vw_verify vw_levelrun vw_online vw_records vw_core
// Hostile hosts against the score server, and what an honest player still
// gets. 40 attacking addresses (127.0.0.2 to 127.0.0.41 stand for 40 other
// machines; --attackers N for another number, at most 500: past 250,
// 127.0.1.2 and on) attack in one way a stage, each stage on a fresh server
// with its default settings (real password hashing), while an honest player on
// 127.0.0.1 asks for the scores every 250 ms, logs in every second and
// uploads a win every 1.5 s. The ways:
//   idle             32 connections an address, sending nothing
//   slow headers     32 connections an address, a header byte a second
//   looping logins   8 connections an address (--logins-each N), logging in
//                    unknown names
//   10,000 levels    a GetScores naming 10,000 levels, again and again
//   served scores    8 connections an address asking for the shipped levels'
//                    scores as fast as the server answers (every one served)
//   served scores x2 the same with 2 connections an address (not among every
//                    way at once, --beside, unless named)
//   long uploads     an account an address, uploading ten runs of up to 30
//                    minutes (the longest a ship touching no key lasts)
//   junk uploads     one account (the first address), uploading a hundred
//                    files a request, unreadable or another player's
//   slow readers     2 GetReplays an address of 4 MiB replies, read 1 KiB a second
//   held 4 MB bodies 2 uploads an address, sent but their last byte
//   held 2 MB bodies one upload an address, 2 MB sent, its last byte not
//   held 4 MB x16    16 uploads an address, sent but their last byte, each
//                    sent again as soon as it is turned away
//   paced 8 MB x32   32 uploads of 8 MB an address, each at 40 KB/s (faster
//                    than a player's line)
//   10,000 levels x32  32 connections an address, each asking a GetScores
//                    naming 10,000 levels again and again
//   re-opening       64 idle connections an address (twice its bound), each
//                    opened again as soon as the server closes it
//   idle x160        160 idle connections an address (its bound and all the
//                    holds it may have), each opened again as soon as the
//                    server closes it (alone, or named, beside a load)
//   stop, bodies held 4 uploads an address trickled at 10 KiB a second
//   fresh logins     300 logins at once of unknown names, each from an address
//                    used once (127.64.0.1 and up)
//   fresh uploads    100 uploads at once of ten runs of up to 30 minutes (one
//                    account), each upload from an address used once
// Each stage ends with a SIGTERM while the attack goes on (exit -1: killed 35 s
// after it). Printed for each:
// the honest GetScores' worst wait (and how many failed), the honest logins
// let in, the honest uploads taken (answered and held), the server's peak
// memory, the bytes its log grew by during the attack, the time the SIGTERM
// took to end it and its exit code.
//
//   serverattack_bench --server PATH --package DATA.DAT [--seconds 15] [--only WAY] [--keep yes]
//                      [--attackers 40] [--logins-each 8] [--config FILE] [--paced-upload KB]
// (--keep yes: the servers' data folders and whole logs are kept, and named;
// --config: the servers' settings file; --paced-upload: the honest player
// also uploads, one after another, bodies of KB kilobytes sent at 300 KB/s,
// a player's line, and counts those answered other than 503)
//
// With --beside P[,P2], every way at once (but the stop; --only WAY: that one) against servers
// already running (bench/serverload.sh --attacks), for --seconds.
//
// With --cycles N (at most 200,000), no attack but one client cycling a held
// connection against a fresh server: 33 idle connections from 127.0.0.2
// (its 32, and one held), the oldest dropped as each new one is opened, so
// that each new one is held and then taken in (unless the server sees the
// drop first). Every 10,000 cycles,
// the server's processor time a cycle over them and its resident memory.
//
// Loopback only; every stage is bounded in time.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_loopback.h"
#include "bench_server.h"
#include "sendall.h"

namespace {

using Clock = std::chrono::steady_clock;
using Qor::sendAll;
using bench::connectFrom;
using benchserver::Win;
const std::string ROOT = "/vaultwing/vaultwingservice.asmx/";
int ATTACKERS = 40;
// Connections an address of the looping logins.
int LOGINS_EACH = 8;
// The honest player's paced uploads: their size, 0 for none, and their pace.
size_t PACED_UPLOAD_BYTES = 0;
const size_t PACED_BYTES_PER_SECOND = 300000;
// A server still running this long after its SIGTERM is killed (a supervisor
// would have by then): past the 30 s a stop may take.
const auto STOP_WAIT = std::chrono::seconds(35);
const uint32_t HONEST = (127u << 24) | 1u;

// 127.0.0.2 to 127.0.0.251, then 127.0.1.2 and on.
uint32_t attacker(int i) {
    const uint32_t k = static_cast<uint32_t>(i % ATTACKERS);
    return (127u << 24) | ((k / 250) << 8) | (2 + k % 250);
}

// An address never used before: 127.64.0.1 and up (four million of them), as
// a host given a fresh address for every request (or many hosts, each used
// once) would come. Per-address fairness sees a newcomer every time.
uint32_t freshAddress() {
    static std::atomic<uint32_t> next{1};
    return (127u << 24) | (64u << 16) | (next++ & 0x3fffffu);
}

// Set once the stage's server has ended: the attacks go on until then.
std::atomic<bool> attacksOver{false};

// An attack goes on until its end, or until the server it attacks has ended.
bool going(Clock::time_point end) { return !attacksOver && Clock::now() < end; }

struct Options {
    std::string server, package;
    std::vector<uint16_t> beside;
    int seconds = 15;
    std::string only;
    bool keep = false;  // the servers' data folders and logs
    std::string config;  // the servers' settings file
    int cycles = 0;      // of a held connection (0: the attacks instead)
};

// Drops the connection with a reset: no TIME_WAIT left on the attacker's side.
void dropAtOnce(int fd) {
    linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(fd);
}

bool serverSpoke(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

// What the server sends on `fd` until it closes, or until `end`.
std::string readUntilClosed(int fd, Clock::time_point end) {
    std::string all;
    char buf[65536];
    while (Clock::now() < end) {
        if (!serverSpoke(fd, 100)) continue;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        all.append(buf, static_cast<size_t>(n));
    }
    return all;
}

std::string head(const std::string& op, size_t length) {
    return "GET " + ROOT + op + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(length) +
           "\r\n\r\n";
}

// One whole request with its own deadline: the HTTP status (-1: no reply in
// time) and the body.
int request(uint32_t source, uint16_t port, const std::string& op, const std::string& body, std::string& reply,
            int timeoutMs = 30000) {
    reply.clear();
    const int fd = connectFrom(source, port);
    if (fd < 0) {
        // Refused: the server has stopped listening. Asking again at once
        // (hundreds of threads of the login ways) took half the machine's
        // processors from the stopping server, whose hashes in flight then
        // took seconds: the stop measured this program, not the server.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return -1;
    }
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string all;
    if (sendAll(fd, head(op, body.size()) + body)) all = readUntilClosed(fd, end);
    close(fd);
    const size_t at = all.find("\r\n\r\n");
    if (all.compare(0, 5, "HTTP/") != 0 || at == std::string::npos) return -1;
    reply = all.substr(at + 4);
    return std::atoi(all.c_str() + 9);
}

MD5Hash guidOf(const std::string& name) {
    MD5Hash g;
    for (size_t i = 0; i < name.size() && i < 15; ++i) g.digest[i] = static_cast<unsigned char>(name[i]);
    g.digest[15] = 1;
    return g;
}

MD5Hash hashOf(const std::string& text) {
    MD5Hash h;
    h.setPlainText(text.data(), static_cast<int>(text.size()));
    return h;
}

// A login's code, -1 when none came; the token when it let in.
int login(uint32_t source, uint16_t port, const char* op, const std::string& name, const std::string& password,
          MD5Hash* token = nullptr, int timeoutMs = 30000) {
    std::string reply;
    if (request(source, port, op, buildLoginRequest(guidOf(name), hashOf(password)), reply, timeoutMs) != 200)
        return -1;
    LoginReply r;
    if (!parseLoginReply(reply, r)) return -1;
    if (token) *token = r.token;
    return r.code;
}

// The longest attempt a ship that touches no key makes on any of the levels
// (up to `minutes`): recorded as the game records it, so the server verifies
// it tick by tick before it finds it no win. Its level and key presses.
struct LongAttempt {
    const Win* win = nullptr;
    std::vector<uint8_t> keys;
    int ticks = 0;
};
LongAttempt longestIdleAttempt(const std::vector<Win>& wins, int minutes) {
    LongAttempt best;
    const std::vector<uint8_t> none(static_cast<size_t>(minutes) * 3600, 0);
    for (const Win& w : wins) {
        const RecordedAttempt a = recordAttempt(w.played, none, "", MD5Hash(), 1);
        if (a.replay.numTicks > best.ticks) best = {&w, none, a.replay.numTicks};
    }
    return best;
}

// An upload of `bytes` (files of 500 kB the service refuses unread) from
// the honest address, sent at a player's line of 300 KB/s: the reply's
// status, -1 when none came within 30 s of its last byte.
int pacedUpload(uint16_t port, const MD5Hash& token, size_t bytes) {
    const size_t each = 500000;
    std::vector<std::string> files;
    for (size_t at = 0; at < bytes; at += each)
        files.emplace_back(std::min(each, bytes - at), static_cast<char>('a' + files.size() % 26));
    const std::string body = buildSubmitRequest(token, files);
    const std::string all = head("SubmitReplays", body.size()) + body;
    const int fd = connectFrom(HONEST, port);
    if (fd < 0) return -1;
    const size_t piece = PACED_BYTES_PER_SECOND / 20;
    auto next = Clock::now();
    for (size_t at = 0; at < all.size(); at += piece) {
        const size_t n = std::min(piece, all.size() - at);
        // A refusal closes the connection: its reply is read below.
        if (!sendAll(fd, all.substr(at, n))) break;
        next += std::chrono::milliseconds(50);
        std::this_thread::sleep_until(next);
    }
    const std::string reply = readUntilClosed(fd, Clock::now() + std::chrono::seconds(30));
    close(fd);
    return reply.compare(0, 5, "HTTP/") == 0 ? std::atoi(reply.c_str() + 9) : -1;
}

// What the honest player saw in a stage.
struct Honest {
    std::mutex lock;
    double scoresWorstMs = 0;
    long scores = 0, scoresFailed = 0;
    long logins = 0, loginsIn = 0;
    long uploads = 0, uploadsTaken = 0;
    long paced = 0, pacedTaken = 0;
    // The newest login's: the server keeps a few tokens an account, so an
    // upload uses the newest.
    MD5Hash token;
};

// The target of the attacks and the honest player: the ports, the wins, and
// a replay held by the server (what the slow readers ask for).
struct Target {
    std::vector<uint16_t> ports;
    const std::vector<Win>* wins = nullptr;
    MD5Hash heldReplay;
    size_t heldReplayBytes = 0;
    LongAttempt longRun;
    uint16_t port(int i) const { return ports[static_cast<size_t>(i) % ports.size()]; }
};

// An honest account with one win uploaded (the replay the slow readers ask for).
bool prepare(Target& t, MD5Hash& token) {
    // As long as the game's client waits for a login: beside a load, the
    // password hasher may be busy.
    if (login(HONEST, t.port(0), "CreateProfile", "Honest", "honest's own", &token, 120000) != 0) return false;
    MD5Hash id;
    const std::string file = benchserver::winFileOf((*t.wins)[0], "Honest", guidOf("Honest"), 1, id);
    std::string reply;
    int32_t result = -1;
    if (request(HONEST, t.port(0), "SubmitReplays", buildSubmitRequest(token, {file}), reply) != 200 ||
        !parseSubmitReply(reply, result) || result != 0)
        return false;
    t.heldReplay = id;
    t.heldReplayBytes = file.size();
    return true;
}

// The honest player until `end`, on its own threads.
void playHonestly(const Target& t, const MD5Hash& token, Clock::time_point end, Honest& h,
                  std::vector<std::thread>& threads) {
    threads.emplace_back([&t, end, &h] {
        std::vector<MD5Hash> levels;
        for (const Win& w : *t.wins) levels.push_back(w.level);
        const std::string body = buildGetScoresRequest(levels);
        for (int n = 0; Clock::now() < end; ++n) {
            const auto t0 = Clock::now();
            std::string reply;
            const bool ok = request(HONEST, t.port(n), "GetScores", body, reply) == 200;
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            {
                std::lock_guard<std::mutex> g(h.lock);
                h.scoresWorstMs = std::max(h.scoresWorstMs, ms);
                ++h.scores;
                h.scoresFailed += ok ? 0 : 1;
            }
            std::this_thread::sleep_until(t0 + std::chrono::milliseconds(250));
        }
    });
    threads.emplace_back([&t, end, &h] {
        for (int n = 0; Clock::now() < end; ++n) {
            const auto t0 = Clock::now();
            MD5Hash token;
            const bool in = login(HONEST, t.port(n), "RetrieveProfile", "Honest", "honest's own", &token) == 0;
            {
                std::lock_guard<std::mutex> g(h.lock);
                ++h.logins;
                h.loginsIn += in ? 1 : 0;
                if (in) h.token = token;
            }
            std::this_thread::sleep_until(t0 + std::chrono::seconds(1));
        }
    });
    h.token = token;
    threads.emplace_back([&t, end, &h] {
        for (int n = 1; Clock::now() < end; ++n) {
            const auto t0 = Clock::now();
            MD5Hash token, id;
            {
                std::lock_guard<std::mutex> g(h.lock);
                token = h.token;
            }
            const Win& w = (*t.wins)[static_cast<size_t>(n) % t.wins->size()];
            const std::string file = benchserver::winFileOf(w, "Honest", guidOf("Honest"), 100 + n, id);
            std::string reply;
            int32_t result = -1;
            std::vector<MD5Hash> wanted{id};
            // Taken: answered, and no longer asked for.
            const bool taken = request(HONEST, t.port(n), "SubmitReplays", buildSubmitRequest(token, {file}), reply) ==
                                   200 &&
                               parseSubmitReply(reply, result) && result == 0 &&
                               request(HONEST, t.port(n), "GetNeededReplays", buildHashListRequest({id}), reply) ==
                                   200 &&
                               parseNeededReplaysReply(reply, wanted) && wanted.empty();
            {
                std::lock_guard<std::mutex> g(h.lock);
                ++h.uploads;
                h.uploadsTaken += taken ? 1 : 0;
            }
            std::this_thread::sleep_until(t0 + std::chrono::milliseconds(1500));
        }
    });
    if (PACED_UPLOAD_BYTES > 0)
        threads.emplace_back([&t, end, &h] {
            for (int n = 0; Clock::now() < end; ++n) {
                MD5Hash token;
                {
                    std::lock_guard<std::mutex> g(h.lock);
                    token = h.token;
                }
                const bool taken = pacedUpload(t.port(n), token, PACED_UPLOAD_BYTES) == 200;
                std::lock_guard<std::mutex> g(h.lock);
                ++h.paced;
                h.pacedTaken += taken ? 1 : 0;
            }
        });
}

// One connection an attack holds open: its socket and the bytes it sent.
struct Held {
    int fd;
    size_t sent;
};

// `count` connections from attacker `i`, each reopened when the server closes
// it: `opened` starts each one (false: drop it), `eachSecond` goes on with it
// (false: drop it). What the server sends is read and dropped, unless the
// attack reads it itself (`readsItself`: only the server's close is noticed).
void keepOpen(const Target& t, int i, int count, Clock::time_point end, bool readsItself,
              const std::function<bool(Held&)>& opened, const std::function<bool(Held&)>& eachSecond,
              int receiveBuffer = 0) {
    std::vector<Held> held;
    auto lastTick = Clock::now();
    while (going(end)) {
        while (static_cast<int>(held.size()) < count && going(end)) {
            Held h{connectFrom(attacker(i), t.port(i), receiveBuffer), 0};
            if (h.fd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                break;
            }
            if (opened(h))
                held.push_back(h);
            else
                close(h.fd);
        }
        std::vector<pollfd> polled;
        for (const Held& h : held) polled.push_back(pollfd{h.fd, POLLIN, 0});
        poll(polled.data(), polled.size(), 200);
        const bool tick = Clock::now() - lastTick >= std::chrono::seconds(1);
        if (tick) lastTick = Clock::now();
        std::vector<Held> open;
        for (size_t k = 0; k < held.size(); ++k) {
            char buf[4096];
            const ssize_t n = polled[k].revents == 0 ? 1
                              : readsItself          ? recv(held[k].fd, buf, 1, MSG_PEEK | MSG_DONTWAIT)
                                                     : recv(held[k].fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || (tick && !eachSecond(held[k]))) {
                close(held[k].fd);
                continue;
            }
            open.push_back(held[k]);
        }
        held.swap(open);
    }
    for (const Held& h : held) dropAtOnce(h.fd);
}

// Connections that send nothing, or a request line and then a header byte a
// second.
void holdConnections(const Target& t, int i, int count, bool headerBytePerSecond, Clock::time_point end) {
    keepOpen(
        t, i, count, end, false,
        [headerBytePerSecond](Held& h) {
            return !headerBytePerSecond || sendAll(h.fd, "GET " + ROOT + "GetScores HTTP/1.0\r\n");
        },
        [headerBytePerSecond](Held& h) {
            return !headerBytePerSecond || send(h.fd, "X", 1, MSG_NOSIGNAL | MSG_DONTWAIT) >= 0 || errno == EAGAIN;
        });
}

// Uploads announced at `size` bytes and sent at `bytesPerSecond` (0: all but
// the last byte at once, then nothing).
void holdBodies(const Target& t, int i, int count, size_t size, size_t bytesPerSecond, Clock::time_point end) {
    const std::string chunk(65536, '\0');
    keepOpen(
        t, i, count, end, false,
        [&, size, bytesPerSecond, end](Held& h) {
            if (!sendAll(h.fd, head("SubmitReplays", size))) return false;
            // Sent as fast as the server takes it, short of the end.
            while (bytesPerSecond == 0 && h.sent + 1 < size && going(end)) {
                const size_t n = std::min(chunk.size(), size - 1 - h.sent);
                if (!sendAll(h.fd, chunk.substr(0, n))) return false;
                h.sent += n;
            }
            return true;
        },
        [&, size, bytesPerSecond](Held& h) {
            if (bytesPerSecond == 0 || h.sent + bytesPerSecond >= size) return true;
            const ssize_t n =
                send(h.fd, chunk.data(), std::min(bytesPerSecond, chunk.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) h.sent += static_cast<size_t>(n);
            return n >= 0 || errno == EAGAIN;
        });
}

// GetReplays asking for as many copies of the held replay as fill a reply,
// read a KiB a second through a small receive buffer.
void readSlowly(const Target& t, int i, int count, Clock::time_point end) {
    const size_t copies = std::min<size_t>(10000, (4u << 20) / (t.heldReplayBytes + 4));
    const std::string request = [&] {
        const std::string body = buildHashListRequest(std::vector<MD5Hash>(copies, t.heldReplay));
        return head("GetReplays", body.size()) + body;
    }();
    keepOpen(
        t, i, count, end, true, [&](Held& h) { return sendAll(h.fd, request); },
        [](Held& h) {
            char buf[1024];
            const ssize_t n = recv(h.fd, buf, sizeof buf, MSG_DONTWAIT);
            return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
        },
        4096);
}

// Up to 30 minutes of one attempt claiming a win, saved again with new
// seeds for every upload (ten files the server has never seen), from
// `source()` each time, as account `name` (logged in with `token`), until `end`.
void uploadLongRuns(const Target& t, int i, const std::string& name, const MD5Hash& token,
                    const std::function<uint32_t()>& source, Clock::time_point end) {
    if (!t.longRun.win) return;
    // The attempt as recorded, claiming a win at its last tick: refused
    // only once it has been played through.
    Replay run = recordAttempt(t.longRun.win->played, t.longRun.keys, name, guidOf(name), 1).replay;
    run.completed = true;
    run.time = run.numTicks * 1000 / 60;
    std::string reply;
    for (int seed = 1; going(end);) {
        std::vector<std::string> runs;
        for (int k = 0; k < 10; ++k, ++seed) {
            const std::vector<char> file = run.buildFile(seed);
            runs.emplace_back(file.begin(), file.end());
        }
        request(source(), t.port(i), "SubmitReplays", buildSubmitRequest(token, runs), reply);
    }
}

// `connections` from attacker `i` asking for the shipped levels' scores as
// fast as the server answers: every one served.
void askForScores(const Target& t, int i, int connections, Clock::time_point end,
                  std::vector<std::thread>& th) {
    for (int k = 0; k < connections; ++k)
        th.emplace_back([&t, i, end] {
            std::vector<MD5Hash> levels;
            for (const Win& w : *t.wins) levels.push_back(w.level);
            const std::string body = buildGetScoresRequest(levels);
            std::string reply;
            while (going(end)) request(attacker(i), t.port(i), "GetScores", body, reply);
        });
}

// The ways, by name: each starts its threads for one attacking address.
struct Way {
    const char* name;
    std::function<void(const Target&, int, Clock::time_point, std::vector<std::thread>&)> start;
    // Run only on a stage of its own, not among every way at once (--beside)
    // unless named: at hundreds of connections an address, it would change
    // what that load measures.
    bool alone = false;
};

std::vector<Way> ways() {
    return {
        {"idle", [](const Target& t, int i, Clock::time_point end,
                    std::vector<std::thread>& th) { th.emplace_back([&t, i, end] { holdConnections(t, i, 32, false, end); }); }},
        {"slow headers",
         [](const Target& t, int i, Clock::time_point end, std::vector<std::thread>& th) {
             th.emplace_back([&t, i, end] { holdConnections(t, i, 32, true, end); });
         }},
        {"looping logins",
         [](const Target& t, int i, Clock::time_point end, std::vector<std::thread>& th) {
             for (int k = 0; k < LOGINS_EACH; ++k)
                 th.emplace_back([&t, i, k, end] {
                     for (int n = 0; going(end); ++n)
                         login(attacker(i), t.port(i), "RetrieveProfile",
                               "nobody" + std::to_string(i) + "x" + std::to_string(k * 1000000 + n), "a guess");
                 });
         }},
        {"10,000 levels",
         [](const Target& t, int i, Clock::time_point end, std::vector<std::thread>& th) {
             th.emplace_back([&t, i, end] {
                 std::vector<MD5Hash> levels;
                 for (int k = 0; k < 10000; ++k) levels.push_back(hashOf(std::to_string(i) + "/" + std::to_string(k)));
                 const std::string body = buildGetScoresRequest(levels);
                 std::string reply;
                 while (going(end)) request(attacker(i), t.port(i), "GetScores", body, reply);
             });
         }},
        {"10,000 levels x32",
         [](const Target& t, int i, Clock::time_point end, std::vector<std::thread>& th) {
             for (int k = 0; k < 32; ++k)
                 th.emplace_back([&t, i, k, end] {
                     std::vector<MD5Hash> levels;
                     for (int n = 0; n < 10000; ++n)
                         levels.push_back(
                             hashOf(std::to_string(i) + "/" + std::to_string(k) + "/" + std::to_string(n)));
                     const std::string body = buildGetScoresRequest(levels);
                     std::string reply;
                     while (going(end)) request(attacker(i), t.port(i), "GetScores", body, reply);
                 });
         },
         true},
        // Every request served: until the log's rate, a line each.
        {"served scores", [](const Target& t, int i, Clock::time_point end,
                             std::vector<std::thread>& th) { askForScores(t, i, 8, end, th); }},
        // The same from many addresses within each one's rate: the log's
        // bound in all (--attackers 34, 100, 300).
        {"served scores x2",
         [](const Target& t, int i, Clock::time_point end, std::vector<std::thread>& th) {
             askForScores(t, i, 2, end, th);
         },
         true},
        {"long uploads",
         [](const Target& t, int i, Clock::time_point end, std::vector<std::thread>& th) {
             th.emplace_back([&t, i, end] {
                 const std::string name = "Attacker" + std::to_string(i);
                 MD5Hash token;
                 if (login(attacker(i), t.port(i), "CreateProfile", name, "attacker's", &token) == 0)
                     uploadLongRuns(t, i, name, token, [i] { return attacker(i); }, end);
             });
         }},
        {"junk uploads",
         [](const Target& t, int i, Clock::time_point end, std::vector<std::thread>& th) {
             // One account on one connection at a time: each upload a hundred
             // files, unreadable or another player's, every one refused.
             if (i != 0) return;
             th.emplace_back([&t, i, end] {
                 MD5Hash token;
                 if (login(attacker(i), t.port(i), "CreateProfile", "Junk", "attacker's", &token) != 0) return;
                 MD5Hash id;
                 const std::string others = benchserver::winFileOf((*t.wins)[0], "Other", guidOf("Other"), 1, id);
                 std::vector<std::string> files;
                 for (int k = 0; k < 100; ++k)
                     files.push_back(k % 2 ? std::string(64, static_cast<char>('a' + k % 26)) : others);
                 const std::string body = buildSubmitRequest(token, files);
                 std::string reply;
                 while (going(end)) request(attacker(i), t.port(i), "SubmitReplays", body, reply);
             });
         }},
        {"slow readers",
         [](const Target& t, int i, Clock::time_point end, std::vector<std::thread>& th) {
             th.emplace_back([&t, i, end] { readSlowly(t, i, 2, end); });
         }},
        {"held 4 MB bodies",
         [](const Target& t, int i, Clock::time_point end, std::vector<std::thread>& th) {
             th.emplace_back([&t, i, end] { holdBodies(t, i, 2, 4u << 20, 0, end); });
         }},
        {"held 2 MB bodies",
         [](const Target& t, int i, Clock::time_point end, std::vector<std::thread>& th) {
             th.emplace_back([&t, i, end] { holdBodies(t, i, 1, (2u << 20) + 1, 0, end); });
         }},
        {"held 4 MB x16",
         [](const Target& t, int i, Clock::time_point end, std::vector<std::thread>& th) {
             th.emplace_back([&t, i, end] { holdBodies(t, i, 16, 4u << 20, 0, end); });
         },
         true},
        {"paced 8 MB x32",
         [](const Target& t, int i, Clock::time_point end, std::vector<std::thread>& th) {
             th.emplace_back([&t, i, end] { holdBodies(t, i, 32, 8u << 20, 40000, end); });
         },
         true},
        {"re-opening",
         [](const Target& t, int i, Clock::time_point end, std::vector<std::thread>& th) {
             // Twice what an address may hold: the server closes the rest at
             // once, and each is opened again at once.
             th.emplace_back([&t, i, end] { holdConnections(t, i, 64, false, end); });
         }},
        {"idle x160",
         [](const Target& t, int i, Clock::time_point end, std::vector<std::thread>& th) {
             // Its 32 and its 128 held: together, more than the held places
             // in all, which each address then has its share of.
             th.emplace_back([&t, i, end] { holdConnections(t, i, 160, false, end); });
         },
         true},
        {"stop, bodies held",
         [](const Target& t, int i, Clock::time_point end, std::vector<std::thread>& th) {
             th.emplace_back([&t, i, end] { holdBodies(t, i, 4, 4u << 20, 10240, end); });
         }},
        // 300 and 100 in all: 8 or 7, and 3 or 2, for each of the 40.
        {"fresh logins",
         [](const Target& t, int i, Clock::time_point end, std::vector<std::thread>& th) {
             for (int k = 0; k < (i < 20 ? 8 : 7); ++k)
                 th.emplace_back([&t, i, k, end] {
                     for (int n = 0; going(end); ++n)
                         login(freshAddress(), t.port(i), "RetrieveProfile",
                               "fresh" + std::to_string(i) + "x" + std::to_string(k * 1000000 + n), "a guess");
                 });
         }},
        {"fresh uploads",
         [](const Target& t, int i, Clock::time_point end, std::vector<std::thread>& th) {
             // One account for all of them, made before their threads start:
             // what is measured is the uploads, not a burst of 100 logins.
             static MD5Hash token;
             static bool made = false;
             if (i == 0)
                 made = t.longRun.win && login(freshAddress(), t.port(0), "CreateProfile", "FreshUploader",
                                               "attacker's", &token) == 0;
             if (!made) return;
             for (int k = 0; k < (i < 20 ? 3 : 2); ++k)
                 th.emplace_back([&t, i, end] { uploadLongRuns(t, i, "FreshUploader", token, freshAddress, end); });
         }},
    };
}

// The server program on a data folder of its own, its output read (and
// counted) as it comes.
class Server {
public:
    ~Server() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (reader.joinable()) reader.join();
        if (out >= 0) close(out);
        if (log) std::fclose(log);
    }
    // The whole output goes to `logFile` as well.
    bool start(const Options& o, const std::string& folder, const std::string& logFile) {
        log = std::fopen(logFile.c_str(), "w");
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        std::vector<std::string> args = {o.server,  "--bind", "127.0.0.1", "--port", "0", "--data", folder,
                                         "--levels-package", o.package};
        if (!o.config.empty()) args.insert(args.end(), {"--config", o.config});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        out = fds[0];
        reader = std::thread([this] {
            char buf[65536];
            for (;;) {
                const ssize_t n = read(out, buf, sizeof buf);
                if (n <= 0) return;
                bytes += n;
                if (log) std::fwrite(buf, 1, static_cast<size_t>(n), log);
                std::lock_guard<std::mutex> g(lock);
                if (text.size() < 65536) text.append(buf, static_cast<size_t>(n));
            }
        });
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < end) {
            {
                std::lock_guard<std::mutex> g(lock);
                const size_t at = text.find("listening on 127.0.0.1 port ");
                if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
                    port = static_cast<uint16_t>(std::atoi(text.c_str() + at + 28));
                    return port > 0;
                }
            }
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // The processor time it has taken so far, in seconds.
    double processorSeconds() const {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string all;
        std::getline(stat, all);
        // Past its name (which may hold spaces), field 3 on: utime and
        // stime are fields 14 and 15.
        const size_t close = all.rfind(')');
        if (close == std::string::npos) return -1;
        std::istringstream fields(all.substr(close + 2));
        std::string field;
        double ticks = 0;
        for (int k = 3; k <= 15 && fields >> field; ++k)
            if (k >= 14) ticks += std::atof(field.c_str());
        return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    // Its resident memory now, in KB.
    long residentKilobytes() const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.compare(0, 6, "VmRSS:") == 0) return std::atol(line.c_str() + 6);
        return -1;
    }
    // Its peak resident memory so far, in MB.
    long peakMegabytes() const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.compare(0, 6, "VmHWM:") == 0) return std::atol(line.c_str() + 6) / 1024;
        return -1;
    }
    // SIGTERM, and its end: the seconds it took and the exit code (-1:
    // killed after STOP_WAIT, or ended by a signal).
    void stop(double& seconds, int& code) {
        const auto t0 = Clock::now();
        kill(pid, SIGTERM);
        code = -1;
        int status = 0;
        while (Clock::now() - t0 < STOP_WAIT) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        reader.join();
        close(out);
        out = -1;
    }
    std::string output() {
        std::lock_guard<std::mutex> g(lock);
        return text;
    }
    std::atomic<long long> bytes{0};
    uint16_t port = 0;

private:
    pid_t pid = -1;
    int out = -1;
    std::FILE* log = nullptr;
    std::thread reader;
    std::mutex lock;
    std::string text;
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--server") {
            o.server = v;
        } else if (k == "--package") {
            o.package = v;
        } else if (k == "--seconds") {
            o.seconds = std::clamp(std::atoi(v.c_str()), 1, 600);
        } else if (k == "--only") {
            o.only = v;
        } else if (k == "--attackers") {
            ATTACKERS = std::clamp(std::atoi(v.c_str()), 1, 500);
        } else if (k == "--logins-each") {
            LOGINS_EACH = std::clamp(std::atoi(v.c_str()), 1, 256);
        } else if (k == "--config") {
            o.config = v;
        } else if (k == "--paced-upload") {
            PACED_UPLOAD_BYTES = static_cast<size_t>(std::clamp(std::atoi(v.c_str()), 0, 64 * 1024)) * 1000;
        } else if (k == "--cycles") {
            o.cycles = std::clamp(std::atoi(v.c_str()), 0, 200000);
        } else if (k == "--keep") {
            o.keep = v == "1" || v == "yes";
        } else if (k == "--beside") {
            for (size_t at = 0; at <= v.size();) {
                size_t comma = v.find(',', at);
                if (comma == std::string::npos) comma = v.size();
                const int p = std::atoi(v.substr(at, comma - at).c_str());
                if (p <= 0 || p > 65535) return false;
                o.beside.push_back(static_cast<uint16_t>(p));
                at = comma + 1;
            }
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && (!o.beside.empty() || (!o.server.empty() && !o.package.empty()));
}

// One client cycling a held connection (see --cycles): the server's
// processor time a cycle and its memory, every 10,000 cycles.
int cycleHolds(const Options& o, const std::string& folder, FILE* out) {
    Server server;
    if (!server.start(o, folder + "/cycles", folder + "/cycles.log")) {
        std::fprintf(out, "the server did not start: %s\n", server.output().c_str());
        return 1;
    }
    const uint32_t client = attacker(0);
    // Its 32, and one held: each new one is held while the address is at its
    // bound, and taken in as the oldest is dropped.
    const int open = 33, every = 10000;
    std::fprintf(out, "| cycles | server processor us a cycle | resident KB |\n|---:|---:|---:|\n");
    std::vector<int> fds;
    double before = server.processorSeconds();
    std::fprintf(out, "| 0 | | %ld |\n", server.residentKilobytes());
    const auto end = Clock::now() + std::chrono::seconds(600);
    int failed = 0;
    for (int cycle = 1; cycle <= o.cycles && Clock::now() < end; ++cycle) {
        const int fd = connectFrom(client, server.port);
        if (fd < 0) {
            ++failed;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else {
            fds.push_back(fd);
        }
        if (static_cast<int>(fds.size()) > open) {
            // A moment for the server to take the new one (and hold it)
            // before it sees the drop: without it, most were never held.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            dropAtOnce(fds.front());
            fds.erase(fds.begin());
        }
        if (cycle % every == 0) {
            const double now = server.processorSeconds();
            std::fprintf(out, "| %d | %.0f | %ld |\n", cycle, (now - before) * 1e6 / every, server.residentKilobytes());
            std::fflush(out);
            before = now;
        }
    }
    for (int fd : fds) dropAtOnce(fd);
    double seconds = 0;
    int code = -1;
    server.stop(seconds, code);
    std::fprintf(out, "connections that failed to open: %d; stop %.1f s, exit %d\n", failed, seconds, code);
    return failed > 0 || code != 0;
}

// Every way at once (but the stop) beside the load on running servers.
int attackBeside(const Options& o, const std::vector<Win>& wins, const LongAttempt& longRun, FILE* out) {
    Target t;
    t.ports = o.beside;
    t.wins = &wins;
    t.longRun = longRun;
    MD5Hash token;
    if (!prepare(t, token)) {
        std::fprintf(stderr, "serverattack_bench: the honest account could not be made on port %u\n", t.ports[0]);
        return 1;
    }
    // Said as the attacks start, for the script that waits for it.
    std::fprintf(out, "serverattack_bench: attacking from %d addresses for %d s\n", ATTACKERS, o.seconds);
    std::fflush(out);
    const auto end = Clock::now() + std::chrono::seconds(o.seconds);
    std::vector<std::thread> threads;
    for (const Way& w : ways())
        if (std::string(w.name) != "stop, bodies held" && (o.only.empty() ? !w.alone : o.only == w.name))
            for (int i = 0; i < ATTACKERS; ++i) w.start(t, i, end, threads);
    for (std::thread& th : threads) th.join();
    std::fprintf(out, "serverattack_bench: every way but the stop from %d addresses for %d s beside the load\n",
                 ATTACKERS, o.seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: serverattack_bench --server PATH --package DATA.DAT [--seconds S] [--only WAY] [--keep yes]\n"
                     "                          [--attackers N] [--logins-each N] [--config FILE] [--paced-upload KB]\n"
                     "       serverattack_bench --server PATH --package DATA.DAT --cycles N\n"
                     "       serverattack_bench --beside P[,P2] [--seconds S] [--only WAY]\n"
                     "Attacks score servers on 127.0.0.1 only.\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    // Thousands of connections at once.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    FILE* out = benchserver::figuresOutput();
    if (!out) return 2;
    const std::vector<Win> wins = benchserver::playWinningRuns();
    if (wins.size() < 2) {
        std::fprintf(stderr, "serverattack_bench: too few winning runs could be played\n");
        return 2;
    }
    // The long uploads' run, found once.
    const LongAttempt longRun =
        o.only.empty() || o.only == "long uploads" || o.only == "fresh uploads" ? longestIdleAttempt(wins, 30)
                                                                                : LongAttempt();
    if (!o.beside.empty()) {
        const int rc = attackBeside(o, wins, longRun, out);
        std::fflush(out);
        return rc;
    }
    char folder[] = "/tmp/vw-attack.XXXXXX";
    if (!mkdtemp(folder)) return 2;
    if (o.cycles > 0) {
        const int rc = cycleHolds(o, folder, out);
        std::error_code ignored;
        if (!o.keep) std::filesystem::remove_all(folder, ignored);
        return rc;
    }
    std::fprintf(out,
                 "serverattack_bench: %d attacking addresses, %d s a way, honest player on 127.0.0.1, %u processors; "
                 "the long uploads' runs: %.1f minutes each\n",
                 ATTACKERS, o.seconds, std::thread::hardware_concurrency(), longRun.ticks / 3600.0);
    std::fprintf(out, "| way | honest GetScores worst ms (failed) | honest logins let in | honest uploads taken | "
                      "paced uploads taken | peak MB | log bytes | stop s | exit |\n"
                      "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    std::fflush(out);
    std::vector<Way> all = ways();
    all.insert(all.begin(), Way{"(none)", [](const Target&, int, Clock::time_point, std::vector<std::thread>&) {}});
    int stage = 0, failures = 0;
    for (const Way& w : all) {
        if (!o.only.empty() && o.only != w.name) continue;
        Server server;
        const std::string data = std::string(folder) + "/" + std::to_string(stage);
        if (!server.start(o, data, std::string(folder) + "/" + std::to_string(stage++) + ".log")) {
            std::fprintf(out, "| %s | the server did not start: %s |\n", w.name, server.output().c_str());
            ++failures;
            continue;
        }
        Target t;
        t.ports = {server.port};
        t.wins = &wins;
        t.longRun = longRun;
        MD5Hash token;
        Honest h;
        double stopSeconds = 0;
        int code = -1;
        if (!prepare(t, token)) {
            server.stop(stopSeconds, code);
            std::fprintf(out, "| %s | the honest account could not be made |\n", w.name);
            ++failures;
            continue;
        }
        const long long logBefore = server.bytes;
        const auto end = Clock::now() + std::chrono::seconds(o.seconds);
        attacksOver = false;
        std::vector<std::thread> threads;
        // Until the server has ended (bounded all the same).
        const auto attackEnd = end + std::chrono::seconds(120);
        for (int i = 0; i < ATTACKERS; ++i) w.start(t, i, attackEnd, threads);
        std::vector<std::thread> honest;
        playHonestly(t, token, end, h, honest);
        // The honest player's last requests are answered (or time out) first;
        // the attack goes on until the server has ended.
        for (std::thread& th : honest) th.join();
        const long peak = server.peakMegabytes();
        const long long logBytes = server.bytes - logBefore;
        server.stop(stopSeconds, code);
        attacksOver = true;
        for (std::thread& th : threads) th.join();
        std::fprintf(out, "| %s | %.0f (%ld of %ld) | %ld of %ld | %ld of %ld | %ld of %ld | %ld | %lld | %.1f | %d |\n",
                     w.name, h.scoresWorstMs, h.scoresFailed, h.scores, h.loginsIn, h.logins, h.uploadsTaken,
                     h.uploads, h.pacedTaken, h.paced, peak, logBytes, stopSeconds, code);
        std::fflush(out);
        failures += h.scoresFailed > 0 || h.loginsIn < h.logins || h.uploadsTaken < h.uploads ||
                    h.pacedTaken < h.paced || code != 0;
    }
    if (o.keep) {
        std::fprintf(out, "(the servers' data folders and logs are in %s)\n", folder);
    } else {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    return failures ? 1 : 0;
}
