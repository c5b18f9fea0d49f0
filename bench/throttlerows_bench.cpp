// LIBS: vw_server
// The throttle table under a stream of new client addresses: --addresses
// addresses, one a second of the store's clock, each counted as a host met
// once is (an account made, a failed login, a verification charged; windows of
// an hour), on SQLite (a file in /dev/shm, or /tmp) and, given the URL of an empty
// database, on PostgreSQL. Prints the rows the table holds as the addresses
// come, and the time a count took.
//   throttlerows_bench [--addresses 100000] [--postgres URL]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_store.h"

namespace {

template <class Rows>
bool measure(const char* name, ScoreStore& store, int addresses, Rows rows) {
    const int64_t HOUR = 3600;
    std::printf("%s: %d addresses, one a second\n%10s %10s %16s\n", name, addresses, "addresses", "rows",
                "us per count");
    auto start = std::chrono::steady_clock::now();
    int since = 0;
    for (int i = 1; i <= addresses; ++i) {
        const std::string a = "10." + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 255) + "." +
                              std::to_string(i & 255);
        ThrottleState t;
        bool charged = false;
        if (store.throttles().bumpThrottle("accounts-from:" + a, i, HOUR, t) != StoreStatus::Ok ||
            store.throttles().bumpThrottle("login-failures-from:" + a, i, HOUR, t) != StoreStatus::Ok ||
            store.throttles().chargeThrottle("verify-ticks:" + a, 100, 1000, i, HOUR, charged) !=
                StoreStatus::Ok) {
            std::fprintf(stderr, "%s: the store failed\n", name);
            return false;
        }
        if (i % (addresses / 10 ? addresses / 10 : 1) == 0 || i == addresses) {
            const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            std::printf("%10d %10lld %16.1f\n", i, rows(), us / (3.0 * (i - since)));
            start = std::chrono::steady_clock::now();
            since = i;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Each row as it comes: a run of minutes shows how it goes.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    int addresses = 100000;
    std::string postgres;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--addresses") {
            addresses = std::atoi(v.c_str());
        } else if (a == "--postgres") {
            postgres = v;
        } else {
            std::fprintf(stderr, "usage: throttlerows_bench [--addresses N] [--postgres URL]\n");
            return 2;
        }
    }
    if (addresses < 1) return 2;
    // On a memory file system where there is one: the figure is the rows, not the disk.
    const std::string file = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/throttlerows_bench_" + std::to_string(getpid()) + ".sqlite";
    const char* count = "SELECT COUNT(*) FROM throttles";
    {
        std::unique_ptr<SqliteScoreStore> lite = benchstore::openSqlite(file);
        if (!lite || !measure("sqlite", *lite, addresses, [&] { return benchstore::sqliteValue(file, count); }))
            return 1;
    }
    for (const char* suffix : {"", "-wal", "-shm"}) unlink((file + suffix).c_str());
    if (!postgres.empty()) {
        std::unique_ptr<PgScoreStore> pg = benchstore::openPostgres(postgres);
        if (!pg || !measure("postgresql", *pg, addresses, [&] { return benchstore::postgresValue(postgres, count); }))
            return 1;
    }
    return 0;
}
