#pragma once
// SubmitReplays: the uploaded files of a player, each read, charged to the
// request's and the address's verification budgets, verified and recorded
// (or refused, dropped or left for a later sync), one verification at a time
// and a turn of its ticks a step (VerifyPool::begin), so that the uploads'
// lane takes turns between addresses within a long run and between runs; its
// copy judgement goes on in steps of their own (JudgementTurns) where it
// takes longer than a turn.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "accountservice.h"
#include "inflight.h"
#include "requestcontext.h"
#include "runstore.h"
#include "servicereply.h"
#include "servicesettings.h"
#include "throttlestore.h"
#include "uploadedreplay.h"
#include "verifypool.h"

class ReplayUploads {
public:
    using Clock = std::function<int64_t()>;
    using Log = std::function<void(const std::string&)>;
    using Steps = std::function<bool(ServiceReply& reply)>;
    ReplayUploads(RunStore& runs, ThrottleStore& throttles, AccountService& accounts, VerifyPool& verifier,
                  const ServiceSettings& settings, Clock now, Log log);

    // The upload's steps: each plays at most a turn of one replay's
    // verification (and its verdict's judgement), and returns true
    // once `reply` holds the answer. `body` must outlive them.
    Steps start(const std::string& body, const RequestContext& request);

    // The threads that verify the uploads' replays.
    VerifyPool& verification() { return verifier; }

private:
    struct VerifyBudget;
    struct Upload;
    struct Tally;
    struct Judging;
    struct Verifying;
    // Reads the upload's tokens; false, with the reply, when it goes no
    // further.
    bool beginUpload(Upload& upload, ServiceReply& reply);
    // Takes the upload's files up to and including the next one verified.
    bool stepUpload(Upload& upload, ServiceReply& reply);
    // One uploaded file of `client`'s: its verification begun (`begun`),
    // refused and recorded, or skipped. False when the store failed.
    bool takeReplay(const std::string& body, size_t offset, size_t size, const std::string& client,
                    const std::vector<StoredAccount>& uploaders, VerifyBudget& budget, Tally& tally,
                    std::unique_ptr<Verifying>& begun);
    // Records the verdict of a file that is its uploader's and not held (its
    // identity held meanwhile), or begins the copy judgement of a verified
    // run (`judging`). False when the store failed.
    bool recordVerdict(const std::string& body, Verifying& verified, Tally& tally, std::unique_ptr<Judging>& judging);
    // Stores a verified run its judgement has judged throughout, or refuses
    // it as a copy. False when the store failed.
    bool record(Judging& judging, Tally& tally);
    // Counts a refusal against the player's day and logs it; with `record`,
    // keeps the identity as refused. False when the store failed.
    bool refuse(const MD5Hash& identity, const StoredAccount& owner, const std::string& name,
                const std::string& reason, bool record, Tally& tally);
    // A line of the log about one of a request's replays (verified, refused,
    // dropped or left for later), tagged with its id and in the form of the
    // request's own line: a line the client causes, which the log
    // summarizes by kind and client past a rate.
    void logFor(const Tally& tally, const std::string& line);
    // Takes the replay's ticks from the request's and the address's budgets;
    // false (nothing taken) when they do not fit. `failed` when the store did.
    bool chargeBudget(VerifyBudget& budget, int64_t ticks, bool& failed);

    RunStore& runs;
    ThrottleStore& throttles;  // the budgets of verification, the refusals of a day
    AccountService& accounts;
    VerifyPool& verifier;
    ServiceSettings settings;
    Clock now;
    Log log;
    InFlight verifying;
};
