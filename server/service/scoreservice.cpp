#include "scoreservice.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include <sodium.h>

#include "copyjudge.h"
#include "playername.h"
#include "protocolcodec.h"
#include "replay.h"
#include "uploadedreplay.h"
#include "verifiedrun.h"

namespace {

ServiceReply badRequest(const char* why) {
    ServiceReply r;
    r.status = 400;
    r.result = why;
    return r;
}

ServiceReply storeFailed() {
    ServiceReply r;
    r.status = 500;
    r.result = "store failed";
    return r;
}

// Verification abandoned for a stop: the client keeps its replays and offers
// them again at its next sync.
ServiceReply serverStopping() {
    ServiceReply r;
    r.status = 503;
    r.result = "server stopping";
    return r;
}

ServiceReply ok(std::string body, std::string result) {
    ServiceReply r;
    r.body = std::move(body);
    r.result = std::move(result);
    return r;
}


std::string refusalsKey(const std::string& key) { return "refused-uploads:" + key; }
std::string verifyTicksKey(const std::string& address) { return "verify-ticks:" + address; }
const int64_t DAY = 24 * 3600;
const int64_t HOUR = 3600;

}  // namespace

ScoreService::ScoreService(ScoreStore& s, AccountService& a, VerifyPool& v, const LevelTiers& l,
                           const ServiceSettings& set, Clock c, Log lg)
    : store(s),
      accounts(a),
      verifier(v),
      bounds(set.maxWantedPerSync, set.maxReplayBytes),
      levels(l),
      settings(set),
      now(std::move(c)),
      log(std::move(lg)) {}

size_t ScoreService::maxBody(Operation op) const { return bounds.maxBody(op); }

size_t ScoreService::replyBound(Operation op, const std::string& body) const { return bounds.replyBound(op, body); }

ServiceReply ScoreService::handle(Operation op, const std::string& body, const RequestContext& request) {
    Steps steps = start(op, body, request);
    ServiceReply reply;
    while (!steps(reply)) {
    }
    return reply;
}

ScoreService::Steps ScoreService::start(Operation op, const std::string& body, const RequestContext& request) {
    if (op == Operation::SubmitReplays) {
        auto upload = std::make_shared<Upload>(body, request);
        return [this, upload](ServiceReply& reply) { return stepUpload(*upload, reply); };
    }
    return [this, op, &body, request](ServiceReply& reply) {
        reply = handleAtOnce(op, body, request);
        return true;
    };
}

ServiceReply ScoreService::handleAtOnce(Operation op, const std::string& body, const RequestContext& request) {
    switch (op) {
        case Operation::CreateProfile:
            return login(body, true, request);
        case Operation::RetrieveProfile:
            return login(body, false, request);
        case Operation::UpdateUnlockedLevels:
            return updateUnlocked(body);
        case Operation::GetScores:
            return getScores(body);
        case Operation::GetNeededReplays:
            return getNeededReplays(body);
        case Operation::SubmitReplays:
            break;  // in steps
        case Operation::GetReplays:
            return getReplays(body);
        case Operation::Unknown:
            break;
    }
    ServiceReply r;
    r.status = 404;
    r.result = "no such operation";
    return r;
}

ServiceReply ScoreService::login(const std::string& body, bool create, const RequestContext& context) {
    LoginRequest request;
    if (!parseLoginRequest(body, request)) return badRequest("malformed");
    LoginOutcome o = create ? accounts.create(request, context) : accounts.retrieve(request, context);
    sodium_memzero(request.passwordHash.digest, sizeof request.passwordHash.digest);
    if (o.storeFailed) return storeFailed();
    std::string result = "code " + std::to_string(o.code) + " (" + o.why + ")";
    if (o.code != LOGIN_OK) return ok(loginReply(o.code), result);
    ServiceReply r = ok(loginReply(o.token, o.playerGUID), result);
    sodium_memzero(o.token.digest, sizeof o.token.digest);
    return r;
}

ServiceReply ScoreService::updateUnlocked(const std::string& body) {
    UnlockRequest request;
    if (!parseUnlockRequest(body, request)) return badRequest("malformed");
    StoredAccount account;
    StoreStatus s = accounts.accountOfToken(request.token, account);
    sodium_memzero(request.token.digest, sizeof request.token.digest);
    if (s == StoreStatus::NotFound) {
        // Nothing changes: every value comes back locked, and the client keeps
        // the higher of its own and these.
        const int32_t none[UNLOCK_TIERS] = {-1, -1, -1, -1, -1, -1};
        return ok(unlockReply(1, none), "token refused");
    }
    if (s != StoreStatus::Ok) return storeFailed();
    std::vector<MD5Hash> won;
    if (store.levelsWon(account.nameKey, won) != StoreStatus::Ok) return storeFailed();
    int32_t byRule[UNLOCK_TIERS], now[UNLOCK_TIERS];
    unlockedByRule(settings.unlock, levels, won, byRule);
    if (store.raiseUnlocked(account.nameKey, byRule, now) != StoreStatus::Ok) return storeFailed();
    std::string result = "unlocked";
    for (int32_t v : now) result += " " + std::to_string(v);
    return ok(unlockReply(0, now), result);
}

ServiceReply ScoreService::getScores(const std::string& body) {
    ScoresRequest request;
    // The parser bounds the levels named to what a client asks at most.
    if (!parseScoresRequest(body, request)) return badRequest("malformed");
    const int perLevel = std::max(0, std::min<int32_t>(request.perLevel, ProtocolLimits::MAX_SCORES_PER_LEVEL));
    // Each level once, in the order asked, all in one query.
    std::vector<MD5Hash> levels;
    std::set<MD5Hash> seen;
    for (const MD5Hash& level : request.levels)
        if (perLevel > 0 && seen.insert(level).second) levels.push_back(level);
    std::vector<std::vector<StoredScore>> scores;
    if (store.bestScoresOfLevels(levels, perLevel, scores) != StoreStatus::Ok) return storeFailed();
    std::vector<LevelScores> reply;
    for (size_t i = 0; i < levels.size(); ++i) {
        if (scores[i].empty()) continue;
        LevelScores l;
        l.level = levels[i];
        for (const StoredScore& s : scores[i]) l.scores.push_back({s.timeMs, s.playerGUID, s.replayHash});
        reply.push_back(l);
    }
    return ok(scoresReply(reply), std::to_string(reply.size()) + " of " + std::to_string(request.levels.size()) +
                                      " levels with scores");
}

ServiceReply ScoreService::getNeededReplays(const std::string& body) {
    std::vector<MD5Hash> offered;
    if (!parseIdListRequest(body, ProtocolLimits::MAX_IDS, offered)) return badRequest("malformed");
    std::vector<bool> held;
    if (store.replaysHeld(offered, held) != StoreStatus::Ok) return storeFailed();
    std::vector<MD5Hash> wanted;
    std::set<MD5Hash> seen;
    for (size_t i = 0; i < offered.size() && static_cast<int64_t>(wanted.size()) < settings.maxWantedPerSync; ++i)
        if (!held[i] && seen.insert(offered[i]).second) wanted.push_back(offered[i]);
    return ok(idListReply(wanted),
              "wants " + std::to_string(wanted.size()) + " of " + std::to_string(offered.size()));
}

struct ScoreService::VerifyBudget {
    int64_t ticksLeft = 0;    // of the request's budget
    std::string addressKey;  // the address's budget in the store
};

struct ScoreService::Tally {
    int verified = 0, refused = 0, deferred = 0;
    int verifications = 0;  // the verifier's calls
    bool stopped = false;  // the server stops: no more is verified
    const RequestContext* request = nullptr;  // whose replays: its id tags their log lines
};

void ScoreService::logFor(const Tally& tally, const std::string& line) {
    log(tally.request ? tally.request->tagged(line) : line);
}

void ScoreService::logRefusal(const Tally& tally, const std::string& line) {
    // In the form of the request's own line, so that the log summarizes them
    // by kind and client: an upload of a hundred junk files, again and
    // again, would otherwise write a line for each.
    if (!tally.request) return log(line);
    log(tally.request->tagged(std::string(operationName(Operation::SubmitReplays)) + " from " +
                              tally.request->address + ": " + line));
}

bool ScoreService::chargeBudget(VerifyBudget& budget, int64_t ticks, bool& failed) {
    failed = false;
    if (ticks > budget.ticksLeft) return false;
    bool charged = false;
    if (store.chargeThrottle(budget.addressKey, ticks, settings.verifyTicksPerAddressPerHour, now(), HOUR,
                             charged) != StoreStatus::Ok) {
        failed = true;
        return false;
    }
    if (charged) budget.ticksLeft -= ticks;
    return charged;
}

bool ScoreService::takeReplay(const std::string& body, size_t offset, size_t size,
                              const std::vector<StoredAccount>& uploaders, VerifyBudget& budget, Tally& tally) {
    if (size == 0) return true;  // the client's file was missing
    // The header names the replay's player and length, and the bytes its
    // identity: enough to decide whether this upload may be verified at all,
    // before any of the work.
    UploadedReplay upload;
    if (!upload.read(body.data() + offset, size)) {
        logRefusal(tally, "replay upload unreadable, dropped");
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
        logRefusal(tally, "replay " + id + " refused: it names another player than the token's");
        ++tally.refused;
        return true;
    }
    std::vector<bool> held;
    if (store.replaysHeld({identity}, held) != StoreStatus::Ok) return false;
    if (held[0]) return true;
    // Copies of one file arriving at once: one is verified, the others wait
    // for its verdict and find it held.
    InFlight::Turn turn = verifying.enter(identity);
    if (turn.waited()) {
        if (store.replaysHeld({identity}, held) != StoreStatus::Ok) return false;
        if (held[0]) return true;
    }
    ThrottleState t;
    if (store.readThrottle(refusalsKey(owner->nameKey), t) != StoreStatus::Ok) return false;
    if (t.count >= settings.refusalsPerPlayerPerDay && now() - t.windowStart <= DAY) {
        logRefusal(tally, "replay " + id + " of " + name + " dropped unverified: too many refused uploads today");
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
            logRefusal(tally, "replay " + id + " of " + name + " left for a later sync: the verification budget is spent");
            ++tally.deferred;
            return true;
        }
        const std::vector<uint8_t> bytes(body.begin() + static_cast<std::ptrdiff_t>(offset),
                                         body.begin() + static_cast<std::ptrdiff_t>(offset + size));
        return verifyAndRecord(bytes, upload, *owner, name, tally);
    }
    return refuse(identity, *owner, name, reason, true, tally);
}

bool ScoreService::refuse(const MD5Hash& identity, const StoredAccount& owner, const std::string& name,
                          const std::string& reason, bool record, Tally& tally) {
    ThrottleState t;
    if ((record && store.addRefusedReplay(identity, owner.nameKey, reason, now()) != StoreStatus::Ok) ||
        store.bumpThrottle(refusalsKey(owner.nameKey), now(), DAY, t) != StoreStatus::Ok)
        return false;
    logRefusal(tally, "replay " + identity.getString() + " of " + name + " refused: " + reason);
    ++tally.refused;
    return true;
}

bool ScoreService::verifyAndRecord(const std::vector<uint8_t>& bytes, const UploadedReplay& upload,
                                   const StoredAccount& owner, const std::string& name, Tally& tally) {
    const MD5Hash& identity = upload.identity();
    const std::string id = identity.getString();
    ++tally.verifications;
    const VerifyResult result = verifier.verify(bytes);
    std::string reason;
    if (result.outcome == VerifyOutcome::Stopped) {
        // Abandoned for the stop: no verdict, so nothing is recorded and the
        // client offers it again at its next sync.
        logRefusal(tally, "replay " + id + " of " + name + " left for a later sync: " + result.reason);
        tally.stopped = true;
        return true;
    }
    if (result.outcome == VerifyOutcome::Failed) {
        // Nothing was found wrong with the replay: it stays unrecorded, and
        // is offered again at a later sync (within the budget, as any).
        logRefusal(tally,
                   "replay " + id + " of " + name + " refused for now: verification failed: " + result.reason);
        ++tally.refused;
        return true;
    }
    if (result.outcome != VerifyOutcome::Verified) {
        reason = std::string(verifyOutcomeName(result.outcome)) + ": " + result.reason;
    } else if (result.replayHash != identity || result.playerGUID != upload.playerGUID()) {
        reason = "verified replay is not the one uploaded";
    } else {
        const VerifiedReplay v = verifiedRunOf(result, owner.nameKey, bytes);
        bool held = false;
        if (store.holdWhileLevelUnfilled(v, now(), held) != StoreStatus::Ok) return false;
        if (held) {
            // Its level's stored runs are not all filled in yet: a copy of
            // one of them could not be told now. The fill judges it later.
            logFor(tally, "replay " + id + " of " + name + " verified: " + std::to_string(v.timeMs) +
                              " ms on level " + v.levelHash.getString() +
                              ", held off the list until the level's stored runs are filled in");
            ++tally.verified;
            return true;
        }
        bool best = false, copied = false;
        RunHolder holder;
        const std::string copyReason = COPY_REASON;
        if (store.addVerifiedUnlessCopied(v, now(), copyReason, CopyJudgeOfUpload(v.keyChanges, *result.copyRates), best, copied,
                                          holder) != StoreStatus::Ok)
            return false;
        if (!copied) {
            logFor(tally, "replay " + id + " of " + name + " verified: " + std::to_string(v.timeMs) +
                              " ms on level " + v.levelHash.getString() +
                              (best ? ", a new best" : ", not a best"));
            ++tally.verified;
            return true;
        }
        // Recorded as refused by the store already, in the same transaction.
        return refuse(identity, owner, name,
                      copyReason + " (" + holder.nameKey + ", replay " + holder.replayHash.getString() + ")", false,
                      tally);
    }
    return refuse(identity, owner, name, reason, true, tally);
}

struct ScoreService::Upload {
    Upload(const std::string& b, const RequestContext& c) : body(b), context(c) { tally.request = &context; }
    const std::string& body;
    const RequestContext context;
    bool begun = false;
    SubmitRequest request;
    std::vector<StoredAccount> uploaders;
    VerifyBudget budget;
    Tally tally;
    size_t next = 0;  // the first file not yet taken
};

bool ScoreService::beginUpload(Upload& u, ServiceReply& reply) {
    u.begun = true;
    if (!parseSubmitRequest(u.body, settings.maxWantedPerSync, Replay::MAX_FILE_SIZE, u.request)) {
        reply = badRequest("malformed");
        return false;
    }
    for (MD5Hash& token : u.request.tokens) {
        StoredAccount a;
        StoreStatus s = accounts.accountOfToken(token, a);
        sodium_memzero(token.digest, sizeof token.digest);
        if (s == StoreStatus::Ok) {
            u.uploaders.push_back(a);
        } else if (s != StoreStatus::NotFound) {
            reply = storeFailed();
            return false;
        }
    }
    if (u.uploaders.empty()) {
        reply = ok(submitReply(1), "token refused");
        return false;
    }
    u.budget.ticksLeft = settings.verifyTicksPerRequest;
    u.budget.addressKey = verifyTicksKey(u.context.address);
    return true;
}

bool ScoreService::stepUpload(Upload& u, ServiceReply& reply) {
    if (!u.begun && !beginUpload(u, reply)) return true;
    const int verifiedBefore = u.tally.verifications;
    while (u.next < u.request.files.size() && u.tally.verifications == verifiedBefore) {
        const SubmitRequest::File& f = u.request.files[u.next++];
        if (!takeReplay(u.body, f.offset, f.size, u.uploaders, u.budget, u.tally)) {
            reply = storeFailed();
            return true;
        }
        if (u.tally.stopped) {
            reply = serverStopping();
            return true;
        }
    }
    if (u.next < u.request.files.size()) return false;
    std::string result = std::to_string(u.request.files.size()) + " replays: " + std::to_string(u.tally.verified) +
                         " verified, " + std::to_string(u.tally.refused) + " refused";
    if (u.tally.deferred) result += ", " + std::to_string(u.tally.deferred) + " left for a later sync";
    reply = ok(submitReply(0), result);
    return true;
}

ServiceReply ScoreService::getReplays(const std::string& body) {
    std::vector<MD5Hash> asked;
    if (!parseIdListRequest(body, ProtocolLimits::MAX_IDS, asked)) return badRequest("malformed");
    // Two queries whatever is asked: the sizes plan the reply, then the bytes
    // of just what goes in it are read, each replay once however often it is
    // named. (A read a replay kept every worker and the store busy for
    // seconds when a few dozen addresses asked for full replies at once.)
    std::map<MD5Hash, size_t> sizes;
    if (store.replaySizes(asked, sizes) != StoreStatus::Ok) return storeFailed();
    // The client reads no reply past its bound: the entries that fit go now,
    // and the client asks again for the rest.
    size_t total = 8;
    size_t sent = 0;
    for (const MD5Hash& id : asked) {
        auto size = sizes.find(id);
        const size_t bytes = size == sizes.end() ? 0 : size->second;
        if (total + 4 + bytes > ProtocolLimits::MAX_REPLY_BYTES) break;
        total += 4 + bytes;
        ++sent;
    }
    const std::vector<MD5Hash> going(asked.begin(), asked.begin() + static_cast<std::ptrdiff_t>(sent));
    std::map<MD5Hash, std::vector<uint8_t>> held;
    if (store.replaysBytes(going, held) != StoreStatus::Ok) return storeFailed();
    std::vector<const std::vector<uint8_t>*> files;
    files.reserve(going.size());
    int found = 0;
    for (const MD5Hash& id : going) {
        auto it = held.find(id);
        // A replay that changed between the two queries goes as not held:
        // the reply stays within what was planned.
        const auto planned = sizes.find(id);
        const bool has = it != held.end() && planned != sizes.end() && it->second.size() == planned->second;
        found += has ? 1 : 0;
        files.push_back(has ? &it->second : nullptr);
    }
    return ok(replaysReply(files), std::to_string(found) + " of " + std::to_string(asked.size()) + " held, " +
                                       std::to_string(files.size()) + " sent");
}
