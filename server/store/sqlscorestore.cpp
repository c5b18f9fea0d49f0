/*
 * Wires the three stores to one shared StoreTransactions and brings the database's schema up to
 * date. Migrations run on a connection handed in by the caller, outside the pool, while
 * schemaVersion reads through it.
 */
#include "sqlscorestore.h"

#include <ctime>

#include "schemamigrations.h"
#include "storestatements.h"

using S = StoreStatements;

// `*this` is handed over before the derived store is built, so its StoreDatabase overrides must
// not be called from here.
SqlScoreStore::SqlScoreStore(Log log)
    : transactions(*this, std::move(log)),
      accountStore(transactions),
      runStore(transactions),
      throttleStore(transactions) {}

SqlScoreStore::~SqlScoreStore() = default;

void SqlScoreStore::say(const std::string& line) const { transactions.say(line); }

void SqlScoreStore::startPool(int bound, std::unique_ptr<StoreConnection> c) {
    transactions.startPool(bound, std::move(c));
}

int SqlScoreStore::migrate(StoreConnection& c, std::string& error) {
    auto fail = [&](int code, const std::string& what) {
        // Read before the rollback, whose own failure could replace the message.
        error = what + ": " + oneLine(c.lastError());
        c.rollback();
        return code;
    };
    if (!c.begin() || !c.lockForMigration() || !c.run(SCHEMA_MIGRATIONS_TABLE) || !c.commit())
        return fail(2, "schema_migrations");
    for (const SchemaMigration& m : sqliteMigrations()) {
        const std::string name = "migration " + std::to_string(m.version);
        if (!c.begin() || !c.lockForMigration()) return fail(3, name);
        // Looked up after the lock: a store that waited here finds the version recorded and
        // commits an empty transaction.
        SqlRows applied;
        bool ok = c.run(S::MIGRATION_APPLIED, SqlParams().integer(m.version), &applied);
        if (ok && applied.empty()) {
            // After one failure the rest are skipped, and the record shares their transaction, so
            // a half-applied migration is not marked as done.
            for (const char* sql : m.statements) ok = ok && c.run(sql);
            ok = ok && c.run(S::MIGRATION_RECORD, SqlParams().integer(m.version).text(m.name).integer(
                                                      static_cast<int64_t>(std::time(nullptr))));
        }
        if (!ok || !c.commit()) return fail(4, name);
    }
    return 0;
}

int SqlScoreStore::schemaVersion() {
    int version = -1;
    transactions.read([&](StoreConnection& db) {
        SqlRows r;
        // MAX over an empty table still returns one row, holding NULL, so that case keeps -1.
        if (db.run(S::SCHEMA_VERSION, SqlParams(), &r) && r.size() == 1 && !r.isNull(0, 0))
            version = static_cast<int>(r.integer(0, 0));
        return StoreStatus::Ok;
    });
    return version;
}
