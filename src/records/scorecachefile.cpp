// "scorecache.dat": the score cache kept from one run to the next.
#include <cstdio>

#include "atomicfile.h"
#include "levelhashtable.h"
#include "recordio.h"
#include "scorecachelimits.h"
#include "utils.h"
#include "vectorwritefile.h"

int CACHE_MAGIC = magicFromString("QVCa");

namespace {

// The stored name of a level file: one longer than the reader takes would cost
// the whole cache at the next start, so it is left out, and the folder scan
// names the level again.
const std::string& storedFileName(const std::string& name) {
    // Static, because the function returns a reference that must outlive the call.
    static const std::string none;
    return name.size() <= static_cast<size_t>(Qor::ReadFile::MAX_STRING) ? name : none;
}

}  // namespace

// Adds up what buildCacheFile would write, so the two must change together. The fixed 16 bytes are
// magic, version and the two counts. One level with a 10-byte name and 2 scores, plus one campaign
// record, gives 16 + 24 + (24 + 10 + 2 * 40) = 154.
int64_t LevelHashTable::cacheFileSize() const {
    int64_t size = 3 * 4 + 4 + static_cast<int64_t>(mainGameScores.size()) * ScoreCacheLimits::CAMPAIGN_RECORD;
    for (const auto& l : levels)
        size += ScoreCacheLimits::MIN_LEVEL_RECORD + static_cast<int64_t>(storedFileName(l.second.fileName).size()) +
                static_cast<int64_t>(l.second.scores.size()) * ScoreCacheLimits::SCORE_RECORD;
    return size;
}

std::vector<char> LevelHashTable::buildCacheFile() const {
    std::vector<char> bytes;
    Qor::VectorWriteFile out(&bytes);
    records::writeInt(out, CACHE_MAGIC);
    records::writeInt(out, CACHE_VERSION);
    records::writeInt(out, static_cast<int32_t>(levels.size()));
    for (const auto& l : levels) {
        records::writeHash(out, l.first);
        // The same substitution as in cacheFileSize; writing the raw name here would make the
        // computed size wrong for a name that is too long.
        records::writeString(out, storedFileName(l.second.fileName));
        records::writeInt(out, static_cast<int32_t>(l.second.scores.size()));
        for (const LevelScore& s : l.second.scores) {
            records::writeInt(out, s.time);
            records::writeInt(out, s.flags);
            records::writeHash(out, s.playerGUID);
            records::writeHash(out, s.replayHash);
        }
    }
    records::writeInt(out, static_cast<int32_t>(mainGameScores.size()));
    for (const MainGameScore& m : mainGameScores) {
        records::writeInt(out, m.difficulty);
        records::writeInt(out, m.time);
        records::writeHash(out, m.playerGUID);
    }
    return bytes;
}

bool LevelHashTable::saveCache(const std::string& path) {
    // keepAside sets blockedPath when it could not put the old file aside. That file is then the
    // only copy of its scores, and a save would replace it.
    if (blockedPath == path) {
        records::reportBlockedSave(path);
        return false;
    }
    // Computed from the tables, so a cache that is too large is refused before its bytes are built
    // in memory.
    const int64_t size = cacheFileSize();
    if (size > ScoreCacheLimits::MAX_FILE_SIZE) {
        // The reader would move such a file aside unread, and every server and
        // campaign score with it: the old file stays.
        printAndLog("not saving %s: %lld bytes, more than the cache may hold (%lld)", path.c_str(),
                    static_cast<long long>(size), static_cast<long long>(ScoreCacheLimits::MAX_FILE_SIZE));
        return false;
    }
    return Qor::writeFileAtomic(path, buildCacheFile());
}

// Expects the reader just past magic and version, which loadCache has read. Levels go into the
// table as they are read, so a false return leaves the earlier ones there, and loadCache's rebuild
// adds to them.
bool LevelHashTable::readCacheBody(Qor::ReadFile& in) {
    int32_t numLevels = 0;
    // A damaged count is caught before the loop: each level needs at least 24 bytes of what is
    // left.
    if (!records::readInt(in, numLevels) ||
        !records::countFits(in, numLevels, ScoreCacheLimits::MIN_LEVEL_RECORD))
        return false;
    for (int32_t i = 0; i < numLevels; ++i) {
        MD5Hash hash;
        if (!records::readHash(in, hash)) return false;
        std::string fileName = in.readString();
        int32_t numScores = 0;
        if (in.failed() || !records::readInt(in, numScores) ||
            !records::countFits(in, numScores, ScoreCacheLimits::SCORE_RECORD))
            return false;
        // Looked up only once the score count has passed, so a record cut short before that adds
        // no empty level. An identity that is already in the table takes the new file name and
        // gains the scores.
        LevelData& level = levels[hash];
        level.fileName = fileName;
        printf("filename: %s numScores=%d\n", fileName.c_str(), numScores);
        for (int32_t j = 0; j < numScores; ++j) {
            printf("score\n");
            LevelScore s;
            // Counted above, so these reads cannot run short.
            records::readInt(in, s.time);
            records::readInt(in, s.flags);
            records::readHash(in, s.playerGUID);
            records::readHash(in, s.replayHash);
            level.addScore(s, false);
        }
    }
    int32_t numCampaign = 0;
    if (!records::readInt(in, numCampaign) ||
        !records::countFits(in, numCampaign, ScoreCacheLimits::CAMPAIGN_RECORD))
        return false;
    for (int32_t i = 0; i < numCampaign; ++i) {
        MainGameScore m;
        // Unchecked like the score reads: a campaign record is 4 + 4 + 16 = 24 bytes, the size the
        // count was tested with.
        records::readInt(in, m.difficulty);
        records::readInt(in, m.time);
        records::readHash(in, m.playerGUID);
        mainGameScores.insert(m);
    }
    return true;
}
