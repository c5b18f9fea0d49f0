#include "sqlscorestore.h"

#include <ctime>

#include "schemamigrations.h"
#include "storestatements.h"

using S = StoreStatements;

SqlScoreStore::SqlScoreStore(Log log)
    : transactions(*this, std::move(log)),
      accounts(transactions),
      runs(transactions),
      throttles(transactions) {}

SqlScoreStore::~SqlScoreStore() = default;

void SqlScoreStore::say(const std::string& line) const { transactions.say(line); }

void SqlScoreStore::startPool(int bound, std::unique_ptr<StoreConnection> c) {
    transactions.startPool(bound, std::move(c));
}

int SqlScoreStore::migrate(StoreConnection& c, std::string& error) {
    auto fail = [&](int code, const std::string& what) {
        error = what + ": " + oneLine(c.lastError());
        c.rollback();
        return code;
    };
    if (!c.begin() || !c.lockForMigration() || !c.run(SCHEMA_MIGRATIONS_TABLE) || !c.commit())
        return fail(2, "schema_migrations");
    for (const SchemaMigration& m : sqliteMigrations()) {
        const std::string name = "migration " + std::to_string(m.version);
        if (!c.begin() || !c.lockForMigration()) return fail(3, name);
        SqlRows applied;
        bool ok = c.run(S::MIGRATION_APPLIED, SqlParams().integer(m.version), &applied);
        if (ok && applied.empty()) {
            for (const char* sql : m.statements) ok = ok && c.run(sql);
            ok = ok && c.run(S::MIGRATION_RECORD, SqlParams().integer(m.version).text(m.name).integer(
                                                      static_cast<int64_t>(std::time(nullptr))));
        }
        if (!ok || !c.commit()) return fail(4, name);
    }
    return 0;
}

int SqlScoreStore::schemaVersion() {
    int version = -1;
    transactions.read([&](StoreConnection& db) {
        SqlRows r;
        if (db.run(S::SCHEMA_VERSION, SqlParams(), &r) && r.size() == 1 && !r.isNull(0, 0))
            version = static_cast<int>(r.integer(0, 0));
        return StoreStatus::Ok;
    });
    return version;
}

StoreStatus SqlScoreStore::createAccount(const StoredAccount& account, const std::string& firstTokenDigest,
                                         int64_t now) {
    return accounts.createAccount(account, firstTokenDigest, now);
}

StoreStatus SqlScoreStore::findAccount(const std::string& nameKey, StoredAccount& out) {
    return accounts.findAccount(nameKey, out);
}

StoreStatus SqlScoreStore::setPasswordHash(const std::string& nameKey, const std::string& passwordHash) {
    return accounts.setPasswordHash(nameKey, passwordHash);
}

StoreStatus SqlScoreStore::addToken(const std::string& nameKey, const std::string& tokenDigest, int64_t now,
                                    int keepPerAccount) {
    return accounts.addToken(nameKey, tokenDigest, now, keepPerAccount);
}

StoreStatus SqlScoreStore::accountOfToken(const std::string& tokenDigest, StoredAccount& out) {
    return accounts.accountOfToken(tokenDigest, out);
}

StoreStatus SqlScoreStore::raiseUnlocked(const std::string& nameKey, const int32_t atLeast[STORE_TIERS],
                                         int32_t out[STORE_TIERS]) {
    return accounts.raiseUnlocked(nameKey, atLeast, out);
}

StoreStatus SqlScoreStore::replaysHeld(const std::vector<MD5Hash>& replays, std::vector<bool>& held) {
    return runs.replaysHeld(replays, held);
}

StoreStatus SqlScoreStore::addVerifiedReplay(const VerifiedReplay& replay, int64_t now, bool& becameBest) {
    return runs.addVerifiedReplay(replay, now, becameBest);
}

StoreStatus SqlScoreStore::addVerifiedUnlessCopied(const VerifiedReplay& replay, int64_t now,
                                                   const std::string& copyReason, const CopyJudge& judge,
                                                   bool& becameBest, bool& copied, RunHolder& holder) {
    return runs.addVerifiedUnlessCopied(replay, now, copyReason, judge, becameBest, copied, holder);
}

StoreStatus SqlScoreStore::runsWithoutFingerprints(int limit, std::vector<UnprintedRun>& out) {
    return runs.runsWithoutFingerprints(limit, out);
}

StoreStatus SqlScoreStore::setRunFingerprints(const MD5Hash& replayHash, const MD5Hash& pathDigest,
                                              const std::vector<uint64_t>& fingerprints,
                                              const std::vector<uint8_t>& keyChanges) {
    return runs.setRunFingerprints(replayHash, pathDigest, fingerprints, keyChanges);
}

StoreStatus SqlScoreStore::passOverRun(const MD5Hash& replayHash) { return runs.passOverRun(replayHash); }

StoreStatus SqlScoreStore::retryPassedOverRuns() { return runs.retryPassedOverRuns(); }

StoreStatus SqlScoreStore::holdWhileLevelUnfilled(const VerifiedReplay& replay, int64_t now, bool& held) {
    return runs.holdWhileLevelUnfilled(replay, now, held);
}

StoreStatus SqlScoreStore::heldUploadsReady(int limit, std::vector<UnprintedRun>& out) {
    return runs.heldUploadsReady(limit, out);
}

StoreStatus SqlScoreStore::releaseHeldUpload(const VerifiedReplay& replay, const std::string& copyReason,
                                             const CopyJudge& judge, bool& becameBest, bool& copied,
                                             RunHolder& holder) {
    return runs.releaseHeldUpload(replay, copyReason, judge, becameBest, copied, holder);
}

StoreStatus SqlScoreStore::dropHeldUpload(const MD5Hash& replayHash) {
    return runs.dropHeldUpload(replayHash);
}

StoreStatus SqlScoreStore::addRefusedReplay(const MD5Hash& replayHash, const std::string& nameKey,
                                            const std::string& reason, int64_t now) {
    return runs.addRefusedReplay(replayHash, nameKey, reason, now);
}

StoreStatus SqlScoreStore::bestScores(const MD5Hash& levelHash, int limit, std::vector<StoredScore>& out) {
    return runs.bestScores(levelHash, limit, out);
}

StoreStatus SqlScoreStore::bestScoresOfLevels(const std::vector<MD5Hash>& levels, int limit,
                                              std::vector<std::vector<StoredScore>>& out) {
    return runs.bestScoresOfLevels(levels, limit, out);
}

StoreStatus SqlScoreStore::replaySizes(const std::vector<MD5Hash>& replays, std::map<MD5Hash, size_t>& out) {
    return runs.replaySizes(replays, out);
}

StoreStatus SqlScoreStore::replaysBytes(const std::vector<MD5Hash>& replays,
                                        std::map<MD5Hash, std::vector<uint8_t>>& out) {
    return runs.replaysBytes(replays, out);
}

StoreStatus SqlScoreStore::levelsWon(const std::string& nameKey, std::vector<MD5Hash>& out) {
    return runs.levelsWon(nameKey, out);
}

StoreStatus SqlScoreStore::bumpThrottle(const std::string& key, int64_t now, int64_t windowSeconds,
                                        ThrottleState& after) {
    return throttles.bumpThrottle(key, now, windowSeconds, after);
}

StoreStatus SqlScoreStore::readThrottle(const std::string& key, ThrottleState& out) {
    return throttles.readThrottle(key, out);
}

StoreStatus SqlScoreStore::clearThrottle(const std::string& key) { return throttles.clearThrottle(key); }

StoreStatus SqlScoreStore::chargeThrottle(const std::string& key, int64_t amount, int64_t limit, int64_t now,
                                          int64_t windowSeconds, bool& charged) {
    return throttles.chargeThrottle(key, amount, limit, now, windowSeconds, charged);
}
