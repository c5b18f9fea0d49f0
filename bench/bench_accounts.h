#pragma once
// An account made straight in a store for the benchmarks that store runs:
// named `name`, with no password anyone could log in with and no token.
#include <string>

#include "scorestore.h"

inline void createBenchAccount(ScoreStore& store, const std::string& name) {
    StoredAccount a;
    a.nameKey = name;
    a.playerGUID.setPlainText(name.data(), static_cast<int>(name.size()));
    a.passwordHash = "-";
    store.accounts().createAccount(a, "", 1);
}
