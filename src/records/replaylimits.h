#pragma once
// What a ".rep" replay file may hold. The loader refuses a larger file unread;
// the fuzz targets and tests take the bounds from here.
#include <cstdint>

#include "readfile.h"

struct ReplayLimits {
    // Ticks between stored full states while recording.
    static constexpr int FULL_STATE_INTERVAL = 120;
    // Header and trailer: the smallest file that passes the size test.
    static constexpr int MIN_FILE_SIZE = 28;
    // Tick number and flag byte: the least a key tick takes in the file.
    static constexpr int MIN_TICK_SIZE = 5;
    // What a key tick with the full state adds: six floats.
    static constexpr int FULL_STATE_SIZE = 24;
    // The longest attempt a replay file is taken to hold: a day of play at 60
    // ticks a second. Attempts last minutes; the level time has no limit of its own.
    static constexpr int64_t MAX_TICKS = 24LL * 3600 * 60;
    // The most bytes the fields before the key ticks take: magic, version and
    // seed, two identities, the longest name and five ints.
    static constexpr int HEADER_MAX_SIZE = 12 + 32 + 4 + Qor::ReadFile::MAX_STRING + 5 * 4;
    // The largest honest file: the fixed fields with the longest name, and for the
    // longest attempt a 5-byte key tick on every tick plus the 24-byte state that
    // every 120th tick carries (about 27 MB). A larger file is refused unread.
    static constexpr int64_t MAX_FILE_SIZE = HEADER_MAX_SIZE + 16 +
                                             MAX_TICKS * MIN_TICK_SIZE +
                                             (MAX_TICKS / FULL_STATE_INTERVAL + 1) * FULL_STATE_SIZE;

    // The full states a recording of `ticks` ticks stores: one on every 120th
    // tick (119, 239, ...), none for a count of 0 or below.
    static constexpr int64_t fullStatesFor(int64_t ticks) { return ticks > 0 ? ticks / FULL_STATE_INTERVAL : 0; }

    // True when `bodyBytes` (from the end of the header to the trailer) is
    // exactly what the header's counts call for: `keyTicks` key ticks, of
    // which fullStatesFor(ticks) carry the full state. Both readers and the
    // writer apply this one rule. The length alone fixes the body, so the
    // start-up check, which reads no key tick, refuses a file that lost or
    // gained bytes (even a full state's worth, which leaves the trailer in
    // bytes that are not one) as the whole load does.
    static constexpr bool bodyLengthFits(int64_t bodyBytes, int64_t keyTicks, int64_t ticks) {
        const int64_t fullStates = fullStatesFor(ticks);
        return keyTicks >= 0 && fullStates <= keyTicks &&
               bodyBytes == keyTicks * MIN_TICK_SIZE + fullStates * FULL_STATE_SIZE;
    }
};
