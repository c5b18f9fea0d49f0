#pragma once
// What the store's benchmarks share: a store opened on SQLite or PostgreSQL,
// the reason printed when it cannot be, and a figure read from its database
// beside it.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "pgscorestore.h"
#include "sqlitescorestore.h"

namespace benchstore {

// A store on the SQLite file `file`, or none with the reason on standard
// error.
inline std::unique_ptr<SqliteScoreStore> openSqlite(const std::string& file) {
    auto store = std::make_unique<SqliteScoreStore>();
    std::string error;
    if (store->open(file, error) == 0) return store;
    std::fprintf(stderr, "sqlite: %s\n", error.c_str());
    return nullptr;
}

// A store on the PostgreSQL database `url` (its log lines on standard
// error), or none with the reason there.
inline std::unique_ptr<PgScoreStore> openPostgres(const std::string& url) {
    auto store = std::make_unique<PgScoreStore>([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    std::string error;
    if (store->open(url, error) == 0) return store;
    std::fprintf(stderr, "postgresql: %s\n", error.c_str());
    return nullptr;
}

// The first value `sql` reads from the SQLite file `file`, opened to read
// only; -1 when it cannot.
inline long long sqliteValue(const std::string& file, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    long long n = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// The first value `sql` reads from the PostgreSQL database `url` on a
// connection of its own, after `before` (a statement, or none); -1 when it
// cannot.
inline long long postgresValue(const std::string& url, const char* sql, const char* before = nullptr) {
    PGconn* c = PQconnectdb(url.c_str());
    long long n = -1;
    if (PQstatus(c) == CONNECTION_OK) {
        if (before) PQclear(PQexec(c, before));
        PGresult* r = PQexec(c, sql);
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) n = std::atoll(PQgetvalue(r, 0, 0));
        PQclear(r);
    }
    PQfinish(c);
    return n;
}

}  // namespace benchstore
