#pragma once
// The seven operations of the score protocol, without any transport: a request
// body in, a reply body (or an HTTP error status) out. Everything a request
// needs is read from and written to the store.
#include <cstdint>
#include <functional>
#include <string>

#include "accountservice.h"
#include "scorestore.h"
#include "unlockrule.h"
#include "verifypool.h"

struct ServiceSettings {
    // The most replays one GetNeededReplays asks for; the rest are asked for
    // at the player's next sync. With maxReplayBytes it bounds the honest
    // SubmitReplays body, which carries them all.
    int64_t maxWantedPerSync = 100;
    // The longest replay a score may come from (a 30-minute attempt by
    // default); a longer one is refused unverified.
    int64_t maxReplayBytes = ProtocolLimits::replayBytesFor(30);
    // Refused uploads one player may make a day before further ones are
    // dropped unverified and unrecorded (bounds their rows and the work).
    int64_t refusalsPerPlayerPerDay = 1000;
    UnlockSettings unlock;
};

struct ServiceReply {
    int status = 200;    // HTTP status; the body counts only with 200
    std::string body;
    std::string result;  // for the request's log line; never a secret
};

// The operations by name, as they follow the service path.
enum class Operation { CreateProfile, RetrieveProfile, UpdateUnlockedLevels, GetScores, GetNeededReplays,
                       SubmitReplays, GetReplays, Unknown };
Operation operationNamed(const std::string& name);
const char* operationName(Operation op);

class ScoreService {
public:
    using Clock = std::function<int64_t()>;
    using Log = std::function<void(const std::string&)>;
    ScoreService(ScoreStore& store, AccountService& accounts, VerifyPool& verifier, const LevelTiers& levels,
                 const ServiceSettings& settings, Clock now, Log log);

    ServiceReply handle(Operation op, const std::string& body, const std::string& remoteAddress);

    // The largest body an operation may carry.
    size_t maxBody(Operation op) const;

private:
    ServiceReply login(const std::string& body, bool create, const std::string& remoteAddress);
    ServiceReply updateUnlocked(const std::string& body);
    ServiceReply getScores(const std::string& body);
    ServiceReply getNeededReplays(const std::string& body);
    ServiceReply submitReplays(const std::string& body);
    ServiceReply getReplays(const std::string& body);
    // One uploaded file: verified and stored, refused and recorded, or skipped.
    // False when the store failed.
    bool takeReplay(const std::string& body, size_t offset, size_t size, const std::vector<StoredAccount>& uploaders,
                    int& verified, int& refused);

    ScoreStore& store;
    AccountService& accounts;
    VerifyPool& verifier;
    LevelTiers levels;
    ServiceSettings settings;
    Clock now;
    Log log;
};
