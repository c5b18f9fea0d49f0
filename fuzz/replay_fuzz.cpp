// LIBS: vw_records vw_core
// Replay files come from disk and from the score server: any bytes must load or
// be refused without harm, playback must stay inside the key ticks, and a
// loaded replay must save and load back to the same ticks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "replay.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    Replay r;
    r.loadFromMemory(reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (r.loadStatus != Replay::LOADED) {
        if (!r.keyTicks.empty() || r.numTicks != 0) abort();
        return 0;
    }
    Replay copy = r;
    // Play a bounded stretch: a stored tick count may be huge.
    int64_t limit = r.keyTicks.empty() ? 0 : static_cast<int64_t>(r.keyTicks.back().tickNum) + 2;
    if (limit > 100000) limit = 100000;
    for (int64_t i = 0; i < limit; ++i) r.getNextTick();

    std::vector<char> bytes = copy.buildFile(12345);
    Replay back;
    back.loadFromMemory(bytes.data(), static_cast<int>(bytes.size()));
    if (back.loadStatus != Replay::LOADED || back.keyTicks.size() != copy.keyTicks.size() ||
        back.numTicks != copy.numTicks || back.time != copy.time || !(back.replayHash == copy.replayHash))
        abort();
    for (size_t i = 0; i < copy.keyTicks.size(); ++i)
        if (back.keyTicks[i].tickNum != copy.keyTicks[i].tickNum ||
            back.keyTicks[i].keystate != copy.keyTicks[i].keystate ||
            back.keyTicks[i].fullData != copy.keyTicks[i].fullData)
            abort();
    return 0;
}
