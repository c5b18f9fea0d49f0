#pragma once
// The seven operations of the score protocol, without any transport: a request
// body in, a reply body (or an HTTP error status) out. Everything a request
// needs is read from and written to the store. Each family of operations is
// a class of its own: the accounts' (AccountOperations), the reads of what
// the store lists (ScoreReads) and the uploads (ReplayUploads).
#include <cstdint>
#include <functional>
#include <string>

#include "accountoperations.h"
#include "accountservice.h"
#include "messagebounds.h"
#include "operation.h"
#include "replayuploads.h"
#include "requestcontext.h"
#include "scorereads.h"
#include "servicereply.h"
#include "servicesettings.h"
#include "unlockrule.h"
#include "verifypool.h"

class ScoreService {
public:
    using Clock = ReplayUploads::Clock;
    using Log = ReplayUploads::Log;
    // The stores are one opened store's: its accounts, its runs and its
    // throttles.
    ScoreService(AccountStore& accountStore, RunStore& runs, ThrottleStore& throttles,
                 AccountService& accounts, VerifyPool& verifier, const LevelTiers& levels,
                 const ServiceSettings& settings, Clock now, Log log);

    // The request's address keys its budgets; its id tags the log lines.
    ServiceReply handle(Operation op, const std::string& body, const RequestContext& request);
    // The same work taken in steps: each call does a share of it and returns
    // true once `reply` holds the answer. An upload verifies at most one
    // replay a step, so its lane can take turns between addresses between
    // them (a few dozen addresses uploading ten long runs each would
    // otherwise hold every verification thread for a whole upload);
    // every other operation is one step. `body` must outlive the steps.
    using Steps = ReplayUploads::Steps;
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
    VerifyPool& verification() { return uploads.verification(); }

private:
    // An operation done in one step.
    ServiceReply handleAtOnce(Operation op, const std::string& body, const RequestContext& request);

    MessageBounds bounds;
    AccountOperations accountOperations;
    ScoreReads reads;
    ReplayUploads uploads;
};
