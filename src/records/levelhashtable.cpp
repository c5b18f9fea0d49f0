/*
 * Gathers replay scores per level or under a saved name and picks from them for upload or
 * playback. Whatever drops scores from a level collects their replay identities first and changes
 * the map. Only then does removeReplayFiles ask the remaining levels whether a file is still
 * named, since one replay can be listed by several.
 */
#include "levelhashtable.h"

#include <cstdio>

#include "qrandom.h"
#include "replay.h"
#include "utils.h"

namespace {

// Works on unsigned bytes, so bytes above 127 sort after the ASCII letters whatever the sign of
// char; only A to Z are folded.
unsigned char lowerByte(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

}  // namespace

bool CaseInsensitiveStringComparator::operator()(const std::string& a, const std::string& b) const {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = lowerByte(a[i]), y = lowerByte(b[i]);
        if (x != y) return x < y;
    }
    // One name is a prefix of the other: "lev" sorts before "level", while "Lev" and "lev" are
    // equal keys.
    return a.size() < b.size();
}

void LevelHashTable::addScoreFromReplay(const Replay& replay, const std::string& fileName) {
    // Tested before the map is touched, because levels[] below would create an entry for the
    // level.
    if (replay.loadStatus == Replay::UNREADABLE || replay.loadStatus == Replay::WRONG_VERSION) return;
    LevelScore score;
    score.time = replay.time;
    score.flags = replay.completed ? (LevelScore::COMPLETED | LevelScore::LOCAL_REPLAY) : LevelScore::LOCAL_REPLAY;
    score.playerGUID = replay.playerGUID;
    score.replayHash = replay.replayHash;
    if (fileName.empty()) {
        levels[replay.levelHash].addScore(score, false);
        return;
    }
    // A second replay under the same name, in whatever letter case, replaces the first one's level
    // and score.
    NamedReplayInfo& info = namedReplays[fileName];
    info.levelHash = replay.levelHash;
    info.score = score;
}

void LevelHashTable::pruneLevel(const MD5Hash& levelHash) {
    std::vector<MD5Hash> dropped;
    levels[levelHash].prune(settings, dropped);
    removeReplayFiles(dropped);
}

void LevelHashTable::removeReplayFiles(const std::vector<MD5Hash>& dropped) {
    for (const MD5Hash& replay : dropped) {
        bool named = false;
        for (const auto& l : levels) named = named || l.second.namesReplay(replay);
        // Another score may name the same file: a forged server score can carry
        // the identity of one of this machine's replays.
        if (named) continue;
        LevelScore s;
        s.replayHash = replay;
        LevelData::removeReplayFile(s.getLocalFilename(settings.unnamedReplaysRoot));
    }
}

void LevelHashTable::deleteScoresForMissingLevels() {
    bool anySeen = false;
    for (const auto& l : levels) anySeen = anySeen || l.second.seen;
    if (!anySeen) {
        if (!levels.empty()) printf("the level scan found no level at all; keeping every score\n");
        return;
    }
    std::vector<MD5Hash> dropped;
    for (auto it = levels.begin(); it != levels.end();) {
        if (it->second.seen) {
            ++it;
            continue;
        }
        // Copied before the erase destroys the set. The files wait until the loop ends, so only
        // surviving levels can keep one.
        for (const LevelScore& s : it->second.scores) dropped.push_back(s.replayHash);
        it = levels.erase(it);
    }
    removeReplayFiles(dropped);
}

void LevelHashTable::deleteScoreByHash(const MD5Hash& replayHash) {
    for (auto& l : levels) {
        std::set<LevelScore>& scores = l.second.scores;
        for (auto it = scores.begin(); it != scores.end(); ++it) {
            // The set is ordered by completion and time before identity, so finding an identity
            // takes a linear walk.
            if (it->replayHash == replayHash) {
                scores.erase(it);
                break;
            }
        }
    }
}

void LevelHashTable::getReplaysToUpload(std::vector<ReplayUploadInfo>& list) {
    list.clear();
    for (const auto& l : levels) l.second.addReplaysToUpload(list, settings);
}

void LevelHashTable::getAllLevelHashes(std::vector<MD5Hash>& list) const {
    for (const auto& l : levels) list.push_back(l.first);
}

std::string LevelHashTable::randomReplay() {
    std::vector<std::string> files;
    for (const auto& l : levels) {
        for (const LevelScore& s : l.second.scores) {
            if (!s.completed()) continue;
            std::string file = s.getLocalFilename(settings.unnamedReplaysRoot);
            // When the previous pick is the sole candidate, the result is empty and
            // lastRandomReplay stays as it was.
            if (file != lastRandomReplay && fileExists(file)) files.push_back(file);
        }
    }
    if (files.empty()) return std::string();
    lastRandomReplay = files[static_cast<size_t>(Qor::qrand()) % files.size()];
    return lastRandomReplay;
}
