#include "accountservice.h"

#include <sodium.h>

#include <algorithm>

#include "playername.h"
#include "refusals.h"

namespace {

// Failed logins of one name from one address, and from one address at any
// name. A name holds only A-Z, a-z, 0-9 and "_.-", so "@" cannot be part of it.
std::string failureKey(const std::string& key, const std::string& address) {
    return "login-failures:" + key + "@" + address;
}
std::string addressFailureKey(const std::string& address) { return "login-failures-from:" + address; }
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

// A bound's refusal, in its row's words.
LoginOutcome refused(Refusal refusal) { return refused(LOGIN_REFUSED, refusalRow(refusal).words); }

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

AccountService::AccountService(AccountStore& s, ThrottleStore& t, const AccountSettings& a, Clock c)
    : accounts(s),
      throttles(t),
      settings(a),
      now(std::move(c)),
      hasher(a.passwords) {}

bool AccountService::mustWait(const std::string& key, int free, bool& storeFailed) {
    ThrottleState t;
    storeFailed = throttles.readThrottle(key, t) != StoreStatus::Ok;
    if (storeFailed || t.count <= free) return false;
    if (now() - t.windowStart > settings.failureWindowSeconds) return false;
    // 1 s after the first failure past the free ones, then twice as long
    // after each further one.
    const int64_t over = t.count - free - 1;
    const int64_t wait =
        over >= 30 ? settings.maxWaitSeconds : std::min<int64_t>(int64_t(1) << over, settings.maxWaitSeconds);
    return now() < t.lastAt + wait;
}

const char* AccountService::slowedDown(const std::string& key, const std::string& address, bool& storeFailed) {
    if (mustWait(addressFailureKey(address), settings.addressFreeFailures, storeFailed))
        return refusalRow(Refusal::SlowedDownAfterAddressFailures).words;
    if (storeFailed) return nullptr;
    if (mustWait(failureKey(key, address), settings.freeFailures, storeFailed))
        return refusalRow(Refusal::SlowedDownAfterNameFailures).words;
    return nullptr;
}

bool AccountService::countFailure(const std::string& key, const std::string& address) {
    ThrottleState t;
    return throttles.bumpThrottle(failureKey(key, address), now(), settings.failureWindowSeconds, t) == StoreStatus::Ok &&
           throttles.bumpThrottle(addressFailureKey(address), now(), settings.failureWindowSeconds, t) == StoreStatus::Ok;
}

LoginOutcome AccountService::loggedIn(const StoredAccount& account, const char* why) {
    LoginOutcome o;
    randombytes_buf(o.token.digest, sizeof o.token.digest);
    if (accounts.addToken(account.nameKey, tokenDigest(o.token), now(), settings.tokensPerAccount) != StoreStatus::Ok)
        return storeFailure();
    o.code = LOGIN_OK;
    o.playerGUID = account.playerGUID;
    o.why = why;
    return o;
}

LoginOutcome AccountService::create(const LoginRequest& request, const RequestContext& context) {
    const std::string& remoteAddress = context.address;
    std::string name;
    if (!onlinePlayerName(request.playerGUID, name)) return refused(LOGIN_BAD_NAME, "name the game cannot show");
    if (emptyPassword(request.passwordHash)) return refused(LOGIN_BAD_PASSWORD, "empty password");
    // Only accounts made count against the address's hour: a name taken or a
    // store that failed costs the player nothing.
    ThrottleState made;
    if (throttles.readThrottle(creationKey(remoteAddress), made) != StoreStatus::Ok) return storeFailure();
    const int64_t madeThisHour = now() - made.windowStart > 3600 ? 0 : made.count;
    if (madeThisHour >= settings.accountsPerAddressPerHour) return refused(Refusal::TooManyNewAccounts);
    StoredAccount account;
    const std::string key = nameKey(name);
    StoreStatus found = accounts.findAccount(key, account);
    if (found == StoreStatus::Ok) return refused(LOGIN_NAME_TAKEN, "name taken");
    if (found != StoreStatus::NotFound) return storeFailure();
    account.nameKey = key;
    account.playerGUID = request.playerGUID;
    const PasswordHasher::Result hashed = hasher.hash(request.passwordHash.digest, account.passwordHash);
    if (hashed != PasswordHasher::Result::Ok) return storeFailure();
    // The account and its first token in one transaction: a failure leaves
    // no account behind, so the player's retry is not told the name is taken.
    LoginOutcome o;
    randombytes_buf(o.token.digest, sizeof o.token.digest);
    StoreStatus stored = accounts.createAccount(account, tokenDigest(o.token), now());
    if (stored == StoreStatus::Conflict) return refused(LOGIN_NAME_TAKEN, "name taken");
    if (stored != StoreStatus::Ok) return storeFailure();
    o.code = LOGIN_OK;
    o.playerGUID = account.playerGUID;
    o.why = "created";
    // The account stands: a count that failed lets this address one past its
    // bound, which the log says, rather than failing a creation that was made.
    if (throttles.bumpThrottle(creationKey(remoteAddress), now(), 3600, made) != StoreStatus::Ok)
        o.why = "created (not counted against the address: store failed)";
    return o;
}

LoginOutcome AccountService::retrieve(const LoginRequest& request, const RequestContext& context) {
    const std::string& remoteAddress = context.address;
    std::string name;
    // A GUID no account can have: as unknown as any other name.
    if (!onlinePlayerName(request.playerGUID, name)) return refused(LOGIN_REFUSED, "no such name");
    const std::string key = nameKey(name);
    bool failed = false;
    if (const char* why = slowedDown(key, remoteAddress, failed)) return refused(LOGIN_REFUSED, why);
    if (failed) return storeFailure();
    StoredAccount account;
    StoreStatus found = accounts.findAccount(key, account);
    if (found != StoreStatus::Ok && found != StoreStatus::NotFound) return storeFailure();
    if (found == StoreStatus::NotFound) {
        // As slow as a wrong password, and counted as one: the slow-downs
        // tell no more than the answer which names have an account. (Rows
        // stay bounded: an address past its free failures waits.)
        hasher.verifyNothing(request.passwordHash.digest);
        if (!countFailure(key, remoteAddress)) return storeFailure();
        return refused(LOGIN_REFUSED, "no such name");
    }
    const PasswordHasher::Result checked = hasher.verify(account.passwordHash, request.passwordHash.digest);
    if (checked != PasswordHasher::Result::Ok) {
        if (!countFailure(key, remoteAddress)) return storeFailure();
        return refused(LOGIN_REFUSED, "wrong password");
    }
    if (throttles.clearThrottle(failureKey(key, remoteAddress)) != StoreStatus::Ok) return storeFailure();
    std::string rehashed;
    // Settings raised since the account was made: the stored hash follows them
    // (at a later login when hashing fails now).
    if (hasher.needsRehash(account.passwordHash) &&
        hasher.hash(request.passwordHash.digest, rehashed) == PasswordHasher::Result::Ok &&
        accounts.setPasswordHash(key, rehashed) != StoreStatus::Ok)
        return storeFailure();
    return loggedIn(account, "logged in");
}

StoreStatus AccountService::accountOfToken(const MD5Hash& token, StoredAccount& out) {
    return accounts.accountOfToken(tokenDigest(token), out);
}
