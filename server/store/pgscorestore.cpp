/*
 * Opens the store on a first connection, which gives the description and runs the migrations
 * before it is handed to the pool. connect() opens further ones from the URL that open() kept.
 */
#include "pgscorestore.h"

#include "pgconnection.h"
#include "serverlog.h"

PgScoreStore::PgScoreStore() : PgScoreStore(serverLogStore) {}
PgScoreStore::PgScoreStore(Log l) : SqlScoreStore(std::move(l)) {}
PgScoreStore::~PgScoreStore() = default;

std::unique_ptr<StoreConnection> PgScoreStore::connect(std::string& error) {
    std::unique_ptr<StoreConnection> c = PgConnection::open(
        url, [this](const std::string& l) { say(l); }, error);
    if (!c) error = "postgresql: " + error;
    return c;
}

int PgScoreStore::open(const std::string& databaseUrl, std::string& error, int connections) {
    url = databaseUrl;
    std::unique_ptr<PgConnection> c = PgConnection::open(
        url, [this](const std::string& l) { say(l); }, error);
    if (!c) return 1;
    description = c->describe();
    // A nonzero migration result is passed on as it is: `c` closes its connection and no pool is
    // started.
    if (int rc = migrate(*c, error)) return rc;
    startPool(connections, std::move(c));
    return 0;
}

std::string PgScoreStore::describe() {
    return description.empty() ? "postgresql (not connected)" : description;
}
