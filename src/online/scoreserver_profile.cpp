// The operations on the player's online profile: login (create or retrieve)
// and the merge of unlocked levels.
#include <cstdio>

#include "profilemanager.h"
#include "resourcelist.h"
#include "scoredatalock.h"
#include "scoreserver.h"
#include "scoreserver_exchange.h"
#include "serverreply.h"
#include "serverworkers.h"

namespace {

const char* loginMessage(int code) {
    switch (code) {
        case 1:
            return "User already exists.";
        case 2:
            return "User name contains invalid characters.";
        case 3:
            return "Password is invalid.";
        case 4:
            return "Unable to login.";
        default:
            return "Server returned invalid code.";
    }
}

// The server may only change the letter case of the name it was sent; any
// other identity would adopt (and give the token to) a different profile.
bool samePlayer(const MD5Hash& sent, const MD5Hash& returned) {
    PlayerProfile a, b;
    a.GUID = sent;
    b.GUID = returned;
    a.parseGUID();
    b.parseGUID();
    return a.online == b.online && PlayerProfile::namesEqualIgnoringCase(a.name, b.name);
}

}  // namespace

void requestProfile(ServerLoginInfo& info) {
    std::string body = buildLoginRequest(info.playerGUID, info.passwordHash);
    wipeBytes(info.passwordHash.digest, sizeof info.passwordHash.digest);
    std::string reply;
    bool goOn =
        exchangeWithServer(info.createProfile ? "/CreateProfile" : "/RetrieveProfile", "GET", body, reply);
    wipeBytes(body);
    if (!goOn) {
        wipeBytes(reply);
        return;
    }
    LoginReply login;
    bool whole = parseLoginReply(reply, login);
    wipeBytes(reply);  // it holds the token
    if (!whole) {
        setBadReply();
    } else if (login.code != 0) {
        setError(loginMessage(login.code));
    } else {
        info.authToken = login.token;
        if (login.hasGUID) {
            if (samePlayer(info.playerGUID, login.GUID))
                info.playerGUID = login.GUID;
            else
                std::printf("server returned another player's name; keeping the one sent\n");
        }
        info.succeeded = true;
    }
    wipeBytes(login.token.digest, sizeof login.token.digest);
}

void updateUnlockedLevels() {
    MD5Hash token, guid;
    int unlocked[NUM_UNLOCK_TIERS];
    {
        ScoreDataLock lock;
        PlayerProfile& p = globalResources()->profileManager.getCurrentProfile();
        if (!(p.online & 1)) return;  // a local player has nothing on the server
        token = p.authToken;
        guid = p.GUID;
        for (int i = 0; i < NUM_UNLOCK_TIERS; ++i) unlocked[i] = p.unlocked[i];
    }
    g_syncScoresStatus.setStatus("Updating unlocked levels...");
    std::string body = buildUnlockedLevelsRequest(token, unlocked);
    wipeBytes(token.digest, sizeof token.digest);
    std::string reply;
    bool goOn = exchangeWithServer("/UpdateUnlockedLevels", "GET", body, reply);
    wipeBytes(body);
    if (!goOn) return;
    int32_t server[NUM_UNLOCK_TIERS];
    if (!parseUnlockedLevelsReply(reply, server)) {
        setBadReply();
        return;
    }
    ScoreDataLock lock;
    // The profile the request was made for, wherever the list now keeps it.
    for (PlayerProfile& p : globalResources()->profileManager.profiles) {
        if (p.GUID != guid) continue;
        for (int i = 0; i < NUM_UNLOCK_TIERS; ++i) {
            std::printf("serverUnlocked[%d]=%d\n", i, server[i]);
            p.unlockLevel(i, server[i]);
        }
        break;
    }
}
