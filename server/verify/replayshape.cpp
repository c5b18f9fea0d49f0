/*
 * Checks a loaded replay in two ways: whether its key ticks follow the pattern of recording, and
 * whether building the file again gives the same bytes. The first walks the key ticks once,
 * carrying the previous tick number and keys, and returns at the first fault. The second rebuilds
 * with the seed read from the file itself.
 */
#include "replayshape.h"

#include <cstring>

std::string replayShapeProblem(const Replay& r) {
    if (r.numTicks <= 0) return "the attempt has no ticks";
    if (r.keyTicks.empty() || r.keyTicks.front().tickNum != 0) return "no key tick on the first tick";
    const int interval = ReplayLimits::FULL_STATE_INTERVAL;
    int previous = -1;
    uint8_t keys = 0;
    for (const ReplayTick& t : r.keyTicks) {
        if (t.tickNum <= previous) return "key ticks out of order on tick " + std::to_string(t.tickNum);
        if (t.tickNum >= r.numTicks) return "a key tick past the attempt's end";
        // With an interval of 120, full states fall on ticks 119, 239 and so on.
        const bool due = (t.tickNum + 1) % interval == 0;
        if (t.fullData != due) return "a full state off its place on tick " + std::to_string(t.tickNum);
        if (!t.fullData && previous >= 0 && t.keystate == keys)
            return "a key tick without a change on tick " + std::to_string(t.tickNum);
        // The full states that fell due since the previous key tick are all here.
        if (previous >= 0 && (previous + 1) / interval + (due ? 1 : 0) != (t.tickNum + 1) / interval)
            return "a full state missing before tick " + std::to_string(t.tickNum);
        previous = t.tickNum;
        keys = t.keystate;
    }
    // With 300 ticks, 300 / 120 asks for two full states: a last key tick of 119 accounts for one,
    // 239 or later for two.
    if ((previous + 1) / interval != r.numTicks / interval) return "a full state missing at the end";
    return std::string();
}

bool writtenAsTheGameWrites(Replay& replay, const char* bytes, size_t size) {
    if (size < 12) return false;
    // The scrambling seed, a little-endian int after the magic and the version.
    uint32_t seed = 0;
    for (int i = 3; i >= 0; --i) seed = (seed << 8) | static_cast<unsigned char>(bytes[8 + i]);
    // Put back after buildFile, so the caller keeps the identity it loaded whether or not the
    // bytes match.
    const MD5Hash identity = replay.replayHash;
    const std::vector<char> again = replay.buildFile(static_cast<int>(seed));
    const bool same = again.size() == size && std::memcmp(again.data(), bytes, size) == 0;
    replay.replayHash = identity;
    return same;
}
