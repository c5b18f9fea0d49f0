#pragma once
// What the score cache knows of one level: its file and its scores.
#include <set>
#include <string>
#include <vector>

#include "levelscore.h"
#include "scorecachelimits.h"
#include "scorecachesettings.h"

// An entry of the upload list handed to the online client.
struct ReplayUploadInfo {
    MD5Hash replayHash;
    std::string localFilename;
    // The score inside its level's set; valid while that set is not changed.
    const LevelScore* score = nullptr;
};

// Scores kept so far for one player during a prune.
struct PruneInfo {
    int numScores = 0;
    int ownScores = 0;  // of them, made from replays on this machine
};

class LevelData {
public:
    // Scores kept per local player, per other player, and other players in
    // all (scorecachelimits.h).
    static constexpr int LOCAL_PLAYER_LIMIT = ScoreCacheLimits::LOCAL_PLAYER_LIMIT;
    static constexpr int OTHER_PLAYER_LIMIT = ScoreCacheLimits::OTHER_PLAYER_LIMIT;
    static constexpr int OTHER_PLAYERS_LIMIT = ScoreCacheLimits::OTHER_PLAYERS_LIMIT;
    // The most scores of one level a server list may hold: the client asks for
    // the best of that many other players, which is all the cache keeps of them.
    static constexpr int SERVER_SCORES_LIMIT = OTHER_PLAYERS_LIMIT * OTHER_PLAYER_LIMIT;

    bool seen = false;     // found by this run's level scan
    std::string fileName;  // the level file as the file system names it
    std::set<LevelScore> scores;

    // Inserts a score unless an equal one is stored. From the server, the
    // stored score is marked as listed there and no longer stale, untraced
    // (the merge sums up the list).
    void addScore(const LevelScore& score, bool fromServer);
    // Keeps the 5 best scores of each local player and the best of each of the
    // 10 best other players, and drops stale server scores. A score made from a
    // replay on this machine is bounded only by its player's 5 best such
    // scores, whoever the player, and never dropped as stale. Deletes the
    // replay files of the dropped scores that no kept score of this level
    // still names. Does nothing when the local players are unknown.
    void prune(const ScoreCacheSettings& settings);
    // The same, but touches no file: appends the replay identities of the
    // dropped scores to `dropped`, for the caller to delete once it knows no
    // other level names them.
    void prune(const ScoreCacheSettings& settings, std::vector<MD5Hash>& dropped);
    // Some score of this level names that replay.
    bool namesReplay(const MD5Hash& replayHash) const;
    // Deletes a replay file, reporting a failure on standard output.
    static void removeReplayFile(const std::string& file);
    // Appends the best score of the current (online) player that the server has
    // not got yet.
    void addReplaysToUpload(std::vector<ReplayUploadInfo>& list, const ScoreCacheSettings& settings) const;
};
