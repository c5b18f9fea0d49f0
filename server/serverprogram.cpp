#include "serverprogram.h"

#include <malloc.h>
#include <signal.h>
#include <sodium.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "accountservice.h"
#include "backgroundfill.h"
#include "connectioncapacity.h"
#include "fingerprintbackfill.h"
#include "heldrunspreparer.h"
#include "httpfront.h"
#include "levelcatalog.h"
#include "preparedheldruns.h"
#include "replayverification.h"
#include "replayverifier.h"
#include "scoreservice.h"
#include "serverlog.h"
#include "serversettings.h"
#include "storeopener.h"
#include "verifypool.h"

namespace {

// Creates the folder and its missing parents (mode 0700: the database holds
// the accounts).
bool makeFolders(const std::string& path) {
    if (path.empty()) return false;
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t unixNow() { return static_cast<int64_t>(std::time(nullptr)); }

// What the copy rule's bound works out of each held run alone, worked out
// before serving (HeldRunsPreparer): left to the uploads, the first few
// dozen of a level of many held runs after each start paid for it.
void prepareHeldRuns(ScoreStore& store, const LevelCatalog& catalog) {
    std::vector<HeldRunsPreparer::Level> levels;
    for (const MD5Hash& level : catalog.levelHashes()) levels.push_back({level, &catalog.copyRates(level)});
    const auto t0 = std::chrono::steady_clock::now();
    const HeldRunsPreparer::Outcome o = HeldRunsPreparer::prepare(store.runs(), levels, PreparedHeldRuns::shared());
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    char mb[32];
    std::snprintf(mb, sizeof mb, "%.1f", static_cast<double>(o.bytes) / (1 << 20));
    std::string line = "held runs prepared for the copy rule: " + std::to_string(o.runs) + " of " +
                       std::to_string(o.levels) + " levels (" + mb + " MB) in " + std::to_string(ms) + " ms";
    if (o.full) line += "; the rest as uploads come: the bound of what is kept reached";
    if (o.storeFailed) line += "; the rest as uploads come: the store failed";
    serverLog(line);
}

void logBackfill(const FingerprintBackfill::Outcome& o) {
    if (o.filled == 0 && o.failed == 0 && o.judged == 0 && o.dropped == 0 && o.retried == 0 && o.refused == 0 &&
        !o.unverifiable && !o.waited && !o.storeFailures && !o.stopped)
        return;
    serverLogFill("fingerprints filled in for " + std::to_string(o.filled) + " stored runs (" +
              std::to_string(o.unplayable) + " no longer verify), " + std::to_string(o.failed) +
              " passed over until the next pass; " + std::to_string(o.judged) + " held uploads judged, " +
              std::to_string(o.dropped) + " forgotten, " + std::to_string(o.retried) +
              " checked again after a pause, " + std::to_string(o.unverifiable) + " refused as not verifiable; " +
              std::to_string(o.refused) + " copies refused (stored runs and held uploads); " +
              std::to_string(o.waited) + " left for an earlier run of their level; " +
              std::to_string(o.storeFailures) + " store failures" + (o.stopped ? "; stopped" : ""));
}

// The store failures in a row after which the fill command gives up: with
// the pauses between them (1 s, doubled up to a minute) the store has failed
// every call for about four minutes.
constexpr int FILL_COMMAND_GIVES_UP_AFTER = 10;

// Fills in the fingerprints of the runs stored before they were kept, then
// exits. It pauses on a passing error and goes on, as the server's own fill
// does (the same BackgroundFill, on a verification thread of its own), and
// gives up only on a lasting failure. SIGTERM or SIGINT stops it within a
// fraction of a second (the run being played is abandoned); each run filled
// in is stored as it is done, so what was filled in before the stop is kept
// and the next pass goes on from there.
int fillFingerprintsAndExit(ScoreStore& store, const LevelCatalog& catalog, const sigset_t& stopSignals) {
    std::atomic<bool> stop{false}, ended{false};
    VerifyPool pool(1, [&catalog, &stop](const std::vector<uint8_t>& b) {
        VerifyOptions options;
        options.abandon = &stop;
        return verifyReplay(b, catalog, options);
    });
    FingerprintBackfill backfill(
        store.runs(), store.throttles(), [&pool](const std::vector<uint8_t>& b) { return pool.verify(b); },
        unixNow, serverLog);
    FillPauses pauses;
    pauses.giveUpAfter = FILL_COMMAND_GIVES_UP_AFTER;
    BackgroundFill filling(pool, backfill, nullptr, pauses);
    std::thread signals([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        // Woken below because the fill ended by itself: no signal to report.
        if (ended) return;
        stop = true;
        serverLog(std::string("stopping on ") + (sig == SIGTERM ? "SIGTERM" : "SIGINT") +
                  ": the fingerprints filled in so far are kept");
        filling.stop();
    });
    serverLog("filling in the fingerprints of the runs stored before they were kept (SIGTERM or SIGINT stops, "
              "keeping what is filled in)");
    filling.start();
    const FingerprintBackfill::Outcome o = filling.wait();
    ended = true;
    // Wakes the signal thread when no signal came.
    pthread_kill(signals.native_handle(), SIGTERM);
    signals.join();
    logBackfill(o);
    if (o.gaveUp)
        serverLog("fingerprints of stored runs: not all filled in: the store failed every call " +
                  std::to_string(FILL_COMMAND_GIVES_UP_AFTER) +
                  " times in a row, pausing between them (about four minutes); run the command again once the "
                  "database works");
    // Runs the verifier could not play are passed over for the pass: the
    // next (the command again, or the server's start) tries them once more.
    const bool all = !o.failed && !o.stopped;
    serverLog(std::string("fingerprints of stored runs: ") + (all ? "all filled in" : "not all filled in") +
              (o.failed ? " (" + std::to_string(o.failed) + " runs could not be played: run the command again)" : ""));
    return all ? 0 : 1;
}

// Prints the copies refused from second `since` on, one line each, the first
// refused first: what the log counts by kind, named one by one for the
// operator. Read a page at a time, so a long list holds little memory.
int listRefusedCopies(RunStore& runs, int64_t since) {
    const int PAGE = 1000;
    std::vector<RefusedCopy> page;
    MD5Hash after;
    for (bool first = true;; first = false) {
        if (runs.refusedCopies(since, first ? nullptr : &after, PAGE, page) != StoreStatus::Ok) {
            std::fprintf(stderr, "vaultwing-server: the store failed while listing the refused copies\n");
            return 1;
        }
        for (const RefusedCopy& c : page)
            std::printf("%lld replay %s of %s: a copy of replay %s of %s\n", static_cast<long long>(c.at),
                        c.replayHash.getString().c_str(), c.nameKey.c_str(), c.source.replayHash.getString().c_str(),
                        c.source.nameKey.c_str());
        if (page.size() < static_cast<size_t>(PAGE)) return std::fflush(stdout) == 0 ? 0 : 1;
        since = page.back().at;
        after = page.back().replayHash;
    }
}

}  // namespace

int runServer(const std::vector<std::string>& args) {
    // Before any thread exists, so that every thread inherits it: only the
    // signal thread below takes these two.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Bodies and replies of megabytes come and go by the thousand: each is
    // given its own mapping, returned to the system when freed. (Left to
    // itself, the allocator raises this threshold to the largest block freed
    // so far and keeps such blocks in its heaps after a burst.)
    mallopt(M_MMAP_THRESHOLD, 1 << 20);

    if (sodium_init() < 0) {
        std::fprintf(stderr, "vaultwing-server: libsodium cannot start\n");
        return 1;
    }
    ServerSettings settings;
    std::string message;
    int rc = loadServerSettings(args, settings, message);
    if (rc == 1) {
        std::printf("%s", message.c_str());
        return 0;
    }
    if (rc != 0) {
        std::fprintf(stderr, "vaultwing-server: %s\n", message.c_str());
        return 2;
    }
    // From here on the output is the log's alone (the game's loaders print
    // lines of their own); a listing's is its own.
    const bool listing = settings.refusedCopiesSince >= 0;
    if (!listing && !serverLogOwnStandardOutput(message))
        std::fprintf(stderr, "vaultwing-server: the game's own lines stay in the output: %s\n", message.c_str());
    DatabaseLocation db;
    if (!parseDatabaseUrl(settings.databaseUrl, db, message)) {
        std::fprintf(stderr, "vaultwing-server: %s\n", message.c_str());
        return 2;
    }
    if (!makeFolders(settings.dataFolder)) {
        std::fprintf(stderr, "vaultwing-server: cannot create the data folder %s\n", settings.dataFolder.c_str());
        return 1;
    }
    // Every thread that may use the store at once: requests, logins and
    // verifications.
    OpenedStore opened;
    if (!openScoreStore(db, settings.http.threads + settings.accounts.passwords.atOnce + settings.verifyThreads,
                        opened, message)) {
        std::fprintf(stderr, "vaultwing-server: %s\n", message.c_str());
        return 1;
    }
    ScoreStore& store = *opened.store;
    if (listing) return listRefusedCopies(store.runs(), settings.refusedCopiesSince);
    if (store.runs().boundKeptRows(settings.keptRows) != StoreStatus::Ok) {
        std::fprintf(stderr, "vaultwing-server: the database refused the bound of its rows kept for a while\n");
        return 1;
    }
    // The operator's levels folder is made where it is expected, so that it
    // is there to put levels in.
    if (settings.levelsFolderIsDefault && !makeFolders(settings.levelsFolder)) {
        std::fprintf(stderr, "vaultwing-server: cannot create the levels folder %s\n", settings.levelsFolder.c_str());
        return 1;
    }
    LevelCatalog catalog;
    if (catalog.load(settings.levelsPackage, settings.levelsFolder) != 0) {
        std::fprintf(stderr, "vaultwing-server: cannot load the levels (%s, %s): %s\n",
                     settings.levelsPackage.c_str(), settings.levelsFolder.c_str(), catalog.problem().c_str());
        return 1;
    }
    LevelTiers tiers;
    for (int t = 0; t < UNLOCK_TIERS; ++t) tiers.tiers[t] = catalog.levelsOfTier(t);
    if (settings.backfillFingerprintsOnly) return fillFingerprintsAndExit(store, catalog, stopSignals);
    if (settings.fastPasswordHashing) serverLog("WARNING: fast password hashing (for tests only)");
    serverLog("database " + opened.description + " (schema " + std::to_string(opened.schemaVersion) + "), " +
              std::to_string(catalog.size()) + " levels");
    prepareHeldRuns(store, catalog);

    int listened = -1;
    bool askedToStop = true;
    // Set on a stop: replays being verified then are abandoned within a
    // fraction of a second (a 30-minute run takes seconds to play through).
    std::atomic<bool> abandonVerifying{false};
    {
        VerifyPool pool(settings.verifyThreads, [&catalog, &abandonVerifying](const std::vector<uint8_t>& bytes) {
            VerifyOptions options;
            options.abandon = &abandonVerifying;
            return std::unique_ptr<VerificationTurns>(new ReplayVerification(bytes, catalog, options));
        }, VerifyPool::TURN_TICKS);
        AccountService accounts(store.accounts(), store.throttles(), settings.accounts, unixNow);
        if (!accounts.ready()) {
            std::fprintf(stderr, "vaultwing-server: cannot hash a password with the [Passwords] settings "
                                 "(memory %zu KiB, passes %llu): lower them\n",
                         settings.accounts.passwords.memLimit >> 10, settings.accounts.passwords.opsLimit);
            return 1;
        }
        ScoreService service(store.accounts(), store.runs(), store.throttles(), accounts, pool, tiers,
                             settings.service, unixNow, serverLog);
        // Every connection takes a descriptor: the front sizes its bound on
        // connections from the most the system lets this process have.
        raiseDescriptorLimit();
        HttpFront front(service, settings.http, settings.accounts.passwords, serverLog);
        listened = front.bind();
        if (listened < 0) {
            std::fprintf(stderr, "vaultwing-server: cannot listen on %s port %d: %s\n",
                         settings.http.bindAddress.c_str(), settings.http.port, front.problem().c_str());
            return 1;
        }
        serverLog("listening on " + settings.http.bindAddress + " port " + std::to_string(listened));
        // Runs stored before fingerprints were kept get theirs while the
        // server serves: one at a time, taking turns on the verification
        // threads with the addresses uploading.
        // Its lines are bounded apart: on a failing store it would say so at
        // every pause, as long as the store fails.
        FingerprintBackfill backfill(
            store.runs(), store.throttles(),
            [&pool](const std::vector<uint8_t>& b) { return pool.verify(b); }, unixNow, serverLogFill);
        BackgroundFill filling(pool, backfill, logBackfill);
        filling.start();

        std::mutex lock;
        std::condition_variable ended;
        bool served = false;
        std::thread signals([&] {
            int sig = 0;
            sigwait(&stopSignals, &sig);
            std::unique_lock<std::mutex> guard(lock);
            // Woken below because serving ended by itself: no signal to report.
            if (served) return;
            // Before the line that says so: what waits at the stop is
            // answered busy, what comes after it is served.
            abandonVerifying = true;
            front.stop();
            serverLog(std::string("stopping on ") + (sig == SIGTERM ? "SIGTERM" : "SIGINT") +
                      ": finishing the requests in flight, abandoning verifications");
            // run() may not have started serving yet; ask until it has ended.
            while (!served) {
                front.stop();
                ended.wait_for(guard, std::chrono::milliseconds(100));
            }
        });
        askedToStop = front.run();
        {
            std::lock_guard<std::mutex> guard(lock);
            served = true;
        }
        ended.notify_all();
        // Wakes the signal thread when no signal came.
        pthread_kill(signals.native_handle(), SIGTERM);
        signals.join();
        filling.stop();
        if (!askedToStop)
            serverLog("stopped without being asked to (" + front.problem() + "): exiting with 1 so that a supervisor "
                      "restarts the server");
    }
    if (!askedToStop) return 1;
    serverLog("stopped");
    return 0;
}
