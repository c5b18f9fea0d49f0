#pragma once
// Online accounts: creating and retrieving one with the client's password
// digest, login tokens, and the slow-down of repeated failures. Every state a
// login needs is in the store, so any server instance can answer any request.
#include <cstdint>
#include <functional>
#include <string>

#include "accountstore.h"
#include "md5hash.h"
#include "passwordhasher.h"
#include "protocolcodec.h"
#include "requestcontext.h"
#include "throttlestore.h"

struct AccountSettings {
    PasswordSettings passwords;
    // Tokens kept per account: one per machine the player logs in from.
    int tokensPerAccount = 8;
    // Failed logins of one name from one address that cost nothing; after
    // one more, that name from that address waits 1 s before its next try is
    // even checked, and each further failure doubles the wait, up to
    // `maxWaitSeconds`. A try during the wait is refused unchecked. Failures
    // stop counting `failureWindowSeconds` after the first of them; a success
    // clears them. The owner logging in from elsewhere is never slowed by a
    // stranger's guesses.
    int freeFailures = 5;
    // Failed logins from one address at any names (unknown ones included)
    // that cost nothing; past them the address waits in the same way. Room
    // for the players behind one shared address; a success does not clear
    // them, so that one account of its own cannot buy a guesser more tries.
    int addressFreeFailures = 30;
    int64_t maxWaitSeconds = 900;
    int64_t failureWindowSeconds = 3600;
    // Accounts one address may create per hour.
    int accountsPerAddressPerHour = 20;
};

struct LoginOutcome {
    int32_t code = LOGIN_REFUSED;
    MD5Hash token;       // code 0
    MD5Hash playerGUID;  // code 0: the name as the account keeps it
    bool storeFailed = false;
    const char* why = "";  // for the log; never a secret
};

class AccountService {
public:
    using Clock = std::function<int64_t()>;
    // On one opened store's accounts and throttles.
    AccountService(AccountStore& accounts, ThrottleStore& throttles, const AccountSettings& settings,
                   Clock now);

    // The request's address keys the slow-downs and the creations counted.
    LoginOutcome create(const LoginRequest& request, const RequestContext& context);
    LoginOutcome retrieve(const LoginRequest& request, const RequestContext& context);
    // False when no password can be hashed with the settings (see
    // PasswordHasher::ready): the server does not start so.
    bool ready() { return hasher.ready(); }
    // The account a token belongs to: Ok, NotFound or Failed.
    StoreStatus accountOfToken(const MD5Hash& token, StoredAccount& out);

private:
    // A new token for the account, stored as its digest, and the reply that
    // gives it.
    LoginOutcome loggedIn(const StoredAccount& account, const char* why);
    // True while the failures counted under `key` make it wait, past `free`.
    bool mustWait(const std::string& key, int free, bool& storeFailed);
    // Why a login from this address for this name must wait; null when it
    // need not (or the store failed, said in `storeFailed`).
    const char* slowedDown(const std::string& nameKey, const std::string& address, bool& storeFailed);
    // Counts a failed login of this name from this address; false when the
    // store failed.
    bool countFailure(const std::string& nameKey, const std::string& address);

    AccountStore& accounts;
    ThrottleStore& throttles;
    AccountSettings settings;
    Clock now;
    // Logins reach it in turn from the request dispatcher's login lane (as
    // many threads as the hasher's places): the one gate that bounds how many
    // hash at once and how many wait, so none holds a request thread while
    // it waits.
    PasswordHasher hasher;
};

// The digest under which a token is stored (hexadecimal BLAKE2b).
std::string tokenDigest(const MD5Hash& token);
