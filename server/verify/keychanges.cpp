/*
 * Reduces per-tick key bits to a list of changes, and packs that list into bytes and back. addTick
 * compares each tick with `held`, the keys lasting on from the change before, and then moves it
 * on. decode makes the same comparison, so it refuses a change addTick would have skipped.
 */
#include "keychanges.h"

#include "playerstate.h"

namespace {

const uint8_t SHIP_KEYS = PlayerState::KEY_BIT_UP | PlayerState::KEY_BIT_DOWN | PlayerState::KEY_BIT_LEFT |
                          PlayerState::KEY_BIT_RIGHT | PlayerState::KEY_BIT_FIRE;
// No replay holds more ticks than this (a file's tick count is far smaller):
// a stored value beyond it is damage, not a run.
const int64_t MAX_TICK = 1 << 30;

}  // namespace

void KeyChanges::addTick(int tick, uint8_t keyBits) {
    const uint8_t keys = keyBits & SHIP_KEYS;
    if (keys == held) return;
    // Fire is dropped from what lasts: Left with Fire on tick 5 is stored and leaves Left held, so
    // plain Left on tick 6 adds nothing, while Left with Fire again adds a second change.
    held = keys & ~PlayerState::KEY_BIT_FIRE;
    changes.push_back({keys, tick});
}

KeyChanges KeyChanges::ofKeys(const std::vector<uint8_t>& keysPerTick) {
    KeyChanges k;
    for (size_t t = 0; t < keysPerTick.size(); ++t) k.addTick(static_cast<int>(t), keysPerTick[t]);
    return k;
}

std::vector<uint8_t> KeyChanges::encode() const {
    std::vector<uint8_t> out;
    out.reserve(changes.size() * 2);
    int32_t last = 0;
    for (const Change& c : changes) {
        out.push_back(c.keys);
        // Seven bits a byte, lowest first, the top bit meaning more follow: a gap of 300 goes out
        // as 0xAC, 0x02.
        auto gap = static_cast<uint32_t>(c.tick - last);
        last = c.tick;
        while (gap >= 0x80) {
            out.push_back(static_cast<uint8_t>(gap | 0x80));
            gap >>= 7;
        }
        out.push_back(static_cast<uint8_t>(gap));
    }
    return out;
}

bool KeyChanges::decode(const std::vector<uint8_t>& bytes, KeyChanges& out) {
    out = KeyChanges();
    int64_t tick = 0;
    for (size_t at = 0; at < bytes.size();) {
        const uint8_t keys = bytes[at++];
        int64_t gap = 0;
        int shift = 0;
        for (;;) {
            // Shifts 0 to 28 allow five bytes, at most 35 bits, so neither the gap nor its sum
            // with a tick up to MAX_TICK overflows 64 bits.
            if (at >= bytes.size() || shift > 28) {
                out = KeyChanges();
                return false;
            }
            const uint8_t b = bytes[at++];
            // A last byte of zero after others is a number encode() never
            // writes: one value, one spelling.
            if (b == 0 && shift > 0) {
                out = KeyChanges();
                return false;
            }
            gap |= static_cast<int64_t>(b & 0x7f) << shift;
            shift += 7;
            if (!(b & 0x80)) break;
        }
        tick += gap;
        // Only the first change may have a gap of zero, as it can fall on tick 0.
        if ((keys & ~SHIP_KEYS) || tick > MAX_TICK || (!out.changes.empty() && gap == 0) ||
            keys == out.held) {
            out = KeyChanges();
            return false;
        }
        out.changes.push_back({keys, static_cast<int32_t>(tick)});
        out.held = keys & ~PlayerState::KEY_BIT_FIRE;
    }
    return true;
}
