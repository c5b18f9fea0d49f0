#pragma once
// What a store's kind of database adds to the transactions of the one SQL
// (StoreTransactions): how a connection is opened, and what is checked
// around each write. SQLite's store and PostgreSQL's each say it once.
#include <memory>
#include <string>

#include "storeconnection.h"

class StoreDatabase {
public:
    virtual ~StoreDatabase();

    // A new connection to the store's database; null with the reason.
    virtual std::unique_ptr<StoreConnection> connect(std::string& error) = 0;
    // Asked before each write transaction: false refuses the write (the
    // store has said why in the log).
    virtual bool mayWrite() { return true; }
    // Inside each write transaction, before its commit: false fails it.
    virtual bool beforeCommit(StoreConnection&) { return true; }
    // After each write transaction that committed.
    virtual void afterCommit() {}
    // True for a database that lets one writer in at a time: the store's own
    // threads then take turns before they begin, instead of each polling the
    // database's lock with growing sleeps.
    virtual bool oneWriterAtATime() const { return false; }
};
