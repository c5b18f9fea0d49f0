#pragma once
// A write transaction open on a connection of the store's pool: only
// StoreTransactions::write makes one, so a step that takes it as a parameter
// (LevelTurn, the rows an upload writes) cannot run outside a write. It runs
// statements as the connection does; commit and rollback stay with the
// write that opened it.
#include <cstdint>

#include "storeconnection.h"

class WriteTransaction {
public:
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    bool run(const char* sql, const SqlParams& params, SqlRows* rows = nullptr) {
        return db.run(sql, params, rows);
    }
    int64_t changes() const { return db.changes(); }
    // The connection, for the reads a write shares with the reads before it.
    StoreConnection& connection() { return db; }

private:
    friend class StoreTransactions;
    explicit WriteTransaction(StoreConnection& c) : db(c) {}

    StoreConnection& db;
};
