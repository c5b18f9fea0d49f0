// LIBS: vw_server
// What one address at every bound adds to the database, hour after hour of
// the store's clock: each hour the accounts it may make
// (accountsPerAddressPerHour) each spend their day's refusals
// (refusalsPerPlayerPerDay), and its verification budget
// (verifyTicksPerAddressPerHour) goes to runs of --run-ticks: --improving
// percent of it to the hour's player improving its best on the level as often
// as the budget lets (each run a tick faster than its last, so each
// supersedes the one before), the rest to runs that never beat its best;
// with --players N, the hour's last N accounts share those runs in turn,
// each improving its own best; with --addresses N, N such addresses at once,
// each with its own accounts; with --copies percent of the budget, copies of
// one other player's best on a level of their own, each refused as a copy
// (kept a week); every rate divided by --scale. Each run keeps
// --key-change-bytes of key changes (80: a 10 s run's). Prints, each
// hour, the runs' table's rows (and of them the refused identities, the
// copies refused, the runs never a best kept a day, the bests with the
// superseded ones kept; and the bests alone) and the bytes the
// address has added to the database (SQLite: its pages in use, the file in
// /dev/shm or /tmp; PostgreSQL, given the URL of an empty database: its
// tables with their indexes), and the same times the scale.
//   runrows_bench [--hours 30] [--scale 20] [--run-ticks 600] [--improving 0] [--players 1]
//                 [--addresses 1] [--copies 0] [--refusals 100] [--key-change-bytes 80] [--postgres URL]
// (--refusals: the percent of their day's refusals the accounts spend; 0
// measures what the verification budget leaves alone.)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "accountservice.h"
#include "bench_store.h"
#include "servicesettings.h"

namespace {

struct TableSize {
    long long rows = -1;
    long long bytes = -1;
    // Of the rows: refused identities, copies refused, runs kept a day that
    // never beat their player's best, and the bests listed with the
    // superseded kept; and the bests alone.
    long long refused = -1, copies = -1, unlisted = -1, kept = -1, bests = -1;
};

const char* const REFUSED_ROWS = "SELECT COUNT(*) FROM replays WHERE state = 2 AND copies_replay IS NULL";
const char* const COPY_ROWS = "SELECT COUNT(*) FROM replays WHERE state = 2 AND copies_replay IS NOT NULL";
const char* const UNLISTED_ROWS = "SELECT COUNT(*) FROM replays WHERE state = 4";
const char* const KEPT_ROWS = "SELECT COUNT(*) FROM replays WHERE state = 1";
const char* const BEST_ROWS = "SELECT COUNT(*) FROM scores";

// The pages in use (the file keeps the free ones for the rows to come).
TableSize sqliteSize(const std::string& file) {
    using benchstore::sqliteValue;
    return {sqliteValue(file, "SELECT COUNT(*) FROM replays"),
            (sqliteValue(file, "PRAGMA page_count") - sqliteValue(file, "PRAGMA freelist_count")) *
                sqliteValue(file, "PRAGMA page_size"),
            sqliteValue(file, REFUSED_ROWS),
            sqliteValue(file, COPY_ROWS),
            sqliteValue(file, UNLISTED_ROWS),
            sqliteValue(file, KEPT_ROWS),
            sqliteValue(file, BEST_ROWS)};
}

// After a VACUUM: the store's clock runs an hour in seconds here, where
// autovacuum (a table's dead rows past a fifth, as an hour's removals are)
// would have come by within the hour.
TableSize postgresSize(const std::string& url) {
    using benchstore::postgresValue;
    return {postgresValue(url, "SELECT COUNT(*) FROM replays", "VACUUM"),
            postgresValue(url, "SELECT SUM(pg_total_relation_size(c.oid)) FROM pg_class c"
                               " JOIN pg_namespace n ON n.oid = c.relnamespace"
                               " WHERE c.relkind = 'r' AND n.nspname = current_schema()"),
            postgresValue(url, REFUSED_ROWS),
            postgresValue(url, COPY_ROWS),
            postgresValue(url, UNLISTED_ROWS),
            postgresValue(url, KEPT_ROWS),
            postgresValue(url, BEST_ROWS)};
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
    int improving = 0;  // percent of the verification budget
    int players = 1;    // the hour's accounts of each address that upload its runs, in turn
    int addresses = 1;
    int copies = 0;      // percent of the verification budget
    int refusals = 100;  // percent of the accounts' refusals of the day
    int keyChangeBytes = 80;
};

int32_t msOfTicks(int64_t ticks) { return static_cast<int32_t>(ticks * 1000 / 60); }

bool measure(const char* name, ScoreStore& store, const Plan& plan, const std::function<TableSize()>& size) {
    const AccountSettings accounts;
    const ServiceSettings service;
    // Every address's accounts, refusals and runs: the runs' players take
    // them in turn, an address's players among all addresses'.
    const long long accountsPerAddress = accounts.accountsPerAddressPerHour;
    const long long accountsAnHour = accountsPerAddress * plan.addresses;
    const long long refusedAnHour =
        accountsAnHour * service.refusalsPerPlayerPerDay * plan.refusals / 100 / plan.scale;
    const long long runsAnHour =
        service.verifyTicksPerAddressPerHour * plan.addresses / plan.runTicks / plan.scale;
    const long long copiesAnHour = runsAnHour * plan.copies / 100;
    const long long improvedAnHour = (runsAnHour - copiesAnHour) * plan.improving / 100;
    const long long players = static_cast<long long>(plan.players) * plan.addresses;
    std::printf("%s: %d addresses, an hour %lld refused, %lld copies refused, %lld runs a new best of their player "
                "(%lld players), %lld never a best, each of %lld ticks with %d B of key changes (1/%d of the "
                "bounds)\n%6s %10s %9s %9s %9s %9s %7s %12s %14s\n",
                name, plan.addresses, refusedAnHour, copiesAnHour, improvedAnHour, players,
                runsAnHour - copiesAnHour - improvedAnHour, static_cast<long long>(plan.runTicks),
                plan.keyChangeBytes, plan.scale, "hour", "rows", "refused", "copies", "unlisted", "kept", "bests", "bytes",
                "bytes x scale");
    const MD5Hash level = numbered(0, 0x1e);
    // The copies' level: one player's best there, which they copy.
    const MD5Hash copiedLevel = numbered(1, 0x1e);
    const std::string copiedKey = "COPIED";
    // What the empty schema takes is no address's.
    const long long empty = size().bytes;
    long long made = 0, refused = 0, runs = 0;
    std::vector<std::string> keys;    // the hour's accounts that upload the runs
    std::vector<int64_t> bestTicks;  // their bests'
    std::string key;                 // the one whose turn it is
    // A run of `ticks` by `who` on `on`, each with the bytes, key changes and
    // prints of a verified upload, given to the store as an upload is (and
    // to `judge`): whether the store took it, and `copied` whether as a copy.
    auto add = [&](const MD5Hash& on, const std::string& who, int64_t ticks, int64_t now, const CopyJudge& judge,
                   bool& copied) {
        VerifiedReplay r;
        r.replayHash = numbered(runs++, 0x4b);
        r.levelHash = on;
        r.nameKey = who;
        r.timeMs = msOfTicks(ticks);
        r.bytes.assign(400, 7);
        r.keyChanges.assign(static_cast<size_t>(plan.keyChangeBytes), 3);
        r.fingerprints.assign(20, 5);
        bool best = false;
        RunHolder holder;
        return store.runs().addVerifiedUnlessCopied(r, now, "a copy", judge, best, copied, holder) ==
               StoreStatus::Ok;
    };
    auto upload = [&](int64_t ticks, int64_t now) {
        bool copied = false;
        return add(level, key, ticks, now, nullptr, copied);
    };
    // A copy of the copied player's best: the judge names it, and the store
    // keeps the upload as refused.
    const CopyJudge itsCopy = [&](const std::vector<HeldRun>& held) -> long {
        for (size_t i = 0; i < held.size(); ++i)
            if (held[i].nameKey == copiedKey) return static_cast<long>(i);
        return -1;
    };
    auto uploadCopy = [&](int64_t now) {
        bool copied = false;
        return add(copiedLevel, key, plan.runTicks, now, itsCopy, copied) && copied;
    };
    auto newAccount = [&](const std::string& nameKey, int64_t now) {
        StoredAccount acc;
        acc.nameKey = nameKey;
        acc.playerGUID = numbered(made++, 0x9a);
        acc.passwordHash = "$argon2id$stand-in";
        return store.accounts().createAccount(acc, "", now) == StoreStatus::Ok;
    };
    bool copied = false;
    if (plan.copies > 0 &&
        !(newAccount(copiedKey, 0) && add(copiedLevel, copiedKey, plan.runTicks, 0, nullptr, copied)))
        return false;
    for (int hour = 0; hour < plan.hours; ++hour) {
        // Each hour's new accounts: their refusals and their runs, spread over the hour.
        for (long long a = 0; a < accountsAnHour; ++a) {
            const std::string nameKey = "P" + std::to_string(made);
            if (!newAccount(nameKey, hour * 3600)) return false;
            if (a % accountsPerAddress >= accountsPerAddress - plan.players) keys.push_back(nameKey);
        }
        // Each account's first best, a tick slower than the runs its hour
        // improves it by: the runs cost what --run-ticks says.
        bestTicks.assign(keys.size(), plan.runTicks + (improvedAnHour + players - 1) / players);
        for (const std::string& k : keys) {
            key = k;
            if (!upload(bestTicks[0], hour * 3600)) return false;
        }
        const long long writes = refusedAnHour + runsAnHour;
        const long long ownAnHour = runsAnHour - copiesAnHour;
        // Each sort of run goes to the players in turn, so that each player
        // takes its share of each (the improvements all its own).
        long long run = 0, own = 0, turns[3] = {0, 0, 0};
        for (long long w = 0; w < writes; ++w) {
            const int64_t now = hour * 3600 + w * 3600 / writes;
            // The runs spread evenly among the refusals, the copies among
            // the runs, the improvements among the players' own runs.
            if ((w + 1) * runsAnHour / writes != w * runsAnHour / writes) {
                const bool copy = (run + 1) * copiesAnHour / runsAnHour != run * copiesAnHour / runsAnHour;
                ++run;
                const bool improves =
                    !copy && (own + 1) * improvedAnHour / ownAnHour != own * improvedAnHour / ownAnHour;
                own += !copy;
                const size_t player = static_cast<size_t>(turns[copy ? 0 : improves ? 1 : 2]++ % players);
                key = keys[player];
                if (copy ? !uploadCopy(now) : !upload(improves ? --bestTicks[player] : bestTicks[player] + 60, now))
                    return false;
            } else {
                if (store.runs().addRefusedReplay(numbered(refused++, 0x2f), key,
                                                  "time mismatch: the run ends at another time",
                                                  now) != StoreStatus::Ok)
                    return false;
            }
        }
        keys.clear();
        const TableSize t = size();
        std::printf("%6d %10lld %9lld %9lld %9lld %9lld %7lld %12lld %14lld\n", hour + 1, t.rows, t.refused,
                    t.copies, t.unlisted, t.kept, t.bests, t.bytes - empty, (t.bytes - empty) * plan.scale);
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
        } else if (a == "--improving") {
            plan.improving = std::atoi(v.c_str());
        } else if (a == "--players") {
            plan.players = std::atoi(v.c_str());
        } else if (a == "--addresses") {
            plan.addresses = std::atoi(v.c_str());
        } else if (a == "--copies") {
            plan.copies = std::atoi(v.c_str());
        } else if (a == "--refusals") {
            plan.refusals = std::atoi(v.c_str());
        } else if (a == "--key-change-bytes") {
            plan.keyChangeBytes = std::atoi(v.c_str());
        } else if (a == "--postgres") {
            postgres = v;
        } else {
            std::fprintf(stderr,
                         "usage: runrows_bench [--hours N] [--scale N] [--run-ticks N] [--improving PERCENT]"
                         " [--players N] [--addresses N] [--copies PERCENT] [--refusals PERCENT]"
                         " [--key-change-bytes N] [--postgres URL]\n");
            return 2;
        }
    }
    if (plan.hours < 1 || plan.scale < 1 || plan.runTicks < 1 || plan.improving < 0 || plan.improving > 100 ||
        plan.players < 1 || plan.players > AccountSettings().accountsPerAddressPerHour || plan.addresses < 1 ||
        plan.copies < 0 || plan.copies > 100 || plan.refusals < 0 || plan.refusals > 100 || plan.keyChangeBytes < 0)
        return 2;
    const std::string file = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/runrows_bench_" +
                             std::to_string(getpid()) + ".sqlite";
    bool ok = true;
    {
        std::unique_ptr<SqliteScoreStore> lite = benchstore::openSqlite(file);
        if (!lite) return 1;
        ok = measure("sqlite", *lite, plan, [&] { return sqliteSize(file); });
    }
    for (const char* suffix : {"", "-wal", "-shm"}) unlink((file + suffix).c_str());
    if (!ok) {
        std::fprintf(stderr, "sqlite: the store failed\n");
        return 1;
    }
    if (!postgres.empty()) {
        std::unique_ptr<PgScoreStore> pg = benchstore::openPostgres(postgres);
        if (!pg) return 1;
        if (!measure("postgresql", *pg, plan, [&] { return postgresSize(postgres); })) {
            std::fprintf(stderr, "postgresql: the store failed\n");
            return 1;
        }
    }
    return 0;
}
