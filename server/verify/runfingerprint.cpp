#include "runfingerprint.h"

#include <algorithm>

#include "md5hash.h"
#include "playerstate.h"

namespace {

const uint8_t SHIP_KEYS = PlayerState::KEY_BIT_UP | PlayerState::KEY_BIT_DOWN | PlayerState::KEY_BIT_LEFT |
                          PlayerState::KEY_BIT_RIGHT | PlayerState::KEY_BIT_FIRE;

void addInt(std::vector<char>& bytes, int32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff));
}

}  // namespace

void RunFingerprint::addTick(int tick, uint8_t keyBits) {
    const uint8_t keys = keyBits & SHIP_KEYS;
    if (keys == held) return;
    held = keys;
    changeKeys.push_back(keys);
    changeTicks.push_back(tick);
}

// Stored, so it must never change: the window's keys and intervals as bytes,
// digested by MD5, whose first eight bytes (little-endian) are the hash.
uint64_t RunFingerprint::windowHash(size_t first, int windowChanges) const {
    const size_t end = first + static_cast<size_t>(windowChanges);
    std::vector<char> bytes;
    bytes.reserve(5 * static_cast<size_t>(windowChanges));
    for (size_t i = first; i < end; ++i) {
        bytes.push_back(static_cast<char>(changeKeys[i]));
        if (i + 1 < end) addInt(bytes, changeTicks[i + 1] - changeTicks[i]);
    }
    MD5Hash h;
    h.setPlainText(bytes.data(), static_cast<int>(bytes.size()));
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | h.digest[i];
    return v;
}

std::vector<uint64_t> RunFingerprint::fingerprints() const {
    if (changes() < MIN_CHANGES) return {};
    return fingerprintsWith(WINDOW_CHANGES, WINNOW_HASHES);
}

std::vector<uint64_t> RunFingerprint::fingerprintsWith(int windowChanges, int winnowHashes) const {
    std::vector<uint64_t> out;
    if (windowChanges < 1 || winnowHashes < 1 || changes() < windowChanges) return out;
    std::vector<uint64_t> hashes;
    for (size_t first = 0; first + static_cast<size_t>(windowChanges) <= changeKeys.size(); ++first)
        hashes.push_back(windowHash(first, windowChanges));
    // Every run of winnowHashes hashes keeps its least: a stretch two runs
    // share that holds such a run keeps the same least in both. A run of
    // fewer hashes keeps the least of them all (the winnowing cut short at
    // its end), so that a copy of the whole run still shares it; a run of a
    // full winnowing or more keeps just what it always did.
    const auto w = static_cast<std::ptrdiff_t>(
        std::min(hashes.size(), static_cast<size_t>(winnowHashes)));
    for (auto at = hashes.begin(); at + w <= hashes.end(); ++at) out.push_back(*std::min_element(at, at + w));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<uint64_t> RunFingerprint::ofKeys(const std::vector<uint8_t>& keysPerTick) {
    RunFingerprint f;
    for (size_t t = 0; t < keysPerTick.size(); ++t) f.addTick(static_cast<int>(t), keysPerTick[t]);
    return f.fingerprints();
}
