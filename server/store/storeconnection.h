#pragma once
// One connection to a store's database, as narrow as the store's logic needs:
// run a statement (written once, in the shared SQL of sqldialect.h) with its
// parameters and take its rows; begin, commit and roll back a transaction.
// SQLite and libpq each sit behind it; nothing above it knows which.
//
// Every failure is logged by the connection with the database's own words,
// on one line.
#include <cstdint>
#include <functional>
#include <string>

#include "sqlparams.h"
#include "sqlrows.h"

// Where a store says what went wrong: one line per call, never a secret.
using StoreLog = std::function<void(const std::string&)>;

// `message` with its line breaks (and the indent after them) folded into
// single spaces and trailing ones dropped: a database's message may run over
// several lines, a log line may not.
std::string oneLine(const std::string& message);

class StoreConnection {
public:
    virtual ~StoreConnection();

    // Runs one statement; its rows land in `rows` when given. False when it
    // failed.
    virtual bool run(const char* sql, const SqlParams& params, SqlRows* rows = nullptr) = 0;
    bool run(const char* sql) { return run(sql, SqlParams()); }
    // The rows the last statement inserted, changed or deleted.
    virtual int64_t changes() const = 0;

    // A write transaction from its start.
    virtual bool begin() = 0;
    // True only when the transaction's changes are applied and durable.
    virtual bool commit() = 0;
    // Ends whatever transaction is open; true when none is left.
    virtual bool rollback() = 0;
    // Whether the last failure was the database settling a race between
    // transactions by aborting this one: the whole transaction may run again.
    virtual bool lostRace() const = 0;
    // Taken while schema migrations run, so stores starting together apply
    // each migration once (inside the transaction begin() opened).
    virtual bool lockForMigration() = 0;
    // Fit to serve the next call: open, and in no transaction.
    virtual bool reusable() = 0;
    // The database's words for the last failure.
    virtual std::string lastError() const = 0;
};
