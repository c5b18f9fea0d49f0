/*
 * Runs each account and token call as shared SQL statements inside one transaction of the
 * StoreTransactions it was given. Changes go through store.write and lookups through store.read,
 * and the status the lambda returns is the call's result: Failed when a statement does not run.
 * Parameters are bound by position, so the order of the SqlParams calls must match the ?N numbers
 * in StoreStatements.
 */
#include "sqlaccountstore.h"

#include <algorithm>

#include "storestatements.h"

using S = StoreStatements;

namespace {

StoreStatus okOrFailed(bool ok) { return ok ? StoreStatus::Ok : StoreStatus::Failed; }

// Reads row 0 by column position, with the tiers from column 3 on, so both queries passed to
// accountBy must select their columns in this order.
void readAccount(const SqlRows& r, StoredAccount& out) {
    out.nameKey = r.text(0, 0);
    out.playerGUID = r.hash(0, 1);
    out.passwordHash = r.text(0, 2);
    for (int i = 0; i < STORE_TIERS; ++i) out.unlocked[i] = static_cast<int32_t>(r.integer(0, 3 + i));
}

// Runs in the caller's transaction, so the token stands or falls with the caller's other changes.
StoreStatus insertToken(WriteTransaction& db, const std::string& nameKey, const std::string& tokenDigest,
                        int64_t now) {
    return okOrFailed(db.run(S::TOKEN_INSERT, SqlParams().text(tokenDigest).text(nameKey).integer(now)));
}

}  // namespace

StoreStatus SqlAccountStore::createAccount(const StoredAccount& a, const std::string& firstTokenDigest,
                                           int64_t now) {
    SqlParams p;
    p.text(a.nameKey).hash(a.playerGUID).text(a.passwordHash);
    for (int i = 0; i < STORE_TIERS; ++i) p.integer(a.unlocked[i]);
    p.integer(now);
    return store.write([&](WriteTransaction& db) {
        if (!db.run(S::ACCOUNT_INSERT, p)) return StoreStatus::Failed;
        // The insert ran but added no row: Conflict is returned before a token is written.
        if (db.changes() != 1) return StoreStatus::Conflict;
        // An empty digest creates the account without a token.
        return firstTokenDigest.empty() ? StoreStatus::Ok : insertToken(db, a.nameKey, firstTokenDigest, now);
    });
}

StoreStatus SqlAccountStore::findAccount(const std::string& nameKey, StoredAccount& out) {
    return accountBy(S::ACCOUNT_FIND, nameKey, out);
}

StoreStatus SqlAccountStore::setPasswordHash(const std::string& nameKey, const std::string& passwordHash) {
    return store.write([&](WriteTransaction& db) {
        // Ok means the statement ran. The changed rows are not counted, so an unknown nameKey does
        // not give NotFound.
        return okOrFailed(db.run(S::ACCOUNT_SET_PASSWORD, SqlParams().text(passwordHash).text(nameKey)));
    });
}

// Lock, insert and trim share one transaction. A keepPerAccount of 0 or -3 is bound as 1.
StoreStatus SqlAccountStore::addToken(const std::string& nameKey, const std::string& tokenDigest, int64_t now,
                                      int keepPerAccount) {
    return store.write([&](WriteTransaction& db) {
        // One account's logins take turns from here on, so each new token's
        // place in the order of making is its own.
        if (!db.run(S::ACCOUNT_LOCK, SqlParams().text(nameKey)) ||
            insertToken(db, nameKey, tokenDigest, now) != StoreStatus::Ok)
            return StoreStatus::Failed;
        // The new token always stays.
        return okOrFailed(
            db.run(S::TOKEN_TRIM, SqlParams().text(nameKey).integer(std::max(1, keepPerAccount))));
    });
}

StoreStatus SqlAccountStore::accountOfToken(const std::string& tokenDigest, StoredAccount& out) {
    return accountBy(S::TOKEN_ACCOUNT, tokenDigest, out);
}

StoreStatus SqlAccountStore::accountBy(const char* sql, const std::string& key, StoredAccount& out) {
    return store.read([&](StoreConnection& db) {
        SqlRows r;
        if (!db.run(sql, SqlParams().text(key), &r)) return StoreStatus::Failed;
        // From here back, `out` is untouched: it is written only when a row was found.
        if (r.empty()) return StoreStatus::NotFound;
        readAccount(r, out);
        return StoreStatus::Ok;
    });
}

StoreStatus SqlAccountStore::raiseUnlocked(const std::string& nameKey, const int32_t atLeast[STORE_TIERS],
                                           int32_t out[STORE_TIERS]) {
    SqlParams p;
    for (int i = 0; i < STORE_TIERS; ++i) p.integer(atLeast[i]);
    p.text(nameKey);
    return store.write([&](WriteTransaction& db) {
        SqlRows r;
        if (!db.run(S::ACCOUNT_RAISE_UNLOCKED, p, &r)) return StoreStatus::Failed;
        if (r.empty()) return StoreStatus::NotFound;
        // The raising statement itself returns the tiers, in the order they were bound, so no
        // second query is needed.
        for (int i = 0; i < STORE_TIERS; ++i) out[i] = static_cast<int32_t>(r.integer(0, i));
        return StoreStatus::Ok;
    });
}
