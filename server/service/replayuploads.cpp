#include "replayuploads.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>

#include <sodium.h>

#include "copyjudge.h"
#include "judgementturns.h"
#include "operation.h"
#include "playername.h"
#include "playerrefusals.h"
#include "protocolcodec.h"
#include "refusals.h"
#include "replay.h"
#include "verifiedrun.h"

namespace {

std::string verifyTicksKey(const std::string& address) { return "verify-ticks:" + address; }
const int64_t HOUR = 3600;

}  // namespace

ReplayUploads::ReplayUploads(RunStore& r, ThrottleStore& t, AccountService& a, VerifyPool& v,
                             const ServiceSettings& set, Clock c, Log lg)
    : runs(r), throttles(t), accounts(a), verifier(v), settings(set), now(std::move(c)), log(std::move(lg)) {}

struct ReplayUploads::VerifyBudget {
    int64_t ticksLeft = 0;    // of the request's budget
    std::string addressKey;  // the address's budget in the store
};

// A verified run whose copy judgement goes on over the address's turns: its
// identity held meanwhile (another request's copy of the file is left for a
// later sync).
struct ReplayUploads::Judging {
    Judging(std::unique_ptr<InFlight::Turn> t, VerifiedReplay v, JudgementTurns j, const LevelCounts& c,
            const StoredAccount& o, std::string n)
        : turn(std::move(t)), run(std::move(v)), parts(std::move(j)), readAt(c), owner(o), name(std::move(n)) {}
    std::unique_ptr<InFlight::Turn> turn;
    VerifiedReplay run;
    JudgementTurns parts;
    LevelCounts readAt;  // the level's when the places its parts judge were read
    StoredAccount owner;
    std::string name;
};

// A file whose verification goes on over the address's turns: its identity
// held meanwhile, as while it is judged.
struct ReplayUploads::Verifying {
    std::unique_ptr<VerifyTurns> turns;
    size_t offset = 0, size = 0;  // the file in the request's body
    UploadedReplay upload;
    StoredAccount owner;
    std::string name;
    std::unique_ptr<InFlight::Turn> turn;
};

struct ReplayUploads::Tally {
    int verified = 0, refused = 0, deferred = 0;
    int verifications = 0;  // the verifier's calls
    bool stopped = false;  // the server stops: no more is verified
    const RequestContext* request = nullptr;  // whose replays: its id tags their log lines
};

void ReplayUploads::logFor(const Tally& tally, const std::string& line) {
    // In the form of the request's own line, so that the log summarizes them
    // by kind and client: an upload of a hundred junk files, again and
    // again, would otherwise write a line for each; one account's thousand
    // short runs, a line for each run verified.
    if (!tally.request) return log(line);
    log(tally.request->lineAbout(operationName(Operation::SubmitReplays), line));
}

bool ReplayUploads::chargeBudget(VerifyBudget& budget, int64_t ticks, bool& failed) {
    failed = false;
    if (ticks > budget.ticksLeft) return false;
    bool charged = false;
    if (throttles.chargeThrottle(budget.addressKey, ticks, settings.verifyTicksPerAddressPerHour, now(), HOUR,
                             charged) != StoreStatus::Ok) {
        failed = true;
        return false;
    }
    if (charged) budget.ticksLeft -= ticks;
    return charged;
}

bool ReplayUploads::takeReplay(const std::string& body, size_t offset, size_t size, const std::string& client,
                              const std::vector<StoredAccount>& uploaders, VerifyBudget& budget, Tally& tally,
                              std::unique_ptr<Verifying>& begun) {
    if (size == 0) return true;  // the client's file was missing
    // The header names the replay's player and length, and the bytes its
    // identity: enough to decide whether this upload may be verified at all,
    // before any of the work.
    UploadedReplay upload;
    if (!upload.read(body.data() + offset, size)) {
        logFor(tally, "replay upload unreadable, dropped");
        ++tally.refused;
        return true;
    }
    const MD5Hash& identity = upload.identity();
    const std::string id = identity.getString();
    std::string name;
    const StoredAccount* owner = nullptr;
    if (onlinePlayerName(upload.playerGUID(), name))
        for (const StoredAccount& a : uploaders)
            if (a.nameKey == nameKey(name)) owner = &a;
    if (!owner) {
        // Someone else's replay: recorded nowhere, so its player can still upload it.
        logFor(tally, "replay " + id + " refused: it names another player than the token's");
        ++tally.refused;
        return true;
    }
    std::vector<bool> held;
    if (runs.replaysHeld({identity}, held) != StoreStatus::Ok) return false;
    if (held[0]) return true;
    // Copies of one file arriving at once: one is verified, the others are
    // offered again at their client's next sync, and find it held then.
    std::unique_ptr<InFlight::Turn> turn = verifying.enter(identity);
    if (!turn) {
        logFor(tally, "replay " + id + " of " + name + " " + refusalWords(Refusal::VerifiedForAnotherRequest));
        ++tally.deferred;
        return true;
    }
    bool tooMany = false;
    if (PlayerRefusals(throttles).tooMany(owner->nameKey, now(), settings.refusalsPerPlayerPerDay, tooMany) !=
        StoreStatus::Ok)
        return false;
    if (tooMany) {
        logFor(tally, "replay " + id + " of " + name + " " + refusalWords(Refusal::TooManyRefusedUploadsToday));
        ++tally.refused;
        return true;
    }
    std::string reason;
    if (upload.ticks() <= 0) {
        // No run is that short, and a charge of no ticks or fewer than none
        // would lift the budgets instead of spending them.
        reason = "unreadable: it claims " + std::to_string(upload.ticks()) + " ticks";
    } else if (static_cast<int64_t>(size) > settings.maxReplayBytes) {
        reason = "too long: " + std::to_string(size) + " bytes";
    } else if (upload.ticks() > settings.maxReplayTicks) {
        reason = "too long: " + std::to_string(upload.ticks()) + " ticks";
    } else if (!upload.trailerIsItsIdentity()) {
        // Known by what it holds, not by the identity it claims, so it keeps
        // no other file from being asked for.
        reason = "unreadable: its trailer is not the digest of its content";
    } else {
        bool failed = false;
        if (!chargeBudget(budget, upload.ticks(), failed)) {
            if (failed) return false;
            logFor(tally, "replay " + id + " of " + name + " " + refusalWords(Refusal::VerificationBudgetSpent));
            ++tally.deferred;
            return true;
        }
        const std::vector<uint8_t> bytes(body.begin() + static_cast<std::ptrdiff_t>(offset),
                                         body.begin() + static_cast<std::ptrdiff_t>(offset + size));
        ++tally.verifications;
        begun = std::make_unique<Verifying>();
        begun->turns = verifier.begin(client, bytes);
        begun->offset = offset;
        begun->size = size;
        begun->upload = upload;
        begun->owner = *owner;
        begun->name = name;
        begun->turn = std::move(turn);
        return true;
    }
    return refuse(identity, *owner, name, reason, true, tally);
}

bool ReplayUploads::refuse(const MD5Hash& identity, const StoredAccount& owner, const std::string& name,
                          const std::string& reason, bool record, Tally& tally) {
    if ((record && runs.addRefusedReplay(identity, owner.nameKey, reason, now()) != StoreStatus::Ok) ||
        PlayerRefusals(throttles).count(owner.nameKey, now()) != StoreStatus::Ok)
        return false;
    logFor(tally, "replay " + identity.getString() + " of " + name + " refused: " + reason);
    ++tally.refused;
    return true;
}

bool ReplayUploads::recordVerdict(const std::string& body, Verifying& verified, Tally& tally,
                                 std::unique_ptr<Judging>& judging) {
    const UploadedReplay& upload = verified.upload;
    const StoredAccount& owner = verified.owner;
    const std::string& name = verified.name;
    const MD5Hash& identity = upload.identity();
    const std::string id = identity.getString();
    const VerifyResult& result = verified.turns->result();
    std::string reason;
    if (result.outcome == VerifyOutcome::Stopped) {
        // Abandoned for the stop: no verdict, so nothing is recorded and the
        // client offers it again at its next sync.
        logFor(tally, "replay " + id + " of " + name + " left for a later sync: " + result.reason);
        tally.stopped = true;
        return true;
    }
    if (result.outcome == VerifyOutcome::Failed) {
        // Nothing was found wrong with the replay: it stays unrecorded, and
        // is offered again at a later sync (within the budget, as any).
        logFor(tally,
                   "replay " + id + " of " + name + " refused for now: verification failed: " + result.reason);
        ++tally.refused;
        return true;
    }
    if (result.outcome != VerifyOutcome::Verified) {
        reason = std::string(verifyOutcomeName(result.outcome)) + ": " + result.reason;
    } else if (result.replayHash != identity || result.playerGUID != upload.playerGUID()) {
        reason = "verified replay is not the one uploaded";
    } else {
        const std::vector<uint8_t> bytes(body.begin() + static_cast<std::ptrdiff_t>(verified.offset),
                                         body.begin() + static_cast<std::ptrdiff_t>(verified.offset + verified.size));
        const VerifiedReplay v = verifiedRunOf(result, owner.nameKey, bytes);
        bool held = false;
        if (runs.holdWhileLevelUnfilled(v, now(), held) != StoreStatus::Ok) return false;
        if (held) {
            // Its level's stored runs are not all filled in yet: a copy of
            // one of them could not be told now. The fill judges it later.
            logFor(tally, "replay " + id + " of " + name + " verified: " + std::to_string(v.timeMs) +
                              " ms on level " + v.levelHash.getString() +
                              ", held off the list until the level's stored runs are filled in");
            ++tally.verified;
            return true;
        }
        // Judged against the level's held runs over as many of the
        // address's turns as it takes, the write last.
        std::vector<HeldRun> candidates;
        LevelCounts readAt;
        if (runs.copyCandidates(v, candidates, nullptr, &readAt) != StoreStatus::Ok) return false;
        // What the store's read of the level's runs needs of the upload.
        VerifiedReplay of;
        of.levelHash = v.levelHash;
        of.nameKey = v.nameKey;
        of.pathDigest = v.pathDigest;
        JudgementTurns parts(
            CopyJudgeOfUpload(v.keyChanges, *result.copyRates), candidates,
            [this, of](const std::vector<MD5Hash>& named, std::vector<HeldRun>& part) {
                return runs.copyCandidates(of, part, &named) == StoreStatus::Ok;
            },
            std::chrono::milliseconds(settings.judgingTurnMilliseconds));
        judging = std::make_unique<Judging>(std::move(verified.turn), v, std::move(parts), readAt, owner, name);
        return true;
    }
    return refuse(identity, owner, name, reason, true, tally);
}

bool ReplayUploads::record(Judging& j, Tally& tally) {
    const VerifiedReplay& v = j.run;
    const std::string id = v.replayHash.getString();
    bool best = false, copied = false;
    RunHolder holder;
    const std::string copyReason = COPY_REASON;
    // The write judges only the runs taken since the parts' places were read
    // (the rest by their places, answered from what the parts worked out),
    // unless a run of the level was altered meanwhile.
    if (runs.addJudgedUnlessCopied(v, now(), copyReason, j.parts.judge(), j.readAt, j.parts.byPlace(), best, copied,
                                   holder) != StoreStatus::Ok)
        return false;
    if (!copied) {
        logFor(tally, "replay " + id + " of " + j.name + " verified: " + std::to_string(v.timeMs) + " ms on level " +
                          v.levelHash.getString() + (best ? ", a new best" : ", not a best"));
        ++tally.verified;
        return true;
    }
    // Recorded as refused by the store already, in the same transaction.
    return refuse(v.replayHash, j.owner, j.name,
                  copyReason + " (" + holder.nameKey + ", replay " + holder.replayHash.getString() + ")", false,
                  tally);
}

struct ReplayUploads::Upload {
    Upload(const std::string& b, const RequestContext& c) : body(b), context(c) { tally.request = &context; }
    const std::string& body;
    const RequestContext context;
    bool begun = false;
    SubmitRequest request;
    std::vector<StoredAccount> uploaders;
    VerifyBudget budget;
    Tally tally;
    size_t next = 0;  // the first file not yet taken
    std::unique_ptr<Verifying> verifying;  // the file being verified, while its turns go on
    std::unique_ptr<Judging> judging;  // the judgement of the file last verified, while it goes on
};

bool ReplayUploads::beginUpload(Upload& u, ServiceReply& reply) {
    u.begun = true;
    if (!parseSubmitRequest(u.body, settings.maxWantedPerSync, Replay::MAX_FILE_SIZE, u.request)) {
        reply = ServiceReply::refused(Refusal::MalformedBody);
        return false;
    }
    for (MD5Hash& token : u.request.tokens) {
        StoredAccount a;
        StoreStatus s = accounts.accountOfToken(token, a);
        sodium_memzero(token.digest, sizeof token.digest);
        if (s == StoreStatus::Ok) {
            u.uploaders.push_back(a);
        } else if (s != StoreStatus::NotFound) {
            reply = ServiceReply::storeFailed();
            return false;
        }
    }
    if (u.uploaders.empty()) {
        reply = ServiceReply::ok(submitReply(1), "token refused");
        return false;
    }
    u.budget.ticksLeft = settings.verifyTicksPerRequest;
    u.budget.addressKey = verifyTicksKey(u.context.address);
    return true;
}

bool ReplayUploads::stepUpload(Upload& u, ServiceReply& reply) {
    if (!u.begun && !beginUpload(u, reply)) return true;
    const JudgementTurns::Clock::time_point began = JudgementTurns::Clock::now();
    bool verdictIn = false;  // one verification's verdict a step
    for (;;) {
        if (u.verifying) {
            // A turn of its ticks: the rest waits for the address's next turn.
            if (!u.verifying->turns->playATurn()) return false;
            const std::unique_ptr<Verifying> verified = std::move(u.verifying);
            verdictIn = true;
            if (!recordVerdict(u.body, *verified, u.tally, u.judging)) {
                reply = ServiceReply::storeFailed();
                return true;
            }
            if (u.tally.stopped) {
                reply = ServiceReply::refused(Refusal::ServerStopping);
                return true;
            }
            continue;
        }
        if (u.judging) {
            // A judgement begun goes on (in the verification's turn while
            // that has time left); its rest waits for the address's next turn.
            if (!u.judging->parts.judgeForATurn(began)) return false;
            // A part its turns could not read is not left to the write,
            // which would judge all that is left in one go.
            const bool recorded = !u.judging->parts.unread() && record(*u.judging, u.tally);
            u.judging.reset();
            if (!recorded) {
                reply = ServiceReply::storeFailed();
                return true;
            }
            break;
        }
        if (u.next == u.request.files.size() || verdictIn) break;
        const SubmitRequest::File& f = u.request.files[u.next++];
        if (!takeReplay(u.body, f.offset, f.size, u.context.address, u.uploaders, u.budget, u.tally, u.verifying)) {
            reply = ServiceReply::storeFailed();
            return true;
        }
    }
    if (u.next < u.request.files.size()) return false;
    std::string result = std::to_string(u.request.files.size()) + " replays: " + std::to_string(u.tally.verified) +
                         " verified, " + std::to_string(u.tally.refused) + " refused";
    if (u.tally.deferred) result += ", " + std::to_string(u.tally.deferred) + " left for a later sync";
    reply = ServiceReply::ok(submitReply(0), result);
    return true;
}

ReplayUploads::Steps ReplayUploads::start(const std::string& body, const RequestContext& request) {
    auto upload = std::make_shared<Upload>(body, request);
    return [this, upload](ServiceReply& reply) { return stepUpload(*upload, reply); };
}
