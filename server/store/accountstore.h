#pragma once
// The accounts and their login tokens: what changes when a player signs up,
// logs in or unlocks a tier. The contract of every store call is ScoreStore's
// (scorestore.h): one transaction each, no throw, names by their key.
#include <cstdint>
#include <string>

#include "md5hash.h"
#include "storestatus.h"

constexpr int STORE_TIERS = 6;

struct StoredAccount {
    std::string nameKey;       // unique: the name ignoring letter case
    MD5Hash playerGUID;        // the name with the case its creator chose, and the online flag
    std::string passwordHash;  // Argon2id string of the client's password digest, never the digest
    int32_t unlocked[STORE_TIERS] = {100, 0, 0, 0, -1, -1};
};

class AccountStore {
public:
    virtual ~AccountStore();

    // createAccount gives Conflict when the name key is taken. The account
    // is made with its first token (none when `firstTokenDigest` is empty) in
    // one transaction: both are stored, or neither.
    virtual StoreStatus createAccount(const StoredAccount& account, const std::string& firstTokenDigest,
                                      int64_t now) = 0;
    virtual StoreStatus findAccount(const std::string& nameKey, StoredAccount& out) = 0;
    // Replaces the stored Argon2id string (a re-hash with new settings).
    virtual StoreStatus setPasswordHash(const std::string& nameKey, const std::string& passwordHash) = 0;

    // Tokens are kept only as a digest (hex) of the 16 random bytes. addToken
    // keeps the newest `keepPerAccount` tokens of the account and drops older
    // ones; "newest" is the order they were made in, not their second.
    virtual StoreStatus addToken(const std::string& nameKey, const std::string& tokenDigest, int64_t now,
                                 int keepPerAccount) = 0;
    // The account whose token has this digest; NotFound when none.
    virtual StoreStatus accountOfToken(const std::string& tokenDigest, StoredAccount& out) = 0;

    // Raises the account's stored unlocked values to `atLeast` where higher
    // (never lowers one) and returns the values now stored.
    virtual StoreStatus raiseUnlocked(const std::string& nameKey, const int32_t atLeast[STORE_TIERS],
                                      int32_t out[STORE_TIERS]) = 0;
};
