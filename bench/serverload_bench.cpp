// LIBS: vw_verify vw_levelrun vw_online vw_records vw_core
// Load on running score servers, made the way the game makes it: each client
// is a player who registers, then syncs scores again and again (GetScores for
// every level, GetNeededReplays offering its newest win, SubmitReplays when the
// server wants it, UpdateUnlockedLevels), downloads the best replays of that
// level as the browser does, and logs in again every 20th round (a login the
// server turns away as busy is tried again half a second later, as a player
// would; those are counted apart). The bodies come
// from the client's own request builders and go out through its own transport
// (header, send and receive), over a fresh connection per request.
//
// Each player's wins are real: the winning runs of tests/levels played through
// the game's ticks on the levels compiled as the data package compiles them,
// so the server verifies them like any upload. A player who has uploaded a win
// on every level is replaced by a new one, so uploads go on for the whole run.
//
// Loopback only (127.0.0.1), and bounded: each stage ends after --seconds or
// --requests, whichever comes first, and no request outlives the stage by more
// than 30 s.
//
//   serverload_bench --port 8480[,8481] [--clients 1,8,32] [--seconds 15]
//                    [--requests 20000] [--login-every N] [--label NAME] [--csv FILE]
//                    [--source 127.0.1.1]
// --login-every N: a login after every N requests of a client, rather than
// every 20th round. --source: every client from that one loopback address
// (players behind one address: a school, a café), rather than one each.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_server.h"
#include "playerprofile.h"
#include "syncscoresstatus.h"

namespace {

using benchserver::exchange;
using benchserver::percentile;
using benchserver::Win;

using Clock = std::chrono::steady_clock;

struct Options {
    std::vector<uint16_t> ports;
    std::vector<int> clients{1, 8, 32};
    int seconds = 15;
    long requests = 20000;
    // A login after every this many requests of a client (0: every 20th round).
    int loginEvery = 0;
    // Every client's address (host order); 0: one address per client.
    uint32_t source = 0;
    std::string label = "server";
    std::string csv;
    std::string levels = std::string(VW_SOURCE_DIR) + "/levels";
    std::string runs = std::string(VW_SOURCE_DIR) + "/tests/levels/winning_runs.txt";
};

const char* const OPS[] = {"CreateProfile", "RetrieveProfile",  "GetScores", "GetNeededReplays",
                           "SubmitReplays", "UpdateUnlockedLevels", "GetReplays", "(whole sync)"};
enum Op { CREATE, RETRIEVE, SCORES, NEEDED, SUBMIT, UNLOCKED, REPLAYS, SYNC, NUM_OPS };

struct Tally {
    std::vector<double> ms[NUM_OPS];
    long errors[NUM_OPS] = {};
    // Logins the server turned away as busy (code 4): the player tries again.
    long busy[NUM_OPS] = {};
};

struct Account {
    PlayerProfile profile;
    MD5Hash password;
    MD5Hash token;
};

class Client {
public:
    Client(const Options& o, const std::vector<Win>& wins, const std::string& prefix, int index, Tally& t)
        : o_(o), wins_(wins), prefix_(prefix), index_(index), t_(t) {
        for (const Win& w : wins_) levels_.push_back(w.level);
    }

    // Rounds until `end` or until the shared request budget runs out.
    void run(Clock::time_point end, std::atomic<long>& budget) {
        for (int round = 0; Clock::now() < end && budget.load() > 0; ++round) {
            const size_t k = static_cast<size_t>(round) % wins_.size();
            if (k == 0 && !join(end, budget)) return;
            // A player logs in again now and then (a new session, another machine).
            if (o_.loginEvery > 0 ? sinceLogin_ >= o_.loginEvery - 1 : round % 20 == 19) login(RETRIEVE, end, budget);
            sync(wins_[(k + static_cast<size_t>(index_)) % wins_.size()], budget);
            download(budget);
        }
    }

private:
    uint16_t port() const { return o_.ports[static_cast<size_t>(index_) % o_.ports.size()]; }

    bool timed(Op op, const char* path, const char* method, const std::string& body, std::string& reply,
               std::atomic<long>& budget) {
        --budget;
        ++sinceLogin_;
        auto t0 = Clock::now();
        // 127.0.1.1 and up: one address per client (127.0.0.x stand for attackers).
        const uint32_t source =
            o_.source ? o_.source
                      : (127u << 24) | static_cast<uint32_t>(1 + index_ / 250) << 8 |
                            static_cast<uint32_t>(index_ % 250 + 1);
        bool ok = exchange(source, port(), path, method, body, reply);
        t_.ms[op].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (!ok) ++t_.errors[op];
        return ok;
    }

    // A new player: registers, and starts over with no win uploaded.
    bool join(Clock::time_point end, std::atomic<long>& budget) {
        char name[16];
        // The client's whole index (up to 256 clients), so no two share a name.
        std::snprintf(name, sizeof name, "%s%03d%06d", prefix_.c_str(), index_ % 1000, generation_++ % 1000000);
        me_.profile.name = name;
        me_.profile.online = 1;
        me_.profile.buildGUID();
        std::string secret = prefix_ + name;
        me_.password.setPlainText(secret.data(), static_cast<int>(secret.size()));
        return login(CREATE, end, budget);
    }

    // A login, tried again as a player would after "Unable to login." while
    // the server is too busy checking passwords (every name and password
    // here is right, so code 4 means busy).
    bool login(Op op, Clock::time_point end, std::atomic<long>& budget) {
        for (;;) {
            std::string reply;
            LoginReply r;
            if (!timed(op, op == CREATE ? "/CreateProfile" : "/RetrieveProfile", "GET",
                       buildLoginRequest(me_.profile.GUID, me_.password), reply, budget))
                return false;
            sinceLogin_ = 0;
            if (parseLoginReply(reply, r) && r.code == 4) {
                ++t_.busy[op];
                if (Clock::now() >= end || budget.load() <= 0) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                continue;
            }
            if (!parseLoginReply(reply, r) || r.code != 0) {
                ++t_.errors[op];
                return false;
            }
            me_.token = r.token;
            return true;
        }
    }

    void sync(const Win& win, std::atomic<long>& budget) {
        auto t0 = Clock::now();
        std::string reply;
        bool ok = timed(SCORES, "/GetScores", "GET", buildGetScoresRequest(levels_), reply, budget);
        std::vector<ServerLevelScores> scores;
        ok = ok && parseScoresReply(reply, scores);
        browse_.clear();
        for (const ServerLevelScores& l : scores)
            if (l.levelHash == win.level)
                for (const ServerScore& s : l.scores) browse_.push_back(s.replayHash);

        MD5Hash mine;
        const std::string file = benchserver::winFileOf(win, me_.profile.name, me_.profile.GUID,
                                                        static_cast<int>(win.replay.replayHash.digest[0]) + index_, mine);
        std::vector<MD5Hash> wanted;
        ok = ok && timed(NEEDED, "/GetNeededReplays", "GET", buildHashListRequest({mine}), reply, budget) &&
             parseNeededReplaysReply(reply, wanted);
        if (ok && !wanted.empty()) {
            int32_t result = 0;
            ok = timed(SUBMIT, "/SubmitReplays", "POST",
                       buildSubmitRequest(me_.token, {file}), reply, budget);
            if (ok && (!parseSubmitReply(reply, result) || result > 0)) {
                ++t_.errors[SUBMIT];
                ok = false;
            }
        }
        int unlocked[NUM_UNLOCK_TIERS];
        for (int i = 0; i < NUM_UNLOCK_TIERS; ++i) unlocked[i] = me_.profile.unlocked[i];
        int32_t server[NUM_UNLOCK_TIERS];
        ok = ok && timed(UNLOCKED, "/UpdateUnlockedLevels", "GET", buildUnlockedLevelsRequest(me_.token, unlocked),
                         reply, budget) &&
             parseUnlockedLevelsReply(reply, server);
        t_.ms[SYNC].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (!ok) ++t_.errors[SYNC];
    }

    // The browser: the best replays of the level just played.
    void download(std::atomic<long>& budget) {
        if (browse_.empty()) return;
        std::string reply;
        std::vector<ReplayEntry> entries;
        if (timed(REPLAYS, "/GetReplays", "POST", buildHashListRequest(browse_), reply, budget) &&
            !parseReplaysReply(reply, browse_.size(), entries))
            ++t_.errors[REPLAYS];
    }

    const Options& o_;
    const std::vector<Win>& wins_;
    std::vector<MD5Hash> levels_;
    std::string prefix_;
    int index_;
    Tally& t_;
    Account me_;
    int generation_ = 0;
    int sinceLogin_ = 0;
    std::vector<MD5Hash> browse_;
};

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
        size_t comma = s.find(',', at);
        out.push_back(s.substr(at, comma - at));
        if (comma == std::string::npos) return out;
        at = comma + 1;
    }
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--port") {
            for (const std::string& p : split(v)) {
                int n = std::atoi(p.c_str());
                if (n < 1 || n > 65535) return false;
                o.ports.push_back(static_cast<uint16_t>(n));
            }
        } else if (k == "--clients") {
            o.clients.clear();
            for (const std::string& c : split(v)) o.clients.push_back(std::clamp(std::atoi(c.c_str()), 1, 256));
        } else if (k == "--seconds") {
            o.seconds = std::clamp(std::atoi(v.c_str()), 1, 600);
        } else if (k == "--requests") {
            o.requests = std::clamp(std::atol(v.c_str()), 1L, 1000000L);
        } else if (k == "--login-every") {
            o.loginEvery = std::clamp(std::atoi(v.c_str()), 0, 1000000);
        } else if (k == "--source") {
            in_addr a{};
            if (inet_pton(AF_INET, v.c_str(), &a) != 1 || (ntohl(a.s_addr) >> 24) != 127) return false;
            o.source = ntohl(a.s_addr);
        } else if (k == "--label") {
            o.label = v;
        } else if (k == "--csv") {
            o.csv = v;
        } else if (k == "--levels") {
            o.levels = v;
        } else if (k == "--runs") {
            o.runs = v;
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && !o.ports.empty();
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: serverload_bench --port P[,P2...] [--clients 1,8,32] [--seconds S] [--requests N]\n"
                     "                        [--login-every N] [--source 127.A.B.C]\n"
                     "                        [--label NAME] [--csv FILE] [--levels DIR] [--runs FILE]\n"
                     "Loads score servers on 127.0.0.1 only.\n");
        return 2;
    }
    FILE* out = benchserver::figuresOutput();
    if (!out) return 2;

    std::vector<Win> wins = benchserver::playWinningRuns(o.levels, o.runs);
    if (wins.empty()) {
        std::fprintf(stderr, "serverload_bench: no winning run could be played from %s\n", o.runs.c_str());
        return 2;
    }
    FILE* csv = o.csv.empty() ? nullptr : std::fopen(o.csv.c_str(), "a");
    std::fprintf(out, "serverload_bench: %s, %zu instance(s), %u processors online, %zu wins on %zu levels\n",
                 o.label.c_str(), o.ports.size(), std::thread::hardware_concurrency(), wins.size(), wins.size());
    std::fprintf(out, "%-8s %-22s %9s %9s %9s %9s %7s %7s\n", "clients", "operation", "requests", "req/s", "p50 ms",
                 "p99 ms", "errors", "busy");
    std::random_device rd;
    int failures = 0;
    for (size_t stage = 0; stage < o.clients.size(); ++stage) {
        const int n = o.clients[stage];
        // Names unique to this run and stage: letters and digits, 15 bytes at most.
        char prefix[8];
        std::snprintf(prefix, sizeof prefix, "L%04x%c", static_cast<unsigned>(rd() & 0xffff),
                      static_cast<char>('a' + stage % 26));
        std::vector<Tally> tallies(static_cast<size_t>(n));
        std::atomic<long> budget{o.requests};
        const auto start = Clock::now();
        const auto end = start + std::chrono::seconds(o.seconds);
        g_syncScoresStatus.setTimeLimit(o.seconds * 1000 + 30000);
        std::vector<std::thread> threads;
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&, i] {
                Client c(o, wins, prefix, i, tallies[static_cast<size_t>(i)]);
                c.run(end, budget);
            });
        for (std::thread& t : threads) t.join();
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        for (int op = 0; op < NUM_OPS; ++op) {
            std::vector<double> all;
            long errors = 0, busy = 0;
            for (Tally& t : tallies) {
                all.insert(all.end(), t.ms[op].begin(), t.ms[op].end());
                errors += t.errors[op];
                busy += t.busy[op];
            }
            failures += errors > 0;
            const double rps = static_cast<double>(all.size()) / wall;
            const double p50 = percentile(all, 0.50), p99 = percentile(all, 0.99);
            std::fprintf(out, "%-8d %-22s %9zu %9.1f %9.2f %9.2f %7ld %7ld\n", n, OPS[op], all.size(), rps, p50,
                         p99, errors, busy);
            if (csv)
                std::fprintf(csv, "%s,%zu,%d,%s,%zu,%.1f,%.2f,%.2f,%ld,%ld\n", o.label.c_str(), o.ports.size(), n,
                             OPS[op], all.size(), rps, p50, p99, errors, busy);
        }
        std::fflush(out);
    }
    if (csv) std::fclose(csv);
    return failures ? 1 : 0;
}
