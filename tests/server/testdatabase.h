#pragma once
// The databases the storage tests run on: SQLite, a file in the test's folder;
// PostgreSQL, a schema of its own in the throwaway cluster that
// scripts/with-test-postgres.sh starts around the test run (./test.sh does),
// named by VW_TEST_POSTGRES. Without that cluster a PostgreSQL test fails and
// says why: it never skips.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <string>

#include "pgscorestore.h"
#include "scorestore.h"
#include "sqlitescorestore.h"
#include "temp_dir_test.h"

namespace vwtest {

enum class StoreKind { Sqlite, Postgres };

inline void PrintTo(StoreKind kind, std::ostream* os) { *os << (kind == StoreKind::Sqlite ? "SQLite" : "PostgreSQL"); }

inline std::string storeKindName(const ::testing::TestParamInfo<StoreKind>& info) {
    return info.param == StoreKind::Sqlite ? "Sqlite" : "Postgres";
}

class TestDatabase {
public:
    TestDatabase() = default;
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;
    ~TestDatabase() {
        if (!schema_.empty()) admin("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
    }

    // A fresh, empty database of this kind (for SQLite, a file in `folder`).
    // False with the reason.
    bool create(StoreKind kind, const std::string& folder, std::string& error) {
        kind_ = kind;
        if (kind == StoreKind::Sqlite) {
            sqlite_ = folder + "/scores.sqlite";
            return true;
        }
        const char* base = std::getenv("VW_TEST_POSTGRES");
        if (!base || !*base) {
            error = "VW_TEST_POSTGRES is not set: the PostgreSQL tests run under scripts/with-test-postgres.sh "
                    "(./test.sh starts it), e.g. scripts/with-test-postgres.sh ctest -R Postgres";
            return false;
        }
        base_ = base;
        static std::atomic<int> counter{0};
        std::random_device rd;
        schema_ = "t" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" + std::to_string(rd() % 100000);
        if (!admin("CREATE SCHEMA " + schema_, &error)) {
            schema_.clear();
            return false;
        }
        return true;
    }

    StoreKind kind() const { return kind_; }
    // What the server's --database takes: the cluster's URL with this test's
    // schema first on the search path.
    std::string url() const {
        return base_ + (base_.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema_;
    }
    // The SQLite file.
    const std::string& sqlitePath() const { return sqlite_; }

    // A store of this kind, not yet open.
    static std::unique_ptr<ScoreStore> make(StoreKind kind) {
        if (kind == StoreKind::Sqlite) return std::make_unique<SqliteScoreStore>();
        return std::make_unique<PgScoreStore>();
    }
    // Opens a store made by make() on this database.
    bool openInto(ScoreStore& s, std::string& error) const {
        if (auto* p = dynamic_cast<PgScoreStore*>(&s)) return p->open(url(), error) == 0;
        if (auto* q = dynamic_cast<SqliteScoreStore*>(&s)) return q->open(sqlite_, error) == 0;
        return false;
    }
    // A new store on this database, as another process would open it.
    std::unique_ptr<ScoreStore> open(std::string& error) const {
        std::unique_ptr<ScoreStore> s = make(kind_);
        return openInto(*s, error) ? std::move(s) : nullptr;
    }
    static int schemaVersion(ScoreStore& s) {
        if (auto* p = dynamic_cast<PgScoreStore*>(&s)) return p->schemaVersion();
        if (auto* q = dynamic_cast<SqliteScoreStore*>(&s)) return q->schemaVersion();
        return -1;
    }

    // The rows of `table` (-1 when it cannot be read).
    long long rows(const std::string& table) const {
        const std::string sql = "SELECT COUNT(*) FROM " + table;
        long long n = -1;
        if (kind_ == StoreKind::Sqlite) {
            sqlite3* db = nullptr;
            sqlite3_stmt* st = nullptr;
            if (sqlite3_open_v2(sqlite_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
                sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
                n = sqlite3_column_int64(st, 0);
            sqlite3_finalize(st);
            sqlite3_close(db);
            return n;
        }
        return ownerSession().run(base_, schema_, sql, &n, nullptr) ? n : -1;
    }

    // Runs one statement on this database, as its owner (a test's change
    // behind the store's back).
    bool execute(const std::string& sql) const {
        if (kind_ == StoreKind::Postgres) return admin(sql);
        sqlite3* db = nullptr;
        const bool ok = sqlite3_open(sqlite_.c_str(), &db) == SQLITE_OK &&
                        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return ok;
    }

    // Runs one statement in this test's schema as the cluster's owner.
    bool admin(const std::string& sql, std::string* error = nullptr) const {
        return ownerSession().run(base_, schema_.empty() ? "public" : schema_, sql, nullptr, error);
    }

private:
    // The cluster owner's session, one for the whole test program and kept
    // open: a connection costs the cluster a process and a password exchange
    // (a tenth of a second on a busy machine), which the tests that build an
    // older schema a statement at a time paid for every statement. Each
    // statement still runs on its own (autocommit), in the schema it names,
    // outside any store's connections; the tests' threads take it in turn.
    class OwnerSession {
    public:
        ~OwnerSession() {
            if (conn_) PQfinish(conn_);
        }
        // Runs `sql` on the cluster at `base` with `schema` first on the
        // search path; `count`, when given, takes the one integer it selects.
        bool run(const std::string& base, const std::string& schema, const std::string& sql, long long* count,
                 std::string* error) {
            std::lock_guard<std::mutex> guard(lock_);
            if (conn_ && (base != base_ || PQstatus(conn_) != CONNECTION_OK)) {
                PQfinish(conn_);
                conn_ = nullptr;
            }
            if (!conn_) {
                conn_ = PQconnectdb(base.c_str());
                base_ = base;
            }
            bool ok = PQstatus(conn_) == CONNECTION_OK;
            if (ok) {
                PGresult* r = PQexec(conn_, ("SET client_min_messages TO warning; SET search_path TO " + schema).c_str());
                PQclear(r);
                r = PQexec(conn_, sql.c_str());
                ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
                if (ok && count) {
                    ok = PQntuples(r) == 1;
                    if (ok) *count = std::atoll(PQgetvalue(r, 0, 0));
                }
                PQclear(r);
            }
            if (!ok && error) *error = std::string("PostgreSQL test cluster: ") + PQerrorMessage(conn_);
            return ok;
        }

    private:
        std::mutex lock_;
        PGconn* conn_ = nullptr;
        std::string base_;
    };
    static OwnerSession& ownerSession() {
        static OwnerSession session;
        return session;
    }

    StoreKind kind_ = StoreKind::Sqlite;
    std::string sqlite_, base_, schema_;
};

// A test run on each kind of store, with a fresh database and a store open
// on it.
class StoreKindTest : public TempDirTest, public ::testing::WithParamInterface<StoreKind> {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::string error;
        ASSERT_TRUE(db.create(GetParam(), tempDir(), error)) << error;
        ASSERT_TRUE(db.openInto(store, error)) << error;
    }
    TestDatabase db;
    std::unique_ptr<ScoreStore> owned = TestDatabase::make(GetParam());
    ScoreStore& store = *owned;
};

}  // namespace vwtest
