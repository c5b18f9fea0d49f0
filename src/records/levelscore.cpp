/*
 * Ranks the scores of a level and ties a score to its replay file.
 */
#include "levelscore.h"

#include "replay.h"

bool LevelScore::operator<(const LevelScore& o) const {
    if (completed() != o.completed()) return completed();
    if (time != o.time) return time < o.time;
    // Equal times from different replays both stay in a set; the player does not count.
    return replayHash < o.replayHash;
}

std::string LevelScore::getLocalFilename(const std::string& unnamedReplaysRoot) const {
    return unnamedReplaysRoot + "/" + replayHash.getString() + ".rep";
}

bool LevelScore::matchesReplayFile(const std::string& file) const {
    Replay header;
    header.loadHeader(file);
    return header.loadStatus == Replay::LOADED && header.playerGUID == playerGUID && header.time == time;
}
