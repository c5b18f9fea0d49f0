// LIBS: vw_records vw_core
// "scorecache.dat" comes from the user's disk: any bytes must read without
// harm, and what is written back must read back to the same cache.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "levelhashtable.h"
#include "memoryreadfile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

static bool readCache(LevelHashTable& t, const char* data, int size) {
    Qor::MemoryReadFile in(data, size);
    int32_t magic = 0, version = 0;
    if (in.read(&magic, 4) != 4 || in.read(&version, 4) != 4) return false;
    return version == LevelHashTable::CACHE_VERSION && t.readCacheBody(in);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    // No file system and no profile list: nothing on disk is read, pruned or deleted.
    LevelHashTable t;
    readCache(t, reinterpret_cast<const char*>(data), static_cast<int>(size));

    std::vector<char> bytes = t.buildCacheFile();
    LevelHashTable back;
    if (!readCache(back, bytes.data(), static_cast<int>(bytes.size()))) abort();
    if (back.levels.size() != t.levels.size() || back.mainGameScores.size() != t.mainGameScores.size()) abort();
    for (const auto& l : t.levels) {
        auto it = back.levels.find(l.first);
        if (it == back.levels.end() || it->second.scores.size() != l.second.scores.size() ||
            it->second.fileName != l.second.fileName)
            abort();
    }
    std::vector<ReplayUploadInfo> list;
    t.getReplaysToUpload(list);
    return 0;
}
