// The score server's list of best scores (the body of its GetScores reply),
// merged into the score cache.
#include <cstdio>
#include <set>
#include <vector>

#include "levelhashtable.h"
#include "profilemanager.h"
#include "recordio.h"

namespace {

// Least bytes of a level record (identity and score count) and a score record.
const int MIN_LEVEL_RECORD = 20;
const int SCORE_RECORD = 36;

struct ServerLevel {
    MD5Hash hash;
    std::vector<LevelScore> scores;
};

// Reads the whole list first, so a damaged reply changes nothing. A level
// listed twice, or with more scores than the cache keeps of a server list, is
// damage too: honest lists never hold them, and merging them costs time for
// nothing.
bool parseScoreList(Qor::ReadFile& in, std::vector<ServerLevel>& out) {
    int32_t version = 0, numLevels = 0;
    if (!records::readInt(in, version) || !records::readInt(in, numLevels)) return false;
    printf("compressed scores: num levels=%d\n", numLevels);
    fflush(stdout);
    if (!records::countFits(in, numLevels, MIN_LEVEL_RECORD)) return false;
    out.resize(static_cast<size_t>(numLevels));
    std::set<MD5Hash> listed;
    for (ServerLevel& level : out) {
        int32_t numScores = 0;
        if (!records::readHash(in, level.hash) || !records::readInt(in, numScores) ||
            !records::countFits(in, numScores, SCORE_RECORD))
            return false;
        if (!listed.insert(level.hash).second) {
            printf("level %s listed twice\n", level.hash.getString().c_str());
            return false;
        }
        if (numScores > LevelData::SERVER_SCORES_LIMIT) {
            printf("%d scores for level %s, more than the %d kept\n", numScores,
                   level.hash.getString().c_str(), LevelData::SERVER_SCORES_LIMIT);
            return false;
        }
        level.scores.resize(static_cast<size_t>(numScores));
        for (LevelScore& s : level.scores) {
            records::readInt(in, s.time);
            records::readHash(in, s.playerGUID);
            records::readHash(in, s.replayHash);
            s.flags = LevelScore::COMPLETED | LevelScore::FROM_SERVER;
        }
    }
    return true;
}

}  // namespace

bool LevelHashTable::loadCompressedScores(Qor::ReadFile& reply) {
    std::vector<ServerLevel> list;
    if (!parseScoreList(reply, list)) {
        printf("the server's score list is damaged; nothing merged\n");
        return false;
    }
    std::vector<MD5Hash> dropped;
    // Whatever this list does not confirm again is dropped by the prunes below.
    for (auto& l : levels)
        for (const LevelScore& s : l.second.scores)
            if (s.flags & LevelScore::FROM_SERVER) s.stale = true;
    // One line per level: the list's size is the server's to choose.
    int ignored = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        LevelData& level = levels[list[i].hash];
        printf("%d level hash=%s levelName=%s num scores=%d\n", static_cast<int>(i),
               list[i].hash.getString().c_str(), level.fileName.c_str(), static_cast<int>(list[i].scores.size()));
        for (const LevelScore& s : list[i].scores) {
            // This machine has its own players' scores; the server may only
            // confirm one it already holds.
            if (settings.profiles && settings.profiles->profileExists(s.playerGUID) && !level.scores.count(s)) {
                ++ignored;
                continue;
            }
            level.addScore(s, true);
        }
        level.prune(settings, dropped);
    }
    if (ignored > 0) printf("%d server scores under players of this machine ignored\n", ignored);
    removeReplayFiles(dropped);
    return true;
}
