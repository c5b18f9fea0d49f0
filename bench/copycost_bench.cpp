// LIBS: vw_server vw_levelrun
// What judging an upload for a copy costs with many runs held on its level,
// and how long the store's write waits for it. The longest shipped run's
// level holds --held runs, each an account of its own: simulated players of
// its plan (a reaction of 1 to 5 ticks on each change), then the level
// runner's reaction-limited attempts (--attempts of them, held again and
// again under other names). The same uploads of that kind are then judged
// four ways, each on a copy of that SQLite store:
//   inside   every held run aligned inside the write, no bound (as before)
//   split    aligned before the write, the write judging the runs taken since
//   bounded  split, each held run first bounded (CopyOdds::evidenceBound)
//   in turns bounded, as the server's upload path judges it: the held runs'
//            places read, then a part of them at a time read by name and
//            judged (JudgementTurns, turns of --judging-turn-ms), the write last
// With --postgres URL (an empty database), the players of the plan are held
// there too and the same uploads judged bounded, as the server judges them.
// Last, an upload of very many key changes against the held runs: the
// alignment, and the bound, a held run. Every run is read as the rule reads
// it: the keys its ship acted on, played as verification plays a replay.
// With --beside-copiers N, instead: the players of the plan held, then the
// server's upload path in this process beside N copiers, each upload from an
// address used once, and an honest player on another level (the shortest
// of those loaded), for --seconds (bench_besidecopiers.h).
// With --through-front, instead: the players of the plan held, then the same
// uploads and the costly ones through a real HttpFront on loopback, each
// timed in the process's processor time from its request to its verdict
// (bench_throughfront.h), the held runs prepared for the copy rule first as
// the server prepares them before it serves (--each: every upload's time
// too, in order). With --held-store FILE, the players of the plan
// are read from FILE when it exists (stored there by an earlier run of the
// same --held and level), else stored and kept there; the uploads are then
// drawn alike either way, so two builds can be run on the same runs.
//
//   copycost_bench [--held N] [--uploads N] [--attempts N] [--workers W] [--level Tier/Name]
//                  [--postgres URL] [--bounded-only] [--write-bounds FILE]
//                  [--judging-turn-ms MS] [--beside-copiers N [--seconds S] [--synced N]
//                  [--verify-turn-ticks N]] [--through-front [--each]]
//                  [--held-store FILE]
// (--bounded-only: judged bounded and in turns alone, not the two ways before.
// --write-bounds FILE: every bound and evidence of the first 200 held runs against
// the uploads, their copies and the costly uploads, exactly (hex), to compare
// two builds of the rule: a cheaper judge must write the same file.)
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "bench_accounts.h"
#include "bench_acted.h"
#include "bench_besidecopiers.h"
#include "bench_reaction.h"
#include "bench_shipped.h"
#include "bench_store.h"
#include "bench_throughfront.h"
#include "copyjudge.h"
#include "copyodds.h"
#include "judgementturns.h"
#include "game.h"
#include "levelrun.h"
#include "lookaheadplanner.h"
#include "measure.h"
#include "parallel.h"
#include "player.h"
#include "playerstate.h"
#include "reactionplayer.h"
#include "sqlitescorestore.h"
#include "waypoints.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }
// The calling thread's processor time, in ms: what a judgement costs whatever
// else the machine runs beside it.
double cpuMs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::vector<KeyChanges> runnersAttempts(const QuibLevel& level, int count, int limit, int workers) {
    constexpr int kMost = 8192;
    struct Slot {
        int changes;
        int32_t tick[kMost];
        uint8_t keys[kMost];
    };
    std::vector<Slot> slots(static_cast<size_t>(count));
    std::unique_ptr<levelrun::Waypoints> waypoints(new levelrun::Waypoints(level));
    levelrun::parallelFor(count, workers, sizeof(Slot), slots.data(), [&](int job, void* slot) {
        const unsigned seed = levelrun::kShapingSeed + static_cast<unsigned>(job);
        levelrun::LookaheadPlanner planner(*waypoints, seed);
        std::vector<uint8_t> keys;
        levelrun::playReactionLimited(level, planner, seed, limit, &keys);
        Slot* s = static_cast<Slot*>(slot);
        s->changes = 0;
        for (const KeyChanges::Change& c : actedChanges(level, keys).list()) {
            if (s->changes == kMost) break;
            s->tick[s->changes] = c.tick;
            s->keys[s->changes++] = c.keys;
        }
    });
    std::vector<KeyChanges> out(slots.size());
    for (size_t i = 0; i < slots.size(); ++i)
        for (int c = 0; c < slots[i].changes; ++c) out[i].addTick(slots[i].tick[c], slots[i].keys[c]);
    return out;
}

// The players of the plan held in `base`; the rest in bench_besidecopiers.h.
int besideCopiersStage(const ShippedLevels& shipped, const std::string& dir, const std::string& base,
                       const levelrun::Source* source, const KeyChanges& plan, int planTicks, int copiers,
                       int seconds, int64_t judgingTurnMs, int synced, int64_t verifyTurnTicks) {
    besidecopiers::Stage st;
    st.storeFile = base;
    st.levelsDir = dir + "/levels";
    st.held = source;
    for (const levelrun::Source* s : shipped.levels)
        if (s != source && (!st.honest || shipped.runs.at(s->id()).size() < st.honestRun.size())) {
            st.honest = s;
            st.honestRun = shipped.runs.at(s->id());
        }
    if (!st.honest) {
        fprintf(stderr, "--beside-copiers: name another level (--level) for the honest player\n");
        return 1;
    }
    st.heldRun = shipped.runs.at(source->id());
    st.plan = plan;
    st.planTicks = planTicks;
    st.copiers = copiers;
    st.seconds = seconds;
    st.judgingTurnMs = judgingTurnMs;
    st.synced = synced;
    st.verifyTurnTicks = verifyTurnTicks;
    return besidecopiers::run(st);
}

// Every bound and evidence of each held run against each upload, against
// itself (an exact copy) and against itself with a tap added between every
// two of its changes (a copy the rule refuses), each at what a copy of the
// fastest and of any run needs: written exactly, so that two builds of the
// rule can be compared.
bool writeBounds(const std::string& file, const std::vector<KeyChanges>& held, const std::vector<KeyChanges>& uploads,
                 const LevelRates& rates, size_t compared) {
    FILE* out = fopen(file.c_str(), "w");
    if (!out) return false;
    const double needs[] = {-std::numeric_limits<double>::infinity(), CopyOdds::needed(compared, 1),
                            CopyOdds::needed(compared)};
    for (size_t h = 0; h < held.size(); ++h) {
        KeyChanges tapped;
        const std::vector<KeyChanges::Change>& c = held[h].list();
        for (size_t k = 0; k < c.size(); ++k) {
            tapped.addTick(c[k].tick, c[k].keys);
            const int32_t next = k + 1 < c.size() ? c[k + 1].tick : c[k].tick + 10;
            if (next - c[k].tick >= 4) {
                tapped.addTick(c[k].tick + 1, c[k].keys ^ PlayerState::KEY_BIT_DOWN);
                tapped.addTick(c[k].tick + 2, c[k].keys);
            }
        }
        std::vector<const KeyChanges*> against;
        for (const KeyChanges& u : uploads) against.push_back(&u);
        against.push_back(&held[h]);
        against.push_back(&tapped);
        // Bounded as the server's judges bound it: the held run prepared
        // once for every upload.
        const std::shared_ptr<const CopyOdds::Held> prepared = CopyOdds::prepare(held[h], rates);
        for (size_t u = 0; u < against.size(); ++u) {
            const std::shared_ptr<const CopyOdds::Upload> up = CopyOdds::prepare(*against[u]);
            fprintf(out, "%zu %zu judged %a", h, u, CopyOdds::judge(held[h], *up, rates).evidence);
            for (double below : needs)
                fprintf(out, " below %a quick %a bound %a", below,
                        CopyOdds::quickBound(held[h], *up, rates, below, prepared.get()),
                        CopyOdds::evidenceBound(held[h], *up, rates, below, prepared.get()));
            fprintf(out, "\n");
        }
    }
    return fclose(out) == 0;
}

// A copy of `from` at `to`, kept as the store keeps its own file.
bool copyFile(const std::string& from, const std::string& to) {
    {
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(to, std::ios::binary);
        if (!in || !out) return false;
        out << in.rdbuf();
    }
    return chmod(to.c_str(), 0600) == 0;
}

struct Costs {
    std::vector<double> total, inside, cpu;  // ms: wall, the last judge call, the thread's processor time
    int refused = 0;
};

}  // namespace

int main(int argc, char** argv) {
    int held = 10000, uploads = 20, attempts = 40, workers = 4;
    std::string postgres, boundsFile, heldStore;
    std::vector<std::string> only;
    bool boundedOnly = false, throughFront = false, each = false;
    int besideCopiers = 0, seconds = 30, synced = 0;
    int64_t judgingTurnMs = ServiceSettings().judgingTurnMilliseconds;
    int64_t verifyTurnTicks = VerifyPool::TURN_TICKS;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--held") && i + 1 < argc) {
            held = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--uploads") && i + 1 < argc) {
            uploads = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--attempts") && i + 1 < argc) {
            attempts = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--workers") && i + 1 < argc) {
            workers = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--level") && i + 1 < argc) {
            only.push_back(argv[++i]);
        } else if (!strcmp(argv[i], "--postgres") && i + 1 < argc) {
            postgres = argv[++i];
        } else if (!strcmp(argv[i], "--write-bounds") && i + 1 < argc) {
            boundsFile = argv[++i];
        } else if (!strcmp(argv[i], "--bounded-only")) {
            boundedOnly = true;
        } else if (!strcmp(argv[i], "--held-store") && i + 1 < argc) {
            heldStore = argv[++i];
        } else if (!strcmp(argv[i], "--through-front")) {
            throughFront = true;
        } else if (!strcmp(argv[i], "--each")) {
            each = true;
        } else if (!strcmp(argv[i], "--beside-copiers") && i + 1 < argc) {
            besideCopiers = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--synced") && i + 1 < argc) {
            synced = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--judging-turn-ms") && i + 1 < argc) {
            judgingTurnMs = atoll(argv[++i]);
        } else if (!strcmp(argv[i], "--verify-turn-ticks") && i + 1 < argc) {
            verifyTurnTicks = atoll(argv[++i]);
        } else {
            fprintf(stderr, "usage: copycost_bench [--held N] [--uploads N] [--attempts N] [--workers W] "
                            "[--level Tier/Name] [--postgres URL] [--bounded-only] [--write-bounds FILE] [--beside-copiers N [--seconds S] "
                            "[--judging-turn-ms MS] [--verify-turn-ticks N] [--synced N]] [--through-front [--each]] [--held-store FILE]\n");
            return 1;
        }
    }
    char dir[] = "/tmp/vw-copycost-bench-XXXXXX";
    if (!mkdtemp(dir) || held < 1 || uploads < 1) return 1;
    // Its stores' copies (some 75 MB at 10,000 held) gone on every way out,
    // as the other benches' folders are: a run left them behind each time.
    struct RemovedAtExit {
        std::string dir;
        ~RemovedAtExit() {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    } removed{dir};
    ShippedLevels shipped;
    if (!loadShippedLevels(dir, shipped, only) || shipped.levels.empty()) return 1;
    // The longest run of those loaded, up to its win.
    const levelrun::Source* source = nullptr;
    KeyChanges plan;
    int planTicks = 0;
    for (const levelrun::Source* s : shipped.levels) {
        std::vector<uint8_t> keys = levelrun::runKeys(shipped.runs.at(s->id()));
        const levelrun::RunResult r = levelrun::playKeys(s->level, keys);
        keys.resize(static_cast<size_t>(std::min<int>(r.ticks, static_cast<int>(keys.size()))));
        // The keys its players follow (each of their runs is read as its
        // ship acted on it).
        const KeyChanges k = KeyChanges::ofKeys(keys);
        if (!source || k.size() > plan.size()) {
            source = s;
            plan = k;
            planTicks = static_cast<int>(keys.size());
        }
    }
    printf("level %s: its shipped run has %d key changes in %d ticks\n", source->id().c_str(), plan.size(),
           planTicks);

    std::vector<KeyChanges> played;
    if (attempts > 0) {
        levelrun::Measure m;
        m.wins = true;
        m.seconds = static_cast<float>(planTicks) * GAME_TICK;
        const auto t0 = Clock::now();
        // Those held, then those uploaded.
        played = runnersAttempts(source->level, attempts + uploads, levelrun::playerTickLimit(m), workers);
        double changes = 0;
        for (const KeyChanges& k : played) changes += k.size();
        printf("runner's attempts: %zu played in %.0f s on %d workers, %.0f key changes on average\n",
               played.size(), msSince(t0) / 1000, workers, changes / static_cast<double>(played.size()));
    }

    std::mt19937 rng(99);
    struct Population {
        const char* what;
        std::function<KeyChanges(int)> held, upload;
    };
    std::vector<Population> populations = {
        {"players of its plan",
         [&](int) { return actedChanges(source->level, reactingTo(plan, planTicks, rng)); },
         [&](int) { return actedChanges(source->level, reactingTo(plan, planTicks, rng)); }},
    };
    if (attempts > 0)
        populations.push_back({"runner's attempts", [&](int n) { return played[static_cast<size_t>(n % attempts)]; },
                               [&](int n) { return played[static_cast<size_t>(attempts + n)]; }});

    int account = 0;
    // The held runs are players of one plan (or the runner's attempts) of one
    // level, weighed by the highest rates of any level, which the tutorials'
    // players of one plan set: no honest pair comes near a refusal, so every
    // upload is judged against every held run, the most work there is.
    const LevelRates& rates = LevelRates::everyLevel();
    std::vector<KeyChanges> someHeld, heldAgain, judgedUploads;
    for (size_t p = 0; p < populations.size(); ++p) {
        // The held runs stored once; each way judges the same uploads on a
        // copy of that store, as the first to come after them.
        const std::string base = std::string(dir) + "/held" + std::to_string(p) + ".sqlite";
        // `inTurns`: judged as the server judges an upload, over turns of
        // its address (JudgementTurns: the places read, then a part's runs
        // read by name and judged at a time), the write last.
        auto upload = [&](ScoreStore& store, const KeyChanges& k, const CopyJudge& judge, bool& copied,
                          bool inTurns = false) {
            const std::string name = "P" + std::to_string(account++);
            createBenchAccount(store, name);
            VerifiedReplay v;
            v.replayHash.setPlainText(name.data(), static_cast<int>(name.size()));
            v.levelHash = source->level.hash;
            v.nameKey = name;
            v.timeMs = planTicks;
            v.pathDigest = v.replayHash;
            v.keyChanges = k.encode();
            v.bytes.assign(1000, 7);
            bool best = false;
            RunHolder holder;
            if (inTurns) {
                std::vector<HeldRun> places;
                LevelCounts readAt;
                if (store.runs().copyCandidates(v, places, nullptr, &readAt) != StoreStatus::Ok)
                    fprintf(stderr, "the store failed\n");
                JudgementTurns parts(
                    judge, places,
                    [&](const std::vector<MD5Hash>& named, std::vector<HeldRun>& part) {
                        return store.runs().copyCandidates(v, part, &named) == StoreStatus::Ok;
                    },
                    std::chrono::milliseconds(judgingTurnMs));
                while (!parts.judgeForATurn(JudgementTurns::Clock::now())) {
                }
                if (store.runs().addJudgedUnlessCopied(v, 1, "copy", parts.judge(), readAt, parts.byPlace(),
                                                       best, copied, holder) != StoreStatus::Ok)
                    fprintf(stderr, "the store failed\n");
            } else if (store.runs().addVerifiedUnlessCopied(v, 1, "copy", judge, best, copied, holder) !=
                       StoreStatus::Ok) {
                fprintf(stderr, "the store failed\n");
            }
            return v.keyChanges.size();
        };
        struct stat kept;
        const bool reuse = p == 0 && !heldStore.empty() && stat(heldStore.c_str(), &kept) == 0;
        if (reuse) {
            // The players of the plan stored by an earlier run (of this
            // count and level): minutes of playing and storing saved.
            if (!copyFile(heldStore, base)) return 1;
            account += held;
            printf("%s: %d held, read from %s\n", populations[p].what, held, heldStore.c_str());
        } else {
            {
                SqliteScoreStore store;
                std::string error;
                if (store.open(base, error) != 0) {
                    fprintf(stderr, "%s\n", error.c_str());
                    return 1;
                }
                size_t bytes = 0;
                bool copied = false;
                const auto t0 = Clock::now();
                for (int n = 0; n < held; ++n) {
                    const KeyChanges k = populations[p].held(n);
                    if (p == 0 && n < 200) someHeld.push_back(k);
                    if (p == 0 && !postgres.empty()) heldAgain.push_back(k);
                    bytes += upload(store, k, CopyJudge(), copied);
                }
                printf("%s: %d held, stored unjudged in %.0f s, key changes %.0f bytes a run\n", populations[p].what,
                       held, msSince(t0) / 1000, static_cast<double>(bytes) / held);
            }
            // Copied once the store is closed: until then the runs written
            // last are in its write-ahead log beside it, not in the file.
            if (p == 0 && !heldStore.empty() && !copyFile(base, heldStore)) return 1;
        }
        // The uploads the same whether the held runs were stored now or read.
        if (p == 0 && !heldStore.empty()) rng.seed(7);
        if (besideCopiers > 0)
            return besideCopiersStage(shipped, dir, base, source, plan, planTicks, besideCopiers, seconds,
                                      judgingTurnMs, synced, verifyTurnTicks);
        std::vector<KeyChanges> uploaded;
        for (int n = 0; n < uploads; ++n) uploaded.push_back(populations[p].upload(n));
        const char* ways[] = {"inside", "split", "bounded", "in turns"};
        // The uploads judged one way on `store`, printed as `what`.
        auto judgeUploads = [&](ScoreStore& store, int way, const char* what) {
            Costs c;
            for (const KeyChanges& k : uploaded) {
                const std::vector<uint8_t> changes = k.encode();
                // Each call of the judge timed; the last is the one inside the write.
                double last = 0;
                int calls = 0;
                const CopyJudge judge(CopyJudgeOfUpload(changes, rates, way >= 2));
                const CopyJudge timed = [&](const std::vector<HeldRun>& runs) {
                    const auto j0 = Clock::now();
                    long answer = -1;
                    if (way > 0)
                        answer = judge(runs);
                    else if (calls > 0)  // as before: nothing before the write
                        answer = CopyJudgeOfUpload(changes, rates, false)(runs);
                    ++calls;
                    last = msSince(j0);
                    return answer;
                };
                bool copied = false;
                const auto u0 = Clock::now();
                const double p0 = cpuMs();
                upload(store, k, timed, copied, way == 3);
                c.cpu.push_back(cpuMs() - p0);
                c.total.push_back(msSince(u0));
                c.inside.push_back(last);
                c.refused += copied;
            }
            printf("  %-8s an upload: median %7.1f ms (largest %7.1f), of a processor %7.1f (largest %7.1f), "
                   "judging inside the write %7.1f ms; %d of %zu refused\n",
                   what, median(c.total), *std::max_element(c.total.begin(), c.total.end()), median(c.cpu),
                   *std::max_element(c.cpu.begin(), c.cpu.end()), median(c.inside), c.refused, uploaded.size());
        };
        // The costliest uploads found, judged as the server judges (bounded)
        // against the players of the plan: a change on every tick through
        // all the keys; the plan with Fire tapped every other tick; a player
        // of the plan with two taps in every interval; and one whose keys
        // flip Fire on every tick, so that each held change finds the most
        // changes of its keys near it.
        std::vector<KeyChanges> costly;
        if (p == 0) {
            std::vector<uint8_t> everyTick(static_cast<size_t>(planTicks));
            for (size_t t = 0; t < everyTick.size(); ++t) everyTick[t] = static_cast<uint8_t>((t * 7) % 32);
            std::vector<uint8_t> tapped = reactingTo(plan, planTicks, rng);
            for (size_t t = 0; t < tapped.size(); t += 4) tapped[t] ^= PlayerState::KEY_BIT_FIRE;
            const std::vector<uint8_t> player = reactingTo(plan, planTicks, rng);
            std::vector<uint8_t> twoAnInterval = player;
            for (size_t t = 1, since = 0; t + 1 < player.size(); ++t) {
                since = player[t] != player[t - 1] ? 0 : since + 1;
                if ((since == 1 || since == 3) && player[t + 1] == player[t]) twoAnInterval[t] ^= PlayerState::KEY_BIT_DOWN;
            }
            std::vector<uint8_t> flipping = reactingTo(plan, planTicks, rng);
            for (size_t t = 0; t < flipping.size(); t += 2) flipping[t] ^= PlayerState::KEY_BIT_FIRE;
            for (const std::vector<uint8_t>* keys : {&everyTick, &tapped, &twoAnInterval, &flipping})
                costly.push_back(actedChanges(source->level, *keys));
            judgedUploads = uploaded;
            judgedUploads.insert(judgedUploads.end(), costly.begin(), costly.end());
        }
        if (throughFront) {
            throughfront::Stage st;
            st.storeFile = base;
            st.levelsDir = std::string(dir) + "/levels";
            st.held = source;
            st.heldRun = shipped.runs.at(source->id());
            st.judgingTurnMs = judgingTurnMs;
            st.each = each;
            st.kinds.push_back({populations[p].what, {}});
            for (const KeyChanges& k : uploaded) st.kinds.back().uploads.push_back(k.encode());
            const char* costlyKinds[] = {"a change on every tick", "Fire tapped every other tick",
                                         "two Down taps an interval", "Fire flipped every other tick"};
            // Each costly kind three times (a path and an account of its own
            // each time): a median and a largest of its own.
            for (size_t c = 0; c < costly.size(); ++c)
                st.kinds.push_back({costlyKinds[c] + std::string(" (") + std::to_string(costly[c].size()) + ")",
                                    std::vector<std::vector<uint8_t>>(3, costly[c].encode())});
            return throughfront::run(st);
        }
        // Each costly upload alone, as the first after the held runs.
        auto judgeCostly = [&](ScoreStore& store, int way, const char* what) {
            const std::vector<KeyChanges> ordinary = uploaded;
            for (const KeyChanges& k : costly) {
                uploaded.assign(1, k);
                char label[64];
                snprintf(label, sizeof label, "%s %d", what, k.size());
                judgeUploads(store, way, label);
            }
            uploaded = ordinary;
        };
        for (int way = boundedOnly ? 2 : 0; way < 4; ++way) {
            const std::string file = base + "." + ways[way];
            copyFile(base, file);
            SqliteScoreStore store;
            std::string error;
            if (store.open(file, error) != 0) {
                fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
            judgeUploads(store, way, ways[way]);
            if (way >= 2) judgeCostly(store, way, way == 2 ? "costly" : "costly in turns");
        }
        if (heldAgain.empty()) continue;
        std::unique_ptr<PgScoreStore> pg = benchstore::openPostgres(postgres);
        if (!pg) return 1;
        bool copied = false;
        const auto t0 = Clock::now();
        for (const KeyChanges& k : heldAgain) upload(*pg, k, CopyJudge(), copied);
        printf("  the same %zu held on PostgreSQL, stored unjudged in %.0f s\n", heldAgain.size(), msSince(t0) / 1000);
        heldAgain.clear();
        judgeUploads(*pg, 2, "pg bound");
        judgeCostly(*pg, 2, "pg costly");
    }

    if (!boundsFile.empty() && !writeBounds(boundsFile, someHeld, judgedUploads, rates, static_cast<size_t>(held)))
        return 1;
    // An upload of very many key changes: the plan with a one-tick tap of
    // fire every other tick, against held players of the plan.
    std::vector<uint8_t> taps = reactingTo(plan, planTicks, rng);
    for (size_t t = 0; t < taps.size(); t += 4) taps[t] ^= PlayerState::KEY_BIT_FIRE;
    const KeyChanges many = actedChanges(source->level, taps);
    const KeyChanges ordinary = actedChanges(source->level, reactingTo(plan, planTicks, rng));
    double judgeOrdinary = 0, boundOrdinary = 0, judgeMany = 0, boundMany = 0;
    int passedOver = 0;
    // What a copy of the fastest needs: the least, the bound's most work.
    const double needed = CopyOdds::needed(static_cast<size_t>(held), 1);
    // Each upload prepared once, as the server prepares it for every held run.
    const std::shared_ptr<const CopyOdds::Upload> ordinaryUp = CopyOdds::prepare(ordinary),
                                                  manyUp = CopyOdds::prepare(many);
    for (const KeyChanges& h : someHeld) {
        double t0 = cpuMs();
        CopyOdds::judge(h, *ordinaryUp, rates);
        judgeOrdinary += cpuMs() - t0;
        t0 = cpuMs();
        CopyOdds::evidenceBound(h, *ordinaryUp, rates, needed);
        boundOrdinary += cpuMs() - t0;
        t0 = cpuMs();
        CopyOdds::judge(h, *manyUp, rates);
        judgeMany += cpuMs() - t0;
        t0 = cpuMs();
        passedOver += CopyOdds::evidenceBound(h, *manyUp, rates, needed) < needed;
        boundMany += cpuMs() - t0;
    }
    const double n = static_cast<double>(std::max<size_t>(someHeld.size(), 1));
    printf("an upload of %d key changes against %zu held runs of %d: judged %.3f ms of a processor a run, bounded "
           "%.3f ms a run\n",
           ordinary.size(), someHeld.size(), plan.size(), judgeOrdinary / n, boundOrdinary / n);
    printf("an upload of %d key changes against %zu held runs of %d: judged %.3f ms a run (%.0f times an "
           "upload of %d), bounded %.3f ms a run; the bound passed over %d of them\n",
           many.size(), someHeld.size(), plan.size(), judgeMany / n, judgeMany / std::max(judgeOrdinary, 1e-9),
           ordinary.size(), boundMany / n, passedOver);
    return 0;
}
