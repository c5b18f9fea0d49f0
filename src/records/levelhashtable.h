#pragma once
// The score cache: which level file has which identity, the scores known for
// each level (from this machine's replays and from the score server), the
// campaign results and the replays saved under a name. Kept between runs in
// "scorecache.dat".
//
// No lock of its own: the online worker and the main thread must not use it at
// the same time.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "leveldata.h"
#include "maingamescore.h"
#include "md5hash.h"
#include "readfile.h"
#include "scorecachesettings.h"

class Replay;

// Orders names by their lower-cased bytes, so names that differ only in letter
// case are one key.
struct CaseInsensitiveStringComparator {
    bool operator()(const std::string& a, const std::string& b) const;
};

// A replay saved under a name: its level and its score.
struct NamedReplayInfo {
    MD5Hash levelHash;
    LevelScore score;
};

// "QVCa", packed by magicFromString.
extern int CACHE_MAGIC;

class LevelHashTable {
public:
    static constexpr int CACHE_VERSION = 2;

    std::set<MainGameScore> mainGameScores;
    std::map<MD5Hash, LevelData> levels;
    std::map<std::string, NamedReplayInfo, CaseInsensitiveStringComparator> namedReplays;
    ScoreCacheSettings settings;

    // Adds a replay's score: to its level when fileName is empty, else to
    // namedReplays under fileName. A replay that failed to load adds nothing.
    void addScoreFromReplay(const Replay& replay, const std::string& fileName);
    // Scans a folder tree: with loadReplays, every ".rep" file adds its score
    // (read from its header and trailer alone); without, every ".quib" file
    // records its identity and path and is seen.
    void update(const std::string& dir, bool loadReplays, bool named);
    // Prunes one level (an unknown identity gains an empty entry).
    void pruneLevel(const MD5Hash& levelHash);
    // Drops every level the level scan did not see, with its replay files.
    // A scan that saw no level at all is a broken install: then nothing goes.
    void deleteScoresForMissingLevels();
    // Removes the first score with that replay identity from each level.
    void deleteScoreByHash(const MD5Hash& replayHash);
    // Clears the list and fills it with the current player's replays to upload.
    void getReplaysToUpload(std::vector<ReplayUploadInfo>& list);
    // Appends every level identity.
    void getAllLevelHashes(std::vector<MD5Hash>& list) const;
    // A random completed local replay file that exists, not the previous pick;
    // empty when there is none.
    std::string randomReplay();

    // "scorecache.dat". saveCache writes atomically and reports whether it did.
    // It leaves the old file when the new one would be larger than the reader
    // takes (ScoreCacheLimits::MAX_FILE_SIZE).
    bool saveCache(const std::string& path);
    // Reads the cache through the device's file system (straight from disk
    // when there is none), or rebuilds it from the unnamed
    // replays when there is no usable file. A file that exists but cannot be
    // read whole is kept aside as <path>.damaged first; one larger than any
    // cache is moved there unread.
    void loadCache(const std::string& path);
    // Where the last loadCache kept a damaged or unreadable file aside; empty
    // when it did not.
    std::string keptAside;
    // The last loadCache found a file that could not be kept aside, so this
    // run never writes over it.
    bool saveBlocked() const { return !blockedPath.empty(); }
    // The cache file's bytes. A level file name longer than the reader takes
    // is stored empty.
    std::vector<char> buildCacheFile() const;
    // Their count, without building them.
    int64_t cacheFileSize() const;
    // Reads the body of a cache file (after magic and version) into the table;
    // false when it ended before its counts were satisfied (what was read whole
    // stays).
    bool readCacheBody(Qor::ReadFile& in);

    // Merges the score server's list of best scores. A list that cannot be
    // read whole changes nothing and gives false.
    bool loadCompressedScores(Qor::ReadFile& reply);

    // Deletes the unnamed replay files of dropped scores, except those that a
    // score of any level still names.
    void removeReplayFiles(const std::vector<MD5Hash>& dropped);

private:
    void rebuild();
    // Keeps the unusable cache file aside (keptAside), or blocks its saves.
    void keepAside(const std::string& path);
    // Adds the scores of unnamed replay files that the cache does not list (a
    // run that ended before its exit save won them) and prunes their levels.
    void addUnlistedReplays();
    std::string lastRandomReplay;
    // A damaged cache file that could not be kept aside: never overwritten.
    std::string blockedPath;
};
