/*
 * Opens the backend chosen by the location's kind and hands it over with its description and
 * schema version; a failed open leaves `out` reset and `error` prefixed.
 */
#include "storeopener.h"

#include "pgscorestore.h"
#include "sqlitescorestore.h"

bool openScoreStore(const DatabaseLocation& db, int connections, OpenedStore& out, std::string& error) {
    out = OpenedStore();
    if (db.kind == DatabaseLocation::POSTGRESQL) {
        auto pg = std::make_unique<PgScoreStore>();
        if (pg->open(db.url, error, connections) != 0) {
            // libpq's messages name the host and user, never the password.
            error = "PostgreSQL: " + error;
            return false;
        }
        out.description = pg->describe();
        out.schemaVersion = pg->schemaVersion();
        // Moved last: the description and version are read through `pg`, which is null afterwards.
        out.store = std::move(pg);
        return true;
    }
    // Every other kind is opened as SQLite, where `connections` plays no part.
    auto lite = std::make_unique<SqliteScoreStore>();
    if (lite->open(db.path, error) != 0) {
        error = "database " + db.path + ": " + error;
        return false;
    }
    out.description = "sqlite " + db.path;
    out.schemaVersion = lite->schemaVersion();
    out.store = std::move(lite);
    return true;
}
