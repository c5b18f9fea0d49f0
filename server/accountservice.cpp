#include "accountservice.h"

#include <sodium.h>

#include <algorithm>

#include "playername.h"

namespace {

std::string failureKey(const std::string& key) { return "login-failures:" + key; }
std::string creationKey(const std::string& address) { return "accounts-from:" + address; }

// The digest of an empty password (MD5 of nothing) and the zero digest: the
// client sends them for no password at all.
bool emptyPassword(const MD5Hash& digest) {
    static const unsigned char none[16] = {0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04,
                                           0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e};
    MD5Hash zero;
    return sodium_memcmp(digest.digest, none, 16) == 0 || digest == zero;
}

LoginOutcome refused(int32_t code, const char* why) {
    LoginOutcome o;
    o.code = code;
    o.why = why;
    return o;
}

// No place to check a password came in time: refused without checking, and
// without counting against the name. The client shows "Unable to login.",
// and the player can simply try again.
LoginOutcome busy() { return refused(LOGIN_REFUSED, "busy: too many passwords being checked"); }

LoginOutcome storeFailure() {
    LoginOutcome o = refused(LOGIN_REFUSED, "store failed");
    o.storeFailed = true;
    return o;
}

}  // namespace

std::string tokenDigest(const MD5Hash& token) {
    unsigned char d[32];
    crypto_generichash(d, sizeof d, token.digest, sizeof token.digest, nullptr, 0);
    char hex[2 * sizeof d + 1];
    sodium_bin2hex(hex, sizeof hex, d, sizeof d);
    return hex;
}

AccountService::AccountService(ScoreStore& s, const AccountSettings& a, Clock c)
    : store(s),
      settings(a),
      now(std::move(c)),
      hasher(a.passwords) {}

bool AccountService::issueToken(const std::string& key, MD5Hash& token) {
    randombytes_buf(token.digest, sizeof token.digest);
    return store.addToken(key, tokenDigest(token), now(), settings.tokensPerAccount) == StoreStatus::Ok;
}

bool AccountService::mustWait(const std::string& key, bool& storeFailed) {
    ThrottleState t;
    storeFailed = store.readThrottle(failureKey(key), t) != StoreStatus::Ok;
    if (storeFailed || t.count <= settings.freeFailures) return false;
    if (now() - t.windowStart > settings.failureWindowSeconds) return false;
    // 1 s after the first failure past the free ones, then twice as long
    // after each further one.
    const int64_t over = t.count - settings.freeFailures - 1;
    const int64_t wait =
        over >= 30 ? settings.maxWaitSeconds : std::min<int64_t>(int64_t(1) << over, settings.maxWaitSeconds);
    return now() < t.lastAt + wait;
}

LoginOutcome AccountService::loggedIn(const StoredAccount& account, const char* why) {
    LoginOutcome o;
    if (!issueToken(account.nameKey, o.token)) return storeFailure();
    o.code = LOGIN_OK;
    o.playerGUID = account.playerGUID;
    o.why = why;
    return o;
}

LoginOutcome AccountService::create(const LoginRequest& request, const std::string& remoteAddress) {
    std::string name;
    if (!onlinePlayerName(request.playerGUID, name)) return refused(LOGIN_BAD_NAME, "name the game cannot show");
    if (emptyPassword(request.passwordHash)) return refused(LOGIN_BAD_PASSWORD, "empty password");
    ThrottleState made;
    if (store.bumpThrottle(creationKey(remoteAddress), now(), 3600, made) != StoreStatus::Ok) return storeFailure();
    if (made.count > settings.accountsPerAddressPerHour) return refused(LOGIN_REFUSED, "too many new accounts");
    StoredAccount account;
    const std::string key = nameKey(name);
    StoreStatus found = store.findAccount(key, account);
    if (found == StoreStatus::Ok) return refused(LOGIN_NAME_TAKEN, "name taken");
    if (found != StoreStatus::NotFound) return storeFailure();
    account.nameKey = key;
    account.playerGUID = request.playerGUID;
    const PasswordHasher::Result hashed = hasher.hash(request.passwordHash.digest, account.passwordHash);
    if (hashed == PasswordHasher::Result::Busy) return busy();
    if (hashed != PasswordHasher::Result::Ok) return storeFailure();
    StoreStatus made2 = store.createAccount(account, now());
    if (made2 == StoreStatus::Conflict) return refused(LOGIN_NAME_TAKEN, "name taken");
    if (made2 != StoreStatus::Ok) return storeFailure();
    return loggedIn(account, "created");
}

LoginOutcome AccountService::retrieve(const LoginRequest& request) {
    std::string name;
    // A GUID no account can have: as unknown as any other name.
    if (!onlinePlayerName(request.playerGUID, name)) return refused(LOGIN_REFUSED, "no such name");
    const std::string key = nameKey(name);
    bool failed = false;
    if (mustWait(key, failed)) return refused(LOGIN_REFUSED, "slowed down after failures");
    if (failed) return storeFailure();
    StoredAccount account;
    StoreStatus found = store.findAccount(key, account);
    if (found != StoreStatus::Ok && found != StoreStatus::NotFound) return storeFailure();
    if (found == StoreStatus::NotFound) {
        // As slow as a wrong password. Nothing is counted: a name without an
        // account has nothing to protect, and counting every name anyone
        // tries would grow the store without bound. (Names are no secret:
        // every score list carries them.)
        if (hasher.verifyNothing(request.passwordHash.digest) == PasswordHasher::Result::Busy) return busy();
        return refused(LOGIN_REFUSED, "no such name");
    }
    const PasswordHasher::Result checked = hasher.verify(account.passwordHash, request.passwordHash.digest);
    if (checked == PasswordHasher::Result::Busy) return busy();
    if (checked != PasswordHasher::Result::Ok) {
        ThrottleState t;
        if (store.bumpThrottle(failureKey(key), now(), settings.failureWindowSeconds, t) != StoreStatus::Ok)
            return storeFailure();
        return refused(LOGIN_REFUSED, "wrong password");
    }
    if (store.clearThrottle(failureKey(key)) != StoreStatus::Ok) return storeFailure();
    std::string rehashed;
    // Settings raised since the account was made: the stored hash follows them
    // (at a later login when the hasher is busy now).
    if (hasher.needsRehash(account.passwordHash) &&
        hasher.hash(request.passwordHash.digest, rehashed) == PasswordHasher::Result::Ok)
        store.setPasswordHash(key, rehashed);
    return loggedIn(account, "logged in");
}

StoreStatus AccountService::accountOfToken(const MD5Hash& token, StoredAccount& out) {
    return store.accountOfToken(tokenDigest(token), out);
}
