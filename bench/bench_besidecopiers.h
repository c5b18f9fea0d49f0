#pragma once
// copycost_bench --beside-copiers N: the server's upload path in this process
// (the score service on the verification pool's threads, as the front
// dispatches it, on a copy of the store holding the level's runs) while N
// hosts, each upload from an address never used before (127.64.x.y, standing
// for a host each), upload the costliest copies there are against those runs,
// and an honest player on 127.0.0.1 uploads a short level's shipped run one
// upload after another. Each copier's file is the held level's shipped run
// under its own name, verified for real; the verdict then carries the key
// changes of a player of the plan with Fire flipped every other tick (what
// the copy rule is shown: the most work a judgement holds), and a path of its
// own. Prints the honest uploads' waits (median, 99th percentile) and the
// copiers' uploads answered a second. Bounded by --seconds. --judging-turn-ms
// sets the time a judgement takes in a turn (a large one: each judgement in
// one turn, as before); --verify-turn-ticks the ticks a verification plays in
// a turn (a large one: each verification in one turn). --synced N: the player has just synced N runs of the
// held level (verified and judged as the copiers' are) from his address, alone,
// before the copiers come: what he used of the threads a moment ago.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

#include "accountservice.h"
#include "serversettings.h"
#include "bench_reaction.h"
#include "bench_server.h"
#include "bench_shipped.h"
#include "levelcatalog.h"
#include "playerstate.h"
#include "replayrecorder.h"
#include "replayverification.h"
#include "replayverifier.h"
#include "requestdispatcher.h"
#include "scoreservice.h"
#include "serverreply.h"
#include "sqlitescorestore.h"

namespace besidecopiers {

using Clock = std::chrono::steady_clock;

struct Stage {
    std::string storeFile;   // a copy of the store holding the level's runs
    std::string levelsDir;   // the shipped levels saved (loadShippedLevels)
    const levelrun::Source* held = nullptr;    // the level the copiers upload on
    const levelrun::Source* honest = nullptr;  // the honest player's level
    std::string heldRun, honestRun;            // their shipped runs
    KeyChanges plan;
    int planTicks = 0;
    int copiers = 12;
    int seconds = 30;
    int64_t judgingTurnMs = ServiceSettings().judgingTurnMilliseconds;
    int synced = 0;  // runs of the held level the player syncs before the copiers come
    int64_t verifyTurnTicks = VerifyPool::TURN_TICKS;  // a turn of a verification
};

// The online GUID of `name`, as the game makes it.
inline MD5Hash guidOf(const std::string& name) {
    MD5Hash g;
    for (size_t i = 0; i < name.size() && i < 15; ++i) g.digest[i] = static_cast<unsigned char>(name[i]);
    g.digest[15] = 1;
    return g;
}

// The processor time of the calling thread, in ms.
inline double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The verifier's time within the step running on this thread.
inline double& verifyingInStep() {
    thread_local double ms = 0;
    return ms;
}

// Where the honest player's waits come from: each of his steps' wait for a
// thread and its own time, and the copiers' steps (a turn each), those that
// verified a replay apart, with the verifier's own share of them.
class StepTimes {
public:
    void waited(bool honest, double ms) {
        std::lock_guard<std::mutex> g(lock);
        (honest ? honestWaits : copierWaits).push_back(ms);
        if (honest) afterStep.emplace_back(ms, honestSteps.empty() ? 0.0 : honestSteps.back());
    }
    void honestCpu(double ms) {
        std::lock_guard<std::mutex> g(lock);
        honestCpuMs.push_back(ms);
    }
    void ran(bool honest, double ms, double verifyingMs) {
        std::lock_guard<std::mutex> g(lock);
        if (honest) return honestSteps.push_back(ms);
        (verifyingMs > 0 ? copierVerifySteps : copierOtherSteps).push_back(ms);
        if (verifyingMs > 0) verifications.push_back(verifyingMs);
    }
    void print() {
        std::lock_guard<std::mutex> g(lock);
        const auto line = [](const char* what, const std::vector<double>& v) {
            printf("  %-40s %6zu  p50 %7.1f ms  p99 %7.1f ms  largest %7.1f ms\n", what, v.size(),
                   benchserver::percentile(v, 0.5), benchserver::percentile(v, 0.99),
                   v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()));
        };
        printf("where the waits come from (steps, each a turn of its address):\n");
        line("honest: waited for a thread", honestWaits);
        line("honest: ran", honestSteps);
        line("honest: of which his thread's processor time", honestCpuMs);
        line("copiers: waited for a thread", copierWaits);
        line("copiers: ran, a verification in it", copierVerifySteps);
        line("copiers: of which the verifier", verifications);
        line("copiers: ran, judging or recording", copierOtherSteps);
        // What a player's own step before used of the threads is owed
        // back before his next: his longest waits, and his step before each.
        std::sort(afterStep.rbegin(), afterStep.rend());
        printf("  honest's longest waits, after his step of:");
        for (size_t i = 0; i < afterStep.size() && i < 5; ++i)
            printf(" %.0f ms after %.0f ms;", afterStep[i].first, afterStep[i].second);
        printf("\n");
    }

private:
    std::mutex lock;
    std::vector<double> honestWaits, honestSteps, copierWaits, copierVerifySteps, copierOtherSteps, verifications;
    std::vector<double> honestCpuMs;
    std::vector<std::pair<double, double>> afterStep;  // his waits, and his step before
};

// A copier's verification, played for real in turns, whose verdict then
// carries the costliest key changes there are; each turn's time counted as
// the verifier's.
class CostlyVerdict : public VerificationTurns {
public:
    CostlyVerdict(std::unique_ptr<ReplayVerification> v, const std::function<void(VerifyResult&)>& c)
        : verification(std::move(v)), costly(c) {}
    bool play(int64_t ticks) override {
        const Clock::time_point began = Clock::now();
        const bool done = verification->play(ticks);
        verifyingInStep() += std::chrono::duration<double, std::milli>(Clock::now() - began).count();
        if (done) {
            verdict = verification->result();
            costly(verdict);
        }
        return done;
    }
    const VerifyResult& result() const override { return verdict; }

private:
    std::unique_ptr<ReplayVerification> verification;
    const std::function<void(VerifyResult&)> costly;
    VerifyResult verdict;
};

// One request through the dispatcher as the front dispatches it, waited for.
class Requests {
public:
    Requests(ScoreService& s, RequestDispatcher& d, StepTimes* t = nullptr) : service(s), dispatcher(d), times(t) {}
    ServiceReply call(Operation op, const std::string& address, const std::string& body) {
        struct Wait {
            std::mutex lock;
            std::condition_variable done;
            bool answered = false;
            ServiceReply reply;
        };
        auto wait = std::make_shared<Wait>();
        auto kept = std::make_shared<std::string>(body);
        auto queuedAt = std::make_shared<Clock::time_point>(Clock::now());
        const bool honest = address == "127.0.0.1";
        StepTimes* t = op == Operation::SubmitReplays ? times : nullptr;
        dispatcher.dispatch(op, address,
                            [steps = service.start(op, *kept, RequestContext(address)), kept, queuedAt, honest,
                             t](ServiceReply& r) {
                                const Clock::time_point began = Clock::now();
                                const double cpuBegan = threadCpuMs();
                                verifyingInStep() = 0;
                                const bool done = steps(r);
                                const Clock::time_point ended = Clock::now();
                                if (t && honest) t->honestCpu(threadCpuMs() - cpuBegan);
                                if (t) {
                                    t->waited(honest, std::chrono::duration<double, std::milli>(began - *queuedAt).count());
                                    t->ran(honest, std::chrono::duration<double, std::milli>(ended - began).count(),
                                           verifyingInStep());
                                }
                                *queuedAt = ended;  // the next step is queued as this one returns
                                return done;
                            },
                            [wait](ServiceReply r) {
                                std::lock_guard<std::mutex> g(wait->lock);
                                wait->reply = std::move(r);
                                wait->answered = true;
                                wait->done.notify_all();
                            });
        std::unique_lock<std::mutex> g(wait->lock);
        wait->done.wait(g, [&] { return wait->answered; });
        return wait->reply;
    }
    // The account's token; false when it was not made.
    bool account(const std::string& name, const std::string& address, MD5Hash& token) {
        const ServiceReply r =
            call(Operation::CreateProfile, address, buildLoginRequest(guidOf(name), guidOf("pw " + name)));
        LoginReply login;
        if (!parseLoginReply(r.body, login) || login.code != 0) return false;
        token = login.token;
        return true;
    }
    ServiceReply upload(const MD5Hash& token, const std::string& file, const std::string& address) {
        return sync(token, {file}, address);
    }
    ServiceReply sync(const MD5Hash& token, const std::vector<std::string>& files, const std::string& address) {
        return call(Operation::SubmitReplays, address, buildSubmitRequest(token, files));
    }

private:
    ScoreService& service;
    RequestDispatcher& dispatcher;
    StepTimes* times;
};

inline std::string fileOf(const RecordedAttempt& a, const std::string& name, int seed) {
    Replay mine = a.replay;
    mine.playerName = name;
    mine.playerGUID = guidOf(name);
    const std::vector<char> f = mine.buildFile(seed);
    return std::string(f.begin(), f.end());
}

// The shipped levels saved in `levelsDir` and the store at `storeFile`;
// false, having said why, when either cannot be opened.
inline bool openStage(const std::string& levelsDir, const std::string& storeFile, LevelCatalog& catalog,
                      SqliteScoreStore& store) {
    if (catalog.load("", levelsDir) != 0) {
        fprintf(stderr, "%s\n", catalog.problem().c_str());
        return false;
    }
    std::string error;
    if (store.open(storeFile, error) != 0) {
        fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    return true;
}

// The score service over an opened store as a bench drives it: cheap password
// hashing, accounts from one address without bound, a clock far from any
// window, the judgement's turns as the stage asks.
struct Services {
    int64_t seconds = 2000000000;
    AccountSettings accountSettings;
    AccountService accounts;
    VerifyPool pool;
    ScoreService service;
    Services(ScoreStore& store, const VerifyPool::Verifier& verifier, int64_t judgingTurnMs,
             std::function<void(const std::string&)> log)
        : accountSettings(benchAccountSettings()),
          accounts(store.accounts(), store.throttles(), accountSettings, [this] { return seconds; }),
          pool(defaultVerifyThreads(), verifier),
          service(store.accounts(), store.runs(), store.throttles(), accounts, pool, LevelTiers(),
                  judgedInTurnsOf(judgingTurnMs), [this] { return seconds; }, std::move(log)) {}
    // Verifications in turns of `ticksATurn`, as the server takes them.
    Services(ScoreStore& store, const VerifyPool::Begin& begin, int64_t ticksATurn, int64_t judgingTurnMs,
             std::function<void(const std::string&)> log)
        : accountSettings(benchAccountSettings()),
          accounts(store.accounts(), store.throttles(), accountSettings, [this] { return seconds; }),
          pool(defaultVerifyThreads(), begin, ticksATurn),
          service(store.accounts(), store.runs(), store.throttles(), accounts, pool, LevelTiers(),
                  judgedInTurnsOf(judgingTurnMs), [this] { return seconds; }, std::move(log)) {}

private:
    static AccountSettings benchAccountSettings() {
        AccountSettings a;
        a.passwords = PasswordSettings::fastForTests();
        a.accountsPerAddressPerHour = 1000000;
        return a;
    }
    static ServiceSettings judgedInTurnsOf(int64_t judgingTurnMs) {
        ServiceSettings settings;
        settings.judgingTurnMilliseconds = judgingTurnMs;
        return settings;
    }
};

inline int run(const Stage& st) {
    LevelCatalog catalog;
    SqliteScoreStore store;
    if (!openStage(st.levelsDir, st.storeFile, catalog, store)) return 1;
    const RecordedAttempt heldWin =
        recordAttempt(st.held->level, levelrun::runKeys(st.heldRun), "x", MD5Hash(), 1);
    const RecordedAttempt honestWin =
        recordAttempt(st.honest->level, levelrun::runKeys(st.honestRun), "x", MD5Hash(), 1);
    if (!heldWin.won || !honestWin.won) {
        fprintf(stderr, "a shipped run no longer wins\n");
        return 1;
    }
    // Each copier's changes: a player of the plan, Fire flipped every other tick.
    std::mutex costlyLock;
    std::mt19937 rng(4242);
    auto costlyChanges = [&] {
        std::lock_guard<std::mutex> g(costlyLock);
        std::vector<uint8_t> keys = reactingTo(st.plan, st.planTicks, rng);
        for (size_t t = 0; t < keys.size(); t += 2) keys[t] ^= PlayerState::KEY_BIT_FIRE;
        return KeyChanges::ofKeys(keys).encode();
    };
    std::atomic<int> pathCount{0};
    const auto costly = [&](VerifyResult& r) {
        if (r.outcome == VerifyOutcome::Verified && r.levelHash == st.held->level.hash) {
            r.keyChanges = costlyChanges();
            const std::string path = "copier path " + std::to_string(pathCount++);
            r.pathDigest.setPlainText(path.data(), static_cast<int>(path.size()));
            r.copyRates = &LevelRates::everyLevel();
        }
    };
    const VerifyPool::Begin begin = [&](const std::vector<uint8_t>& bytes) {
        return std::unique_ptr<VerificationTurns>(
            new CostlyVerdict(std::unique_ptr<ReplayVerification>(new ReplayVerification(bytes, catalog)), costly));
    };
    Services services(store, begin, st.verifyTurnTicks, st.judgingTurnMs, [](const std::string&) {});
    RequestDispatcher dispatcher(2, services.accountSettings.passwords, services.pool);
    StepTimes times;
    Requests requests(services.service, dispatcher);
    Requests timed(services.service, dispatcher, &times);

    MD5Hash honestToken;
    std::vector<MD5Hash> copierTokens(static_cast<size_t>(st.copiers));
    bool made = requests.account("Honest", "127.0.0.1", honestToken);
    for (int i = 0; i < st.copiers; ++i)
        made = made && requests.account("Copier" + std::to_string(i), "127.1.0." + std::to_string(1 + i),
                                        copierTokens[static_cast<size_t>(i)]);
    if (!made) {
        fprintf(stderr, "accounts not made\n");
        return 1;
    }
    // His sync a moment ago, alone.
    double syncMs = 0;
    std::string syncResult;
    if (st.synced > 0) {
        std::vector<std::string> files;
        for (int k = 0; k < st.synced; ++k) files.push_back(fileOf(heldWin, "Honest", 500 + k));
        const auto s0 = Clock::now();
        syncResult = requests.sync(honestToken, files, "127.0.0.1").result;
        syncMs = std::chrono::duration<double, std::milli>(Clock::now() - s0).count();
    }
    std::atomic<uint32_t> fresh{1};
    std::atomic<bool> going{true};
    std::atomic<int> copies{0}, copiesRefused{0};
    const auto t0 = Clock::now();
    const auto end = t0 + std::chrono::seconds(st.seconds);
    std::vector<std::thread> copiers;
    for (int i = 0; i < st.copiers; ++i)
        copiers.emplace_back([&, i] {
            const std::string name = "Copier" + std::to_string(i);
            for (int n = 0; going && Clock::now() < end; ++n) {
                const uint32_t a = fresh++;
                const std::string address = "127.64." + std::to_string((a >> 8) & 0xff) + "." + std::to_string(a & 0xff);
                const ServiceReply r =
                    timed.upload(copierTokens[static_cast<size_t>(i)], fileOf(heldWin, name, 1000 + 1000 * n + i), address);
                ++copies;
                if (r.result.find("1 refused") != std::string::npos) ++copiesRefused;
            }
        });
    // The honest player comes once the copiers are under way.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::vector<double> waits;
    int honestRefused = 0;
    for (int n = 0; Clock::now() < end; ++n) {
        const auto u0 = Clock::now();
        const ServiceReply r = timed.upload(honestToken, fileOf(honestWin, "Honest", 7 + n), "127.0.0.1");
        waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - u0).count());
        if (r.result != "1 replays: 1 verified, 0 refused") ++honestRefused;
    }
    going = false;
    for (std::thread& t : copiers) t.join();
    const double took = std::chrono::duration<double>(Clock::now() - t0).count();
    printf("verified in turns of %lld ticks, judged in turns of %lld ms: ", static_cast<long long>(st.verifyTurnTicks),
           static_cast<long long>(st.judgingTurnMs));
    if (st.synced > 0) printf("the player synced %d runs just before (%.0f ms, %s); ", st.synced, syncMs, syncResult.c_str());
    printf("beside %d copiers of %s (each upload from an address used once, %d verification threads): the honest "
           "player's %zu uploads on %s waited p50 %.0f ms, p99 %.0f ms (largest %.0f), %d not verified; the copiers' "
           "%d uploads, %.2f a second (%d refused as copies)\n",
           st.copiers, st.held->id().c_str(), defaultVerifyThreads(), waits.size(), st.honest->id().c_str(),
           benchserver::percentile(waits, 0.5), benchserver::percentile(waits, 0.99),
           waits.empty() ? 0.0 : *std::max_element(waits.begin(), waits.end()), honestRefused, copies.load(),
           copies / took, copiesRefused.load());
    times.print();
    return 0;
}

}  // namespace besidecopiers
