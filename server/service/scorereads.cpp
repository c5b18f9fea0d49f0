#include "scorereads.h"

#include <algorithm>
#include <map>
#include <set>

#include "protocolcodec.h"

ScoreReads::ScoreReads(RunStore& s, int64_t wanted) : store(s), maxWantedPerSync(wanted) {}

ServiceReply ScoreReads::getScores(const std::string& body) {
    ScoresRequest request;
    // The parser bounds the levels named to what a client asks at most.
    if (!parseScoresRequest(body, request)) return ServiceReply::refused(Refusal::MalformedBody);
    const int perLevel = std::max(0, std::min<int32_t>(request.perLevel, ProtocolLimits::MAX_SCORES_PER_LEVEL));
    // Each level once, in the order asked, all in one query.
    std::vector<MD5Hash> levels;
    std::set<MD5Hash> seen;
    for (const MD5Hash& level : request.levels)
        if (perLevel > 0 && seen.insert(level).second) levels.push_back(level);
    std::vector<std::vector<StoredScore>> scores;
    if (store.bestScoresOfLevels(levels, perLevel, scores) != StoreStatus::Ok) return ServiceReply::storeFailed();
    std::vector<LevelScores> reply;
    for (size_t i = 0; i < levels.size(); ++i) {
        if (scores[i].empty()) continue;
        LevelScores l;
        l.level = levels[i];
        for (const StoredScore& s : scores[i]) l.scores.push_back({s.timeMs, s.playerGUID, s.replayHash});
        reply.push_back(l);
    }
    return ServiceReply::ok(scoresReply(reply), std::to_string(reply.size()) + " of " + std::to_string(request.levels.size()) +
                                      " levels with scores");
}

ServiceReply ScoreReads::getNeededReplays(const std::string& body) {
    std::vector<MD5Hash> offered;
    if (!parseIdListRequest(body, ProtocolLimits::MAX_IDS, offered)) return ServiceReply::refused(Refusal::MalformedBody);
    std::vector<bool> held;
    if (store.replaysHeld(offered, held) != StoreStatus::Ok) return ServiceReply::storeFailed();
    std::vector<MD5Hash> wanted;
    std::set<MD5Hash> seen;
    for (size_t i = 0; i < offered.size() && static_cast<int64_t>(wanted.size()) < maxWantedPerSync; ++i)
        if (!held[i] && seen.insert(offered[i]).second) wanted.push_back(offered[i]);
    return ServiceReply::ok(idListReply(wanted),
              "wants " + std::to_string(wanted.size()) + " of " + std::to_string(offered.size()));
}

ServiceReply ScoreReads::getReplays(const std::string& body) {
    std::vector<MD5Hash> asked;
    if (!parseIdListRequest(body, ProtocolLimits::MAX_IDS, asked)) return ServiceReply::refused(Refusal::MalformedBody);
    // Two queries whatever is asked: the sizes plan the reply, then the bytes
    // of just what goes in it are read, each replay once however often it is
    // named. (A read a replay kept every worker and the store busy for
    // seconds when a few dozen addresses asked for full replies at once.)
    std::map<MD5Hash, size_t> sizes;
    if (store.replaySizes(asked, sizes) != StoreStatus::Ok) return ServiceReply::storeFailed();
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
    if (store.replaysBytes(going, held) != StoreStatus::Ok) return ServiceReply::storeFailed();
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
    return ServiceReply::ok(replaysReply(files), std::to_string(found) + " of " + std::to_string(asked.size()) + " held, " +
                                       std::to_string(files.size()) + " sent");
}
