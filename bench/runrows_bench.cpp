// LIBS: vw_server
// The rows one address at every bound adds to the runs' table, hour after
// hour of the store's clock: each hour the accounts it may make
// (accountsPerAddressPerHour) each spend their day's refusals
// (refusalsPerPlayerPerDay), and its verification budget
// (verifyTicksPerAddressPerHour) goes to runs of --run-ticks that never beat
// their player's best; every rate divided by --scale. Prints, each hour, the
// table's rows and the bytes they add to the database (SQLite: its pages in
// use, the file in /dev/shm or /tmp; PostgreSQL, given the URL of an empty
// database: the table's with its indexes), and the same times the scale.
//   runrows_bench [--hours 30] [--scale 20] [--run-ticks 600] [--postgres URL]
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "accountservice.h"
#include "pgscorestore.h"
#include "servicesettings.h"
#include "sqlitescorestore.h"

namespace {

struct TableSize {
    long long rows = -1;
    long long bytes = -1;
};

long long sqliteValue(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    long long n = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
}

// The pages in use (the file keeps the free ones for the rows to come).
TableSize sqliteSize(const std::string& file) {
    TableSize out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        out.rows = sqliteValue(db, "SELECT COUNT(*) FROM replays");
        out.bytes = (sqliteValue(db, "PRAGMA page_count") - sqliteValue(db, "PRAGMA freelist_count")) *
                    sqliteValue(db, "PRAGMA page_size");
    }
    sqlite3_close(db);
    return out;
}

// After a VACUUM: the store's clock runs an hour in seconds here, where
// autovacuum (its table's dead rows past a fifth, as an hour's removals are)
// would have come by within the hour.
TableSize postgresSize(const std::string& url) {
    TableSize out;
    PGconn* c = PQconnectdb(url.c_str());
    if (PQstatus(c) == CONNECTION_OK) PQclear(PQexec(c, "VACUUM replays"));
    PGresult* r = PQstatus(c) == CONNECTION_OK
                      ? PQexec(c, "SELECT COUNT(*), pg_total_relation_size('replays') FROM replays")
                      : nullptr;
    if (r && PQresultStatus(r) == PGRES_TUPLES_OK) {
        out.rows = std::atoll(PQgetvalue(r, 0, 0));
        out.bytes = std::atoll(PQgetvalue(r, 0, 1));
    }
    PQclear(r);
    PQfinish(c);
    return out;
}

MD5Hash numbered(long long n, unsigned char kind) {
    MD5Hash h;
    std::memcpy(h.digest, &n, sizeof n);
    h.digest[15] = kind;
    return h;
}

struct Plan {
    int hours = 30;
    int scale = 20;
    int64_t runTicks = 600;
};

bool measure(const char* name, ScoreStore& store, const Plan& plan, const std::function<TableSize()>& size) {
    const AccountSettings accounts;
    const ServiceSettings service;
    const long long accountsAnHour = accounts.accountsPerAddressPerHour;
    const long long refusedAnHour = accountsAnHour * service.refusalsPerPlayerPerDay / plan.scale;
    const long long runsAnHour = service.verifyTicksPerAddressPerHour / plan.runTicks / plan.scale;
    std::printf("%s: an hour %lld refused, %lld runs never a best (1/%d of the bounds)\n%6s %10s %12s %14s\n", name,
                refusedAnHour, runsAnHour, plan.scale, "hour", "rows", "bytes", "bytes x scale");
    const MD5Hash level = numbered(0, 0x1e);
    // What the empty schema takes is no address's.
    const long long empty = size().bytes;
    long long made = 0, refused = 0, runs = 0;
    std::string key;  // the account of the hour that uploads the runs
    auto upload = [&](int32_t timeMs, int64_t now) {
        VerifiedReplay r;
        r.replayHash = numbered(runs++, 0x4b);
        r.levelHash = level;
        r.nameKey = key;
        r.timeMs = timeMs;
        r.bytes.assign(400, 7);
        r.keyChanges.assign(80, 3);
        r.fingerprints.assign(20, 5);
        bool best = false, copied = false;
        RunHolder holder;
        return store.addVerifiedUnlessCopied(r, now, "a copy", nullptr, best, copied, holder) == StoreStatus::Ok;
    };
    for (int hour = 0; hour < plan.hours; ++hour) {
        // Each hour's new accounts: their refusals and their runs, spread over the hour.
        for (long long a = 0; a < accountsAnHour; ++a) {
            StoredAccount acc;
            acc.nameKey = "P" + std::to_string(made);
            acc.playerGUID = numbered(made++, 0x9a);
            acc.passwordHash = "$argon2id$stand-in";
            if (store.createAccount(acc, "", hour * 3600) != StoreStatus::Ok) return false;
            key = acc.nameKey;
        }
        // The account's best: every run after it is slower.
        if (!upload(1, hour * 3600)) return false;
        const long long writes = refusedAnHour + runsAnHour;
        for (long long w = 0; w < writes; ++w) {
            const int64_t now = hour * 3600 + w * 3600 / writes;
            // The runs spread evenly among the refusals.
            if ((w + 1) * runsAnHour / writes != w * runsAnHour / writes) {
                if (!upload(10000, now)) return false;
            } else {
                if (store.addRefusedReplay(numbered(refused++, 0x2f), key,
                                           "time mismatch: the run ends at another time", now) != StoreStatus::Ok)
                    return false;
            }
        }
        const TableSize t = size();
        std::printf("%6d %10lld %12lld %14lld\n", hour + 1, t.rows, t.bytes - empty, (t.bytes - empty) * plan.scale);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    Plan plan;
    std::string postgres;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--hours") {
            plan.hours = std::atoi(v.c_str());
        } else if (a == "--scale") {
            plan.scale = std::atoi(v.c_str());
        } else if (a == "--run-ticks") {
            plan.runTicks = std::atoll(v.c_str());
        } else if (a == "--postgres") {
            postgres = v;
        } else {
            std::fprintf(stderr, "usage: runrows_bench [--hours N] [--scale N] [--run-ticks N] [--postgres URL]\n");
            return 2;
        }
    }
    if (plan.hours < 1 || plan.scale < 1 || plan.runTicks < 1) return 2;
    const std::string file = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/runrows_bench_" +
                             std::to_string(getpid()) + ".sqlite";
    bool ok = true;
    {
        SqliteScoreStore lite;
        std::string error;
        if (lite.open(file, error) != 0) {
            std::fprintf(stderr, "sqlite: %s\n", error.c_str());
            return 1;
        }
        ok = measure("sqlite", lite, plan, [&] { return sqliteSize(file); });
    }
    for (const char* suffix : {"", "-wal", "-shm"}) unlink((file + suffix).c_str());
    if (!ok) {
        std::fprintf(stderr, "sqlite: the store failed\n");
        return 1;
    }
    if (!postgres.empty()) {
        PgScoreStore pg;
        std::string error;
        if (pg.open(postgres, error) != 0) {
            std::fprintf(stderr, "postgresql: %s\n", error.c_str());
            return 1;
        }
        if (!measure("postgresql", pg, plan, [&] { return postgresSize(postgres); })) {
            std::fprintf(stderr, "postgresql: the store failed\n");
            return 1;
        }
    }
    return 0;
}
