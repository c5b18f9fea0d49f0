// LIBS: vw_server
// The store's side of the background fill: `runs` runs stored before
// fingerprints were kept (each a best of its own player on one of `levels`
// levels, 2 KB of bytes) are filled in by the fill with a stand-in verifier
// that answers at once with 20 fingerprints, so that the figure is the
// store's work alone (the verification of a run costs what verify_bench
// prints). Then `held` uploads held on one level not yet filled in are judged
// once it is. And the check every upload now makes (whether its level is
// filled in) on a level that is. SQLite always (a file in /tmp); PostgreSQL
// given the URL of an empty database.
//   fillstore_bench [--runs 10000] [--levels 100] [--held 1000] [--postgres URL]
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_store.h"
#include "copyjudge.h"
#include "fingerprintbackfill.h"

namespace {

MD5Hash idOf(int n, unsigned char kind) {
    MD5Hash h;
    std::memcpy(h.digest, &n, sizeof n);
    h.digest[15] = kind;
    return h;
}

double msSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

VerifiedReplay runOf(int n, int level, const std::string& key) {
    VerifiedReplay r;
    r.replayHash = idOf(n, 0x5a);
    r.levelHash = idOf(level, 0x1e);
    r.nameKey = key;
    r.timeMs = 5000 + n % 977;
    r.bytes.assign(2000, static_cast<uint8_t>(n));
    std::memcpy(r.bytes.data(), &n, sizeof n);
    return r;
}

// Stand-in verifier: the run's number from its bytes, 20 prints of its own.
VerifyResult standIn(const std::vector<uint8_t>& bytes) {
    int n = 0;
    std::memcpy(&n, bytes.data(), sizeof n);
    VerifyResult v;
    v.outcome = VerifyOutcome::Verified;
    v.replayHash = idOf(n, 0x5a);
    v.timeMs = 5000 + n % 977;
    v.pathDigest = idOf(n, 0xd1);
    for (uint64_t f = 0; f < 20; ++f) v.fingerprints.push_back((static_cast<uint64_t>(n) << 8) + f);
    return v;
}

bool measure(const char* name, ScoreStore& store, int runs, int levels, int held) {
    int64_t now = 1;
    bool best = false;
    for (int p = 0; p < runs + held; ++p) {
        StoredAccount a;
        a.nameKey = "P" + std::to_string(p);
        a.playerGUID = idOf(p, 0xa0);
        a.passwordHash = "-";
        if (store.accounts().createAccount(a, "", now) != StoreStatus::Ok) return false;
    }
    for (int n = 0; n < runs; ++n)
        if (store.runs().addVerifiedReplay(runOf(n, n % levels, "P" + std::to_string(n)), ++now, best) !=
            StoreStatus::Ok)
            return false;
    std::atomic<bool> stop{false};
    FingerprintBackfill fill(
        store.runs(), store.throttles(), standIn, [&now] { return now; }, [](const std::string&) {});
    auto t = std::chrono::steady_clock::now();
    FingerprintBackfill::Outcome o = fill.run(stop);
    const double fillMs = msSince(t);
    if (o.storeFailures > 0 || o.filled != runs) return false;
    std::printf("%-10s fill of %d runs on %d levels: %.0f ms, %.1f ms per 1,000 runs\n", name, runs, levels,
                fillMs, fillMs * 1000 / runs);

    // The check each upload makes, on a level filled in.
    const int checks = 2000;
    t = std::chrono::steady_clock::now();
    for (int i = 0; i < checks; ++i) {
        bool isHeld = true;
        VerifiedReplay probe = runOf(runs + held + i, 0, "P0");
        if (store.runs().holdWhileLevelUnfilled(probe, now, isHeld) != StoreStatus::Ok || isHeld)
            return false;
    }
    std::printf("%-10s an upload's check on a level filled in: %.1f us\n", name, msSince(t) * 1000 / checks);

    // Uploads held on a level not yet filled in, judged once it is.
    const int level = levels;
    if (store.runs().addVerifiedReplay(runOf(runs + held + checks, level, "P0"), ++now, best) !=
        StoreStatus::Ok)
        return false;
    for (int n = runs; n < runs + held; ++n) {
        bool isHeld = false;
        VerifiedReplay r = runOf(n, level, "P" + std::to_string(n));
        const VerifyResult v = standIn(r.bytes);
        r.pathDigest = v.pathDigest;
        r.fingerprints = v.fingerprints;
        if (store.runs().holdWhileLevelUnfilled(r, ++now, isHeld) != StoreStatus::Ok || !isHeld) return false;
    }
    t = std::chrono::steady_clock::now();
    o = fill.run(stop);
    const double judgeMs = msSince(t);
    if (o.storeFailures > 0 || o.judged != held) return false;
    std::printf("%-10s %d held uploads judged (and the one run filled in): %.0f ms, %.1f ms per 1,000\n", name,
                held, judgeMs, judgeMs * 1000 / held);

    // For comparison: as many uploads stored as any, on a level filled in.
    t = std::chrono::steady_clock::now();
    for (int n = runs; n < runs + held; ++n) {
        VerifiedReplay r = runOf(n + runs + held + checks, level + 1, "P" + std::to_string(n));
        const VerifyResult v = standIn(r.bytes);
        r.pathDigest = v.pathDigest;
        r.fingerprints = v.fingerprints;
        bool copied = true;
        RunHolder holder;
        if (store.runs().addVerifiedUnlessCopied(r, ++now, "a copy",
                                                 CopyJudgeOfUpload(r.keyChanges, LevelRates::everyLevel()),
                                                 best, copied, holder) != StoreStatus::Ok ||
            copied)
            return false;
    }
    const double anyMs = msSince(t);
    std::printf("%-10s %d uploads stored as any, for comparison: %.0f ms, %.1f ms per 1,000\n", name, held, anyMs,
                anyMs * 1000 / held);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 10000, levels = 100, held = 1000;
    std::string postgres;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--runs") runs = std::atoi(v.c_str());
        else if (a == "--levels") levels = std::atoi(v.c_str());
        else if (a == "--held") held = std::atoi(v.c_str());
        else if (a == "--postgres") postgres = v;
        else {
            std::fprintf(stderr, "usage: fillstore_bench [--runs N] [--levels N] [--held N] [--postgres URL]\n");
            return 2;
        }
    }
    if (runs < 1 || levels < 1 || held < 1) return 2;
    const std::string file = "/tmp/fillstore_bench_" + std::to_string(getpid()) + ".sqlite";
    {
        std::unique_ptr<SqliteScoreStore> lite = benchstore::openSqlite(file);
        if (!lite || !measure("sqlite", *lite, runs, levels, held)) {
            std::fprintf(stderr, "sqlite: failed\n");
            return 1;
        }
    }
    for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(file + end);
    if (!postgres.empty()) {
        std::unique_ptr<PgScoreStore> pg = benchstore::openPostgres(postgres);
        if (!pg || !measure("postgresql", *pg, runs, levels, held)) {
            std::fprintf(stderr, "postgresql: failed\n");
            return 1;
        }
    }
    return 0;
}
