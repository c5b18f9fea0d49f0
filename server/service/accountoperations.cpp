/*
 * Turns a parsed request body into calls on the account service and the stores, then into a reply
 * with a short result text. Both operations refuse a malformed body before any store is reached. A
 * store failure gets its own reply, while a refused login or an unknown token is an ok reply whose
 * body carries the outcome.
 */
#include "accountoperations.h"

#include <sodium.h>

#include "protocolcodec.h"

AccountOperations::AccountOperations(AccountStore& s, RunStore& r, AccountService& a, const LevelTiers& l,
                                     const UnlockSettings& u)
    : accountStore(s), runs(r), accounts(a), levels(l), unlock(u) {}

ServiceReply AccountOperations::login(const std::string& body, bool create, const RequestContext& context) {
    LoginRequest request;
    if (!parseLoginRequest(body, request)) return ServiceReply::refused(Refusal::MalformedBody);
    LoginOutcome o = create ? accounts.create(request, context) : accounts.retrieve(request, context);
    // Wiped here, ahead of the returns below, so that each outcome of the login leaves this copy
    // cleared.
    sodium_memzero(request.passwordHash.digest, sizeof request.passwordHash.digest);
    if (o.storeFailed) return ServiceReply::storeFailed();
    std::string result = "code " + std::to_string(o.code) + " (" + o.why + ")";
    if (o.code != LOGIN_OK) return ServiceReply::ok(loginReply(o.code), result);
    ServiceReply r = ServiceReply::ok(loginReply(o.token, o.playerGUID), result);
    // The reply is already built from the token, so only this local copy goes.
    sodium_memzero(o.token.digest, sizeof o.token.digest);
    return r;
}

ServiceReply AccountOperations::updateUnlocked(const std::string& body) {
    UnlockRequest request;
    if (!parseUnlockRequest(body, request)) return ServiceReply::refused(Refusal::MalformedBody);
    StoredAccount account;
    StoreStatus s = accounts.accountOfToken(request.token, account);
    sodium_memzero(request.token.digest, sizeof request.token.digest);
    if (s == StoreStatus::NotFound) {
        // Nothing changes: every value comes back locked, and the client keeps
        // the higher of its own and these.
        const int32_t none[UNLOCK_TIERS] = {-1, -1, -1, -1, -1, -1};
        return ServiceReply::ok(unlockReply(1, none), "token refused");
    }
    if (s != StoreStatus::Ok) return ServiceReply::storeFailed();
    std::vector<MD5Hash> won;
    // A failed read ends here: taken as an empty list, it would pass for a player without wins.
    if (runs.levelsWon(account.nameKey, won) != StoreStatus::Ok) return ServiceReply::storeFailed();
    int32_t byRule[UNLOCK_TIERS], now[UNLOCK_TIERS];
    unlockedByRule(unlock, levels, won, byRule);
    if (accountStore.raiseUnlocked(account.nameKey, byRule, now) != StoreStatus::Ok) return ServiceReply::storeFailed();
    std::string result = "unlocked";
    // Reports `now`, what the store gave back, rather than `byRule`, what the wins alone open.
    for (int32_t v : now) result += " " + std::to_string(v);
    return ServiceReply::ok(unlockReply(0, now), result);
}
