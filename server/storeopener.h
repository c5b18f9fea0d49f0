#pragma once
// The store a database location names: SQLite's file, or a PostgreSQL database
// that several instances may share.
#include <memory>
#include <string>

#include "scorestore.h"
#include "serversettings.h"

struct OpenedStore {
    std::unique_ptr<ScoreStore> store;
    std::string description;  // for the log: never a password
    int schemaVersion = -1;
};

// Opens the store and applies the migrations it lacks. A PostgreSQL store keeps
// at most `connections` connections open. False with a message.
bool openScoreStore(const DatabaseLocation& db, int connections, OpenedStore& out, std::string& error);
