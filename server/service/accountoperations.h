#pragma once
// The operations on a player's account: CreateProfile and RetrieveProfile
// (logins, through the account service), and UpdateUnlockedLevels (the levels
// its wins open, by the unlock rule).
#include <string>

#include "accountservice.h"
#include "requestcontext.h"
#include "accountstore.h"
#include "runstore.h"
#include "servicereply.h"
#include "unlockrule.h"

class AccountOperations {
public:
    AccountOperations(AccountStore& accountStore, RunStore& runs, AccountService& accounts, const LevelTiers& levels,
                      const UnlockSettings& unlock);

    ServiceReply login(const std::string& body, bool create, const RequestContext& request);
    ServiceReply updateUnlocked(const std::string& body);

private:
    AccountStore& accountStore;
    RunStore& runs;  // the levels won
    AccountService& accounts;
    LevelTiers levels;
    UnlockSettings unlock;
};
