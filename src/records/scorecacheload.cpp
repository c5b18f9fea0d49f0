// Filling the score cache at start-up: the cache file, or a rebuild from the
// replay files, and the folder scans. Everything here goes through the
// device's file system.
#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "device.h"
#include "fileninja.h"
#include "levelhashtable.h"
#include "memoryreadfile.h"
#include "quiblevel.h"
#include "recordio.h"
#include "replay.h"
#include "scorecachelimits.h"
#include "utils.h"

namespace {

// The scans reuse one level (for identities) and one replay.
QuibLevel tmpLevel;
Replay tmpReplay;

}  // namespace

void LevelHashTable::update(const std::string& dir, bool loadReplays, bool named) {
    Qor::Device* device = Qor::globalDevice();
    if (!device || !device->fileNinja) {
        printf("score cache: no file system to scan %s\n", dir.c_str());
        return;
    }
    // A copy: the recursive calls reuse the file system's listing.
    std::set<Qor::FileInfo> entries = device->fileNinja->getDirectoryListing(dir);
    for (const Qor::FileInfo& e : entries) {
        if (e.name.empty() || e.name[0] == '.') continue;
        std::string path = dir + "/" + e.name;
        printf("HASH ADD FILENAME %s\n", path.c_str());
        if (e.name == "Playtest.quib") continue;
        if (e.isDirectory) {
            update(path, loadReplays, named);
            continue;
        }
        // The file's own extension, so a dotted folder name cannot lend one.
        std::string ext = getExtension(e.name);
        printf("sr=%d ext=%s\n", loadReplays ? 1 : 0, ext.c_str());
        if (loadReplays && ext == "rep") {
            printf("nr=%d loading replay: %s\n", named ? 1 : 0, path.c_str());
            // A score needs the header and the identity, not the key ticks:
            // a long replay costs no more than a short one.
            tmpReplay.loadHeader(path);
            addScoreFromReplay(tmpReplay, named ? path : std::string());
        } else if (!loadReplays && ext == "quib") {
            if (tmpLevel.loadHash(path) != 0) continue;
            LevelData& level = levels[tmpLevel.hash];
            level.fileName = path;
            level.seen = true;
        }
    }
}

void LevelHashTable::rebuild() {
    update(settings.unnamedReplaysRoot, true, false);
    std::vector<MD5Hash> dropped;
    for (auto& l : levels) l.second.prune(settings, dropped);
    removeReplayFiles(dropped);
}

void LevelHashTable::addUnlistedReplays() {
    Qor::Device* device = Qor::globalDevice();
    if (!device || !device->fileNinja) return;
    std::set<std::string> listed;
    for (const auto& l : levels)
        for (const LevelScore& s : l.second.scores) listed.insert(s.replayHash.getString() + ".rep");
    std::set<MD5Hash> changed;
    const std::set<Qor::FileInfo> entries = device->fileNinja->getDirectoryListing(settings.unnamedReplaysRoot);
    for (const Qor::FileInfo& e : entries) {
        if (e.isDirectory || getExtension(e.name) != "rep" || listed.count(e.name)) continue;
        tmpReplay.loadHeader(settings.unnamedReplaysRoot + "/" + e.name);
        if (tmpReplay.loadStatus != Replay::LOADED || tmpReplay.replayHash.getString() + ".rep" != e.name) continue;
        printAndLog("adding the score of %s, which the cache did not list", e.name.c_str());
        addScoreFromReplay(tmpReplay, std::string());
        changed.insert(tmpReplay.levelHash);
    }
    for (const MD5Hash& level : changed) pruneLevel(level);
}

void LevelHashTable::loadCache(const std::string& path) {
    printf("SCORECACHE\n");
    keptAside.clear();
    struct stat st;
    const bool exists = stat(path.c_str(), &st) == 0;
    if (exists && records::largerThanItsFormat(path, ScoreCacheLimits::MAX_FILE_SIZE)) {
        keepAside(path);
        rebuild();
        return;
    }
    Qor::SmartPtr<Qor::ReadFile> file;
    std::vector<char> bytes;
    std::unique_ptr<Qor::MemoryReadFile> fromDisk;
    Qor::ReadFile* in = nullptr;
    Qor::Device* device = Qor::globalDevice();
    if (device && device->fileNinja) {
        file = device->fileNinja->open(path);
        in = file.get();
    } else if (records::readWholeFile(path, bytes, ScoreCacheLimits::MAX_FILE_SIZE)) {
        // No file system to go through: the file on disk is still the cache,
        // and must not be replaced by a rebuild unread.
        fromDisk.reset(new Qor::MemoryReadFile(bytes.data(), static_cast<int>(bytes.size())));
        in = fromDisk.get();
    }
    if (!in) {
        // A file that is there but cannot be opened (no read permission) holds
        // what a rebuild cannot bring back: kept aside like a damaged one.
        if (exists) keepAside(path);
        rebuild();
        return;
    }
    int32_t magic = 0, version = 0;
    // The magic is not checked: a file with the right version reads as good.
    bool whole = records::readInt(*in, magic) && records::readInt(*in, version) && version == CACHE_VERSION &&
                 readCacheBody(*in);
    if (whole) {
        addUnlistedReplays();
        return;
    }
    // Server and campaign scores cannot be rebuilt from the replays: keep the
    // file for the player before the exit's save replaces it.
    if (exists) keepAside(path);
    rebuild();
}

void LevelHashTable::keepAside(const std::string& path) {
    if (!records::keepDamagedAside(path, &keptAside, ScoreCacheLimits::MAX_FILE_SIZE)) blockedPath = path;
}
