/*
 * Implements AccountStore on top of a StoreTransactions: each call opens its own read or write
 * transaction there, and the object keeps no account data between calls. The two lookups, by name
 * key and by token digest, share accountBy and differ only in the query they pass.
 */
#pragma once
// The accounts and their tokens in the one SQL of both databases.
#include <string>

#include "accountstore.h"
#include "storetransactions.h"

class SqlAccountStore : public AccountStore {
public:
    explicit SqlAccountStore(StoreTransactions& transactions) : store(transactions) {}

    StoreStatus createAccount(const StoredAccount& account, const std::string& firstTokenDigest,
                              int64_t now) override;
    StoreStatus findAccount(const std::string& nameKey, StoredAccount& out) override;
    StoreStatus setPasswordHash(const std::string& nameKey, const std::string& passwordHash) override;
    StoreStatus addToken(const std::string& nameKey, const std::string& tokenDigest, int64_t now,
                         int keepPerAccount) override;
    StoreStatus accountOfToken(const std::string& tokenDigest, StoredAccount& out) override;
    StoreStatus raiseUnlocked(const std::string& nameKey, const int32_t atLeast[STORE_TIERS],
                              int32_t out[STORE_TIERS]) override;

private:
    // The account the one-row query `sql` finds by `key`.
    StoreStatus accountBy(const char* sql, const std::string& key, StoredAccount& out);

    // Borrowed, not owned: the transactions object must outlive this one.
    StoreTransactions& store;
};
