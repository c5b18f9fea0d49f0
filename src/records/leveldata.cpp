#include "leveldata.h"

#include <cstdio>
#include <map>

#include "profilemanager.h"

void LevelData::addScore(const LevelScore& score, bool fromServer) {
    // A server list is summed up by its merge, not traced score by score.
    if (!fromServer) {
        printf("ADDING SCORE");
        printf("LEVELSCORE: time=%d flags=%d replayGUID=%s\n", score.time, score.flags,
               score.replayHash.getString().c_str());
        printf("scores.size=%d\n", static_cast<int>(scores.size()));
    }
    auto stored = scores.insert(score).first;
    if (fromServer) {
        stored->flags |= LevelScore::FROM_SERVER;
        stored->stale = false;
        return;
    }
    printf("after add, scores.size=%d\n", static_cast<int>(scores.size()));
}

void LevelData::prune(const ScoreCacheSettings& settings) {
    std::vector<MD5Hash> dropped;
    prune(settings, dropped);
    for (const MD5Hash& replay : dropped) {
        if (namesReplay(replay)) continue;
        LevelScore named;
        named.replayHash = replay;
        removeReplayFile(named.getLocalFilename(settings.unnamedReplaysRoot));
    }
}

void LevelData::prune(const ScoreCacheSettings& settings, std::vector<MD5Hash>& dropped) {
    printf("PRUNING LEVEL: currently has %d scores\n", static_cast<int>(scores.size()));
    const ProfileManager* profiles = settings.profiles;
    if (!profiles || !profiles->profilesReadWhole()) {
        // Without the real profile list every local player looks like a
        // stranger, and their scores and replays would go.
        printf("players of this machine unknown; keeping every score\n");
        return;
    }
    std::map<MD5Hash, PruneInfo> players;
    int otherScores = 0;
    for (auto it = scores.begin(); it != scores.end();) {
        PruneInfo& pi = players[it->playerGUID];
        bool local = profiles->profileExists(it->playerGUID);
        printf("score time=%d  pi.numScores=%d\n", it->time, pi.numScores);
        bool drop;
        if (it->flags & LevelScore::LOCAL_REPLAY) {
            // Recorded on this machine: only the player's own better replays
            // push it out, never a server list. A player missing from the
            // profile list may be one whose entry was lost with a damaged or
            // deleted profile file, so every player is bounded as a local one.
            drop = pi.ownScores >= LOCAL_PLAYER_LIMIT;
        } else {
            int limit = local ? LOCAL_PLAYER_LIMIT : OTHER_PLAYER_LIMIT;
            drop = pi.numScores >= limit || (!local && otherScores >= OTHER_PLAYERS_LIMIT) || it->stale;
        }
        if (drop) {
            dropped.push_back(it->replayHash);
            it = scores.erase(it);
            continue;
        }
        ++pi.numScores;
        if (it->flags & LevelScore::LOCAL_REPLAY) ++pi.ownScores;
        if (!local) ++otherScores;
        printf("score end time=%d\n", it->time);
        ++it;
    }
    printf("num player ids=%d\n", static_cast<int>(players.size()));
}

bool LevelData::namesReplay(const MD5Hash& replayHash) const {
    for (const LevelScore& s : scores)
        if (s.replayHash == replayHash) return true;
    return false;
}

void LevelData::removeReplayFile(const std::string& file) {
    int ret = remove(file.c_str());
    printf("removed %s, ret=%d\n", file.c_str(), ret);
    if (ret != 0) perror("remove");
}

void LevelData::addReplaysToUpload(std::vector<ReplayUploadInfo>& list, const ScoreCacheSettings& settings) const {
    if (!settings.profiles) return;
    const PlayerProfile& current = settings.profiles->getCurrentProfile();
    const MD5Hash& defaultGUID = settings.profiles->defaultProfile.GUID;
    for (const LevelScore& s : scores) {
        if (s.flags & (LevelScore::FROM_SERVER | LevelScore::NO_UPLOAD)) continue;
        if (s.playerGUID != current.GUID || s.playerGUID == defaultGUID) continue;
        if (!(s.playerGUID.digest[15] & 1)) continue;  // only online players upload
        ReplayUploadInfo info;
        info.replayHash = s.replayHash;
        info.localFilename = s.getLocalFilename(settings.unnamedReplaysRoot);
        info.score = &s;
        list.push_back(info);
        return;
    }
}
