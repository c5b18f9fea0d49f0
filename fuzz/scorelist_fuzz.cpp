// LIBS: vw_records vw_core
// The score server's list arrives over the network: any bytes must merge or be
// refused without harm. A refused list changes nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "levelhashtable.h"
#include "memoryreadfile.h"
#include "profilemanager.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    static ProfileManager profiles;
    LevelHashTable t;
    t.settings.profiles = &profiles;
    // The prunes delete replay files of dropped scores; there are none here.
    t.settings.unnamedReplaysRoot = "/nonexistent-vaultwing-fuzz";
    LevelScore own;
    own.flags = LevelScore::COMPLETED | LevelScore::FROM_SERVER;
    own.time = 1000;
    t.levels[MD5Hash()].addScore(own, false);

    Qor::MemoryReadFile in(data, static_cast<int>(size));
    bool merged = t.loadCompressedScores(in);
    if (!merged && (t.levels.size() != 1 || t.levels.begin()->second.scores.size() != 1 ||
                    t.levels.begin()->second.scores.begin()->stale))
        abort();
    for (const auto& l : t.levels)
        if (l.second.scores.size() > 15) abort();  // the prune's bound: 5 local plus 10 others
    return 0;
}
