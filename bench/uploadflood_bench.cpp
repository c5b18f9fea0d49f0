// LIBS: vw_verify vw_online vw_records vw_core
// The longest uploads beside an honest sync, against one running score server:
// --accounts accounts, each on a loopback address of its own (127.0.8.x stands
// for another machine), each send --requests SubmitReplays of --files runs of
// --minutes (the ship left alone on the package's first level, claimed as a
// win, so verification plays every tick), all at once; meanwhile an honest
// client on 127.0.0.1 asks GetScores for the first tier's levels every 100 ms.
// Prints the honest GetScores' p50, p99 and longest before and during the
// uploads, and how long the uploads took.
// Loopback only; bounded by --seconds and by the requests named.
//
//   uploadflood_bench --port P --package DATA.DAT [--accounts 16] [--requests 2]
//                     [--files 10] [--minutes 30] [--seconds 600]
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
#include "levelcatalog.h"
#include "quiblevel.h"
#include "replayrecorder.h"
#include "sendall.h"
#include "serverreply.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    uint16_t port = 0;
    std::string package;
    // The defaults hold for options not given; port 0 and an empty package count as missing, and
    // parse then refuses the command line.
    int accounts = 16, requests = 2, files = 10, minutes = 30, seconds = 600;
};

// One request from `source` to 127.0.0.1:port, read until the server closes
// or `end`; the HTTP status (-1: none) and the body.
int exchange(const std::string& source, uint16_t port, const std::string& op, const std::string& body,
             Clock::time_point end, std::string& reply) {
    reply.clear();
    const int fd = bench::connectFrom(source, port);
    if (fd < 0) return -1;
    std::string all;
    // The request is HTTP/1.0 and asks for no kept connection, so the server's close marks the end
    // of the reply; Content-Length tells the server where the body ends.
    if (Qor::sendAll(fd, "GET /vaultwing/vaultwingservice.asmx/" + op + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" +
                             "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body)) {
        char buf[65536];
        while (Clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            // Waits at most 200 ms at a time so that the deadline is looked at even when the
            // server sends nothing; a silent server can hold the loop about that much past end.
            if (poll(&p, 1, 200) <= 0) continue;
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            // 0 is the server's close and a negative value an error; either ends the reading, and
            // what has arrived is still parsed.
            if (n <= 0) break;
            all.append(buf, static_cast<size_t>(n));
        }
    }
    close(fd);
    const size_t head = all.find("\r\n\r\n");
    if (all.compare(0, 5, "HTTP/") != 0 || head == std::string::npos) return -1;
    reply = all.substr(head + 4);
    // The status starts at offset 9, after "HTTP/1.x ", and atoi stops at the blank behind it:
    // "HTTP/1.0 200 OK" gives 200.
    return std::atoi(all.c_str() + 9);
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// p50, p99 and the longest, in ms.
std::string spread(std::vector<double> v) {
    if (v.empty()) return "none";
    std::sort(v.begin(), v.end());
    char line[128];
    // The percentiles are read by index from the sorted copy: of 200 samples, p50 is element 100
    // and p99 element 198, counted from 0.
    snprintf(line, sizeof line, "%zu, p50 %.1f ms, p99 %.1f ms, longest %.1f ms", v.size(), v[v.size() / 2],
             v[std::min(v.size() - 1, v.size() * 99 / 100)], v.back());
    return line;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--port")
            o.port = static_cast<uint16_t>(std::atoi(v.c_str()));
        else if (k == "--package")
            o.package = v;
        else if (k == "--accounts")
            o.accounts = std::clamp(std::atoi(v.c_str()), 1, 250);
        else if (k == "--requests")
            o.requests = std::clamp(std::atoi(v.c_str()), 1, 100);
        else if (k == "--files")
            o.files = std::clamp(std::atoi(v.c_str()), 1, 100);
        else if (k == "--minutes")
            o.minutes = std::clamp(std::atoi(v.c_str()), 1, 30);
        else if (k == "--seconds")
            o.seconds = std::clamp(std::atoi(v.c_str()), 1, 3600);
        else
            return false;
    }
    return o.port != 0 && !o.package.empty();
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        fprintf(stderr,
                "usage: uploadflood_bench --port P --package DATA.DAT [--accounts N] [--requests N] "
                "[--files N] [--minutes M] [--seconds S]\n");
        return 2;
    }
    LevelCatalog catalog;
    if (catalog.load(o.package, "") != LevelCatalog::LOADED || catalog.levelsOfTier(0).empty()) {
        fprintf(stderr, "uploadflood: cannot load %s: %s\n", o.package.c_str(), catalog.problem().c_str());
        return 2;
    }
    const std::vector<MD5Hash> tier = catalog.levelsOfTier(0);
    // One zero key byte a tick at 3600 ticks a minute: 30 minutes make 108000. The attempt is
    // recorded once and copied for each file below, so the recording is paid for once.
    const RecordedAttempt idle = recordAttempt(
        *catalog.level(tier[0]), std::vector<uint8_t>(size_t(o.minutes) * 3600, 0), "", MD5Hash(), 7);
    printf("uploadflood: %d accounts x %d SubmitReplays x %d runs of %.1f minutes (%d ticks, %zu bytes)\n",
           o.accounts, o.requests, o.files, idle.replay.numTicks / 3600.0, idle.replay.numTicks,
           idle.file.size());

    // The deadline is set before the accounts are made, so --seconds covers the preparation as
    // well as the uploads.
    const Clock::time_point end = Clock::now() + std::chrono::seconds(o.seconds);
    // Request r of account a stands at a * requests + r: with 2 requests, account 3's second is at
    // 7. The bodies are built before the threads start and only read afterwards, so they need no
    // lock.
    std::vector<std::string> bodies(size_t(o.accounts) * o.requests);
    for (int a = 0; a < o.accounts; ++a) {
        const std::string name = "flood" + std::to_string(a), source = "127.0.8." + std::to_string(a + 1);
        MD5Hash guid;
        // The longest name, "flood249", has 8 bytes, so it stays clear of byte 15, which is set
        // next.
        std::memcpy(guid.digest, name.data(), name.size());
        guid.digest[15] = 1;  // an online player
        MD5Hash password;
        password.setPlainText("pw", 2);
        std::string reply;
        LoginReply login;
        if (exchange(source, o.port, "CreateProfile", buildLoginRequest(guid, password), end, reply) != 200 ||
            !parseLoginReply(reply, login) || login.code != 0) {
            fprintf(stderr, "uploadflood: no account for %s\n", name.c_str());
            return 1;
        }
        for (int r = 0; r < o.requests; ++r) {
            std::vector<std::string> files;
            for (int f = 0; f < o.files; ++f) {
                Replay run = idle.replay;
                run.completed = true;
                run.playerGUID = guid;
                run.playerName = name;
                // With 10 files, request 1 and file 3 give 1013. Two accounts use the same times,
                // but their runs differ in the player's GUID.
                run.time = 1000 + r * o.files + f;  // another run each: another identity
                const std::vector<char> bytes = run.buildFile(7);
                files.emplace_back(bytes.begin(), bytes.end());
            }
            bodies[size_t(a) * o.requests + r] = buildSubmitRequest(login.token, files);
        }
    }

    // Counts accounts, not requests: an account's thread lowers it after joining all its requests,
    // and at zero the honest client may stop.
    std::atomic<int> uploadsLeft{o.accounts};
    std::mutex lock;
    std::vector<double> before, during, uploads;
    int failedUploads = 0;
    std::thread honest([&] {
        const std::string body = buildGetScoresRequest(tier);
        const Clock::time_point attackAt = Clock::now() + std::chrono::seconds(5);
        bool attacked = false;
        // The first five seconds are sampled in full, and at least one query starts after them
        // even if the uploads are already over, unless the deadline comes first.
        while (Clock::now() < end && (!attacked || uploadsLeft > 0)) {
            const Clock::time_point t = Clock::now();
            attacked = attacked || t >= attackAt;
            std::string reply;
            const int status = exchange("127.0.0.1", o.port, "GetScores", body, end, reply);
            const double took = ms(Clock::now() - t);
            if (status != 200) fprintf(stderr, "uploadflood: an honest GetScores answered %d\n", status);
            {
                // Which list a sample joins depends on when its query started, not when it ended.
                // Queries that failed are timed and listed too.
                std::lock_guard<std::mutex> guard(lock);
                (attacked ? during : before).push_back(took);
            }
            // The pause runs from the start of the query: an answer after 30 ms leaves 70 ms to
            // wait, and one slower than 100 ms is followed by the next query at once.
            std::this_thread::sleep_until(t + std::chrono::milliseconds(100));
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(5));
    std::vector<std::thread> flood;
    for (int a = 0; a < o.accounts; ++a)
        flood.emplace_back([&, a] {
            const std::string source = "127.0.8." + std::to_string(a + 1);
            std::vector<std::thread> requests;
            for (int r = 0; r < o.requests; ++r)
                requests.emplace_back([&, r] {
                    const Clock::time_point t = Clock::now();
                    std::string reply;
                    const int status = exchange(source, o.port, "SubmitReplays",
                                                bodies[size_t(a) * o.requests + r], end, reply);
                    std::lock_guard<std::mutex> guard(lock);
                    uploads.push_back(ms(Clock::now() - t));
                    // The lock guards this plain int as well as the list. A request with no answer
                    // gives -1, so it counts as failed, and its time is still among the uploads.
                    failedUploads += status != 200;
                });
            for (std::thread& t : requests) t.join();
            --uploadsLeft;
        });
    for (std::thread& t : flood) t.join();
    // Joined after the uploads, whose end lets its loop finish. From here no other thread is left,
    // so the lists are read without the lock.
    honest.join();
    printf("honest GetScores before the uploads: %s\n", spread(before).c_str());
    printf("honest GetScores during the uploads: %s\n", spread(during).c_str());
    printf("uploads: %s; %d not answered 200\n", spread(uploads).c_str(), failedUploads);
    return 0;
}
