#pragma once
// The press fingerprints of a run: what a copier keeps when he changes a few
// presses of someone's run and records it again. The run is read as its key
// changes, each the keys held from then on and the ticks until the next
// change. Every WINDOW_CHANGES consecutive changes are hashed together with
// the ticks between them (not the ticks after the window's last change, so a
// changed ending, or idle ticks cut or added outside the window, leaves the
// window's hash as it was), and of every WINNOW_HASHES consecutive hashes the
// least is kept (winnowing, as document fingerprinting does). Two runs that
// share a stretch of at least WINDOW_CHANGES + WINNOW_HASHES - 1 changes at
// the very same intervals share a fingerprint; a shifted start, cut idle ticks
// or a changed ending outside that stretch do not hide it. A run too short for
// a whole winnowing keeps the least of its hashes, so an exact copy of it
// shares that one.
//
// A run with fewer than MIN_CHANGES changes (one window) gets none: too few
// to tell an independent play of the same few presses from a copy of them.
//
// Only the keys the ship reads count: bits a file may hold beside them move
// nothing and would only break windows apart.
#include <cstddef>
#include <cstdint>
#include <vector>

class RunFingerprint {
public:
    // Measured on honest and derived runs (bench/fingerprint_bench.cpp,
    // figures in bench/README.md): independent players' attempts of a level
    // share stretches of up to four changes at the same intervals and never
    // one of five, so a window of six keeps a change of margin, and a run of
    // one window is already more than independent players share. Winnowing
    // three hashes stores some two fifths of a run's hashes while a shared
    // stretch needs only two changes more than a window.
    static constexpr int WINDOW_CHANGES = 6;
    static constexpr int WINNOW_HASHES = 3;
    static constexpr int MIN_CHANGES = WINDOW_CHANGES;

    // The keys played on a tick (PlayerState::KEY_BIT_*), ticks in order from
    // the attempt's first. Before the first, no key is held.
    void addTick(int tick, uint8_t keyBits);
    // The key changes so far.
    int changes() const { return static_cast<int>(changeTicks.size()); }
    // The winnowed hashes, ascending, each once; empty when there are fewer
    // than MIN_CHANGES changes.
    std::vector<uint64_t> fingerprints() const;
    // The same with another window and winnowing, for measuring them.
    std::vector<uint64_t> fingerprintsWith(int windowChanges, int winnowHashes) const;

    // The fingerprints of keys held one per tick from tick 0.
    static std::vector<uint64_t> ofKeys(const std::vector<uint8_t>& keysPerTick);

private:
    uint64_t windowHash(size_t first, int windowChanges) const;
    uint8_t held = 0;
    std::vector<uint8_t> changeKeys;
    std::vector<int32_t> changeTicks;
};
