#pragma once
// copycost_bench --through-front: what an upload costs the server from its
// request to its verdict, the copy judgement included, on the server's own
// path: a real HttpFront on 127.0.0.1 (the score service, the verification
// pool, the judgement in turns, the store's write) over a copy of the store
// holding the level's runs. One client on another loopback address uploads,
// one upload after another, the held level's shipped run under the name of
// an account of each kind's own (verified for real; an account's runs are
// not judged against each other, so the repeats of a kind are not copies of
// one another, and each is judged against every held run); its verdict
// then carries the key changes of the kind being measured and a path of its
// own, weighed by the highest rates of any level, so that every held run is
// judged. Nothing else runs in the process meanwhile, so the process's
// processor time over an upload is what the server spent on it (the client's
// few system calls aside). Prints, for each kind, the median and the largest
// of those times, and how many were refused as copies. Bounded by the count
// of uploads asked for.
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "accountservice.h"
#include "bench_besidecopiers.h"
#include "bench_server.h"
#include "heldrunspreparer.h"
#include "httpfront.h"
#include "levelcatalog.h"
#include "preparedheldruns.h"
#include "replayverifier.h"
#include "scoreservice.h"
#include "serverreply.h"
#include "sqlitescorestore.h"

namespace throughfront {

struct Kind {
    std::string what;
    std::vector<std::vector<uint8_t>> uploads;  // KeyChanges::encode, one an upload
};

struct Stage {
    std::string storeFile;  // a copy of the store holding the level's runs
    std::string levelsDir;  // the shipped levels saved (loadShippedLevels)
    const levelrun::Source* held = nullptr;
    std::string heldRun;  // its shipped run
    std::vector<Kind> kinds;
    int64_t judgingTurnMs = ServiceSettings().judgingTurnMilliseconds;
    bool each = false;  // each upload's own time printed too, and the pages it touched first
};

// The whole process's processor time, in ms.
inline double processMs() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The process's minor page faults so far: each a page of memory it touched
// for the first time since it was mapped.
inline long minorFaults() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

inline int run(const Stage& st) {
    // The server's program's allocator (runServer): blocks of a megabyte or
    // more mapped afresh each time, as its bodies and replies need. Left to
    // itself the allocator keeps them after the first, and the judgement's
    // lists of every held run cost less here than on the server.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    LevelCatalog catalog;
    SqliteScoreStore store;
    if (!besidecopiers::openStage(st.levelsDir, st.storeFile, catalog, store)) return 1;
    const RecordedAttempt win = recordAttempt(st.held->level, levelrun::runKeys(st.heldRun), "x", MD5Hash(), 1);
    if (!win.won) {
        fprintf(stderr, "the shipped run no longer wins\n");
        return 1;
    }
    // What the next upload's verdict carries: set before each upload, which
    // the client makes one at a time.
    std::mutex nextLock;
    std::vector<uint8_t> nextChanges;
    std::atomic<int> pathCount{0};
    const VerifyPool::Verifier verifier = [&](const std::vector<uint8_t>& bytes) {
        VerifyResult r = verifyReplay(bytes, catalog);
        if (r.outcome == VerifyOutcome::Verified && r.levelHash == st.held->level.hash) {
            std::lock_guard<std::mutex> g(nextLock);
            r.keyChanges = nextChanges;
            const std::string path = "uploader path " + std::to_string(pathCount++);
            r.pathDigest.setPlainText(path.data(), static_cast<int>(path.size()));
            r.copyRates = &LevelRates::everyLevel();
        }
        return r;
    };
    std::atomic<int> copies{0};
    const auto log = [&](const std::string& line) {
        if (line.find("refused") != std::string::npos && line.find("copy") != std::string::npos) ++copies;
    };
    besidecopiers::Services services(store, verifier, st.judgingTurnMs, log);
    // The game's code prints as it plays; the figures go to standard output alone.
    FILE* out = benchserver::figuresOutput();
    if (!out) return 1;
    HttpSettings http;
    http.bindAddress = "127.0.0.1";
    http.port = 0;
    HttpFront front(services.service, http, services.accountSettings.passwords, log);
    const int port = front.bind();
    if (port <= 0) {
        fprintf(stderr, "cannot listen: %s\n", front.problem().c_str());
        return 1;
    }
    // As the server starts: the held runs prepared before it serves, under
    // the rates its uploads are judged by here.
    const double p0 = processMs();
    const HeldRunsPreparer::Outcome prepared = HeldRunsPreparer::prepare(
        store.runs(), {{st.held->level.hash, &LevelRates::everyLevel()}}, PreparedHeldRuns::shared());
    fprintf(out, "held runs prepared before serving: %zu in %.0f ms of the process's processor time (%.1f MB)%s\n",
            prepared.runs, processMs() - p0, static_cast<double>(prepared.bytes) / (1 << 20),
            prepared.storeFailed ? ", the store failed" : "");
    std::thread serving([&] { front.run(); });
    while (!front.running()) std::this_thread::yield();

    const uint32_t client = (127u << 24) | (2u << 16) | 1u;  // 127.2.0.1: another host
    int made = 0, failed = 0;
    fprintf(out, "through the front (judged in turns of %lld ms, %d verification threads), ms of the process's processor "
           "time from an upload's request to its verdict:\n",
           static_cast<long long>(st.judgingTurnMs), defaultVerifyThreads());
    for (const Kind& kind : st.kinds) {
        std::vector<double> cpu, wall;
        std::vector<long> faults;  // pages first touched (minor faults): fresh memory
        const int copiesBefore = copies;
        const std::string name = "Front" + std::to_string(made++);
        std::string reply;
        LoginReply login;
        if (!benchserver::exchange(client, static_cast<uint16_t>(port), "/CreateProfile", "POST",
                                   buildLoginRequest(besidecopiers::guidOf(name), besidecopiers::guidOf("pw " + name)),
                                   reply) ||
            !parseLoginReply(reply, login) || login.code != 0) {
            fprintf(stderr, "no account made\n");
            ++failed;
            break;
        }
        int seed = 17;
        for (const std::vector<uint8_t>& changes : kind.uploads) {
            {
                std::lock_guard<std::mutex> g(nextLock);
                nextChanges = changes;
            }
            const std::string body = buildSubmitRequest(login.token, {besidecopiers::fileOf(win, name, seed++)});
            const long f0 = minorFaults();
            const double p0 = processMs();
            const auto w0 = std::chrono::steady_clock::now();
            const bool ok = benchserver::exchange(client, static_cast<uint16_t>(port), "/SubmitReplays", "POST", body, reply);
            cpu.push_back(processMs() - p0);
            faults.push_back(minorFaults() - f0);
            wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count());
            int32_t result = -1;
            if (!ok || !parseSubmitReply(reply, result) || result != 0) ++failed;
        }
        fprintf(out, "  %-38s %3zu uploads: processor median %6.1f ms, largest %6.1f (the first %6.1f); wall median %6.1f "
               "ms; %d refused as copies\n",
               kind.what.c_str(), cpu.size(), benchserver::percentile(cpu, 0.5),
               cpu.empty() ? 0.0 : *std::max_element(cpu.begin(), cpu.end()), cpu.empty() ? 0.0 : cpu.front(),
               benchserver::percentile(wall, 0.5), copies - copiesBefore);
        if (st.each) {
            fprintf(out, "    each:");
            for (size_t i = 0; i < cpu.size(); ++i) fprintf(out, " %.1f (%ld)", cpu[i], faults[i]);
            fprintf(out, "\n");
        }
        fflush(out);
    }
    front.stop();
    serving.join();
    // What the judges kept of the held runs across the uploads, and its memory.
    const PreparedHeldRuns& kept = PreparedHeldRuns::shared();
    fprintf(out, "held runs kept prepared across uploads: %zu, %.1f MB (%.0f bytes a run)\n", kept.count(),
            static_cast<double>(kept.bytes()) / (1 << 20),
            kept.count() ? static_cast<double>(kept.bytes()) / static_cast<double>(kept.count()) : 0.0);
    if (failed) fprintf(stderr, "%d requests failed\n", failed);
    return failed ? 1 : 0;
}

}  // namespace throughfront
