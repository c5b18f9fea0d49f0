#pragma once
// The seven operations of the score protocol, without any transport: a request
// body in, a reply body (or an HTTP error status) out. Everything a request
// needs is read from and written to the store.
#include <cstdint>
#include <functional>
#include <string>

#include "accountservice.h"
#include "inflight.h"
#include "messagebounds.h"
#include "operation.h"
#include "requestcontext.h"
#include "uploadedreplay.h"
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
    // The same bound in ticks: a file within the bytes may still claim many
    // more ticks (a full state every 120 ticks is all a quiet attempt stores).
    int64_t maxReplayTicks = 30 * 3600;
    // Verification is bounded in ticks played: per SubmitReplays, and per
    // client address over an hour. A replay that no longer fits is left
    // unverified and unrecorded, so the client offers it again at a later
    // sync. The defaults let an honest sync of maxWantedPerSync replays of
    // three minutes each through (the shipped levels are won in well under
    // two), twice an hour.
    int64_t verifyTicksPerRequest = 100 * 3 * 3600;               // 300 minutes
    int64_t verifyTicksPerAddressPerHour = 2 * 100 * 3 * 3600;  // 600 minutes
    // Refused uploads one player may make a day before further ones are
    // dropped unverified and unrecorded (bounds their rows and the work).
    int64_t refusalsPerPlayerPerDay = 1000;
    UnlockSettings unlock;
};

struct ServiceReply {
    int status = 200;    // HTTP status; the body counts only with 200
    std::string body;
    std::string result;  // for the request's log line; never a secret
    // A refusal the client's address brought on itself, asking more at once
    // than its share: the front answers it after a pause, so that hosts
    // looping on refusals cannot take the event loop from everyone else.
    bool paced = false;
};

class ScoreService {
public:
    using Clock = std::function<int64_t()>;
    using Log = std::function<void(const std::string&)>;
    ScoreService(ScoreStore& store, AccountService& accounts, VerifyPool& verifier, const LevelTiers& levels,
                 const ServiceSettings& settings, Clock now, Log log);

    // The request's address keys its budgets; its id tags the log lines.
    ServiceReply handle(Operation op, const std::string& body, const RequestContext& request);
    // The same work taken in steps: each call does a share of it and returns
    // true once `reply` holds the answer. An upload verifies at most one
    // replay a step, so its lane can take turns between addresses between
    // them (a few dozen addresses uploading ten long runs each would
    // otherwise hold every verification thread for a whole upload);
    // every other operation is one step. `body` must outlive the steps.
    using Steps = std::function<bool(ServiceReply& reply)>;
    Steps start(Operation op, const std::string& body, const RequestContext& request);

    // The largest body an operation may carry (MessageBounds, with this
    // service's settings).
    size_t maxBody(Operation op) const;
    // The most bytes the reply to `body` can take, from the formats: what
    // the reply's room is checked for before the work (a GetReplays: each
    // replay named at the largest size an upload may have, within the
    // client's bound; 0 for a body too short to be a list of replays).
    size_t replyBound(Operation op, const std::string& body) const;
    // The threads SubmitReplays runs on, which verify its replays.
    VerifyPool& verification() { return verifier; }

    // Uploads waiting for the verdict on a copy of their file that another
    // request is verifying.
    int uploadsAwaitingAVerdict() { return verifying.waiting(); }

private:
    // An operation done in one step.
    ServiceReply handleAtOnce(Operation op, const std::string& body, const RequestContext& request);
    ServiceReply login(const std::string& body, bool create, const RequestContext& request);
    ServiceReply updateUnlocked(const std::string& body);
    ServiceReply getScores(const std::string& body);
    ServiceReply getNeededReplays(const std::string& body);
    struct VerifyBudget;
    struct Upload;
    // Reads the upload's tokens; false, with the reply, when it goes no
    // further.
    bool beginUpload(Upload& upload, ServiceReply& reply);
    // Takes the upload's files up to and including the next one verified.
    bool stepUpload(Upload& upload, ServiceReply& reply);
    ServiceReply getReplays(const std::string& body);
    struct Tally;
    // One uploaded file: verified and stored, refused and recorded, or skipped.
    // False when the store failed.
    bool takeReplay(const std::string& body, size_t offset, size_t size, const std::vector<StoredAccount>& uploaders,
                    VerifyBudget& budget, Tally& tally);
    // Verifies a file that is its uploader's and not held, and records the
    // verdict. False when the store failed.
    bool verifyAndRecord(const std::vector<uint8_t>& bytes, const UploadedReplay& upload, const StoredAccount& owner,
                         const std::string& name, Tally& tally);
    // Counts a refusal against the player's day and logs it; with `record`,
    // keeps the identity as refused. False when the store failed.
    bool refuse(const MD5Hash& identity, const StoredAccount& owner, const std::string& name,
                const std::string& reason, bool record, Tally& tally);
    // A line of the log about one request's replays, tagged with its id.
    void logFor(const Tally& tally, const std::string& line);
    // The same for a replay refused, dropped or left for later: a line the
    // client causes, which the log summarizes by kind and client.
    void logRefusal(const Tally& tally, const std::string& line);
    // Takes the replay's ticks from the request's and the address's budgets;
    // false (nothing taken) when they do not fit. `failed` when the store did.
    bool chargeBudget(VerifyBudget& budget, int64_t ticks, bool& failed);

    ScoreStore& store;
    AccountService& accounts;
    VerifyPool& verifier;
    MessageBounds bounds;
    LevelTiers levels;
    ServiceSettings settings;
    Clock now;
    Log log;
    InFlight verifying;
};
