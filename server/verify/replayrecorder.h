#pragma once
// An attempt recorded headless exactly as the live game records it (the
// buttons of each tick, the full state every 120 ticks written back into the
// ship) and saved as the game saves it at the attempt's end. For the tests and
// measurements of verification, and for anyone who needs a genuine replay of a
// known run without the game's window.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "md5hash.h"
#include "replay.h"

class QuibLevel;

struct RecordedAttempt {
    Replay replay;           // as saved: header, key ticks and identity
    std::vector<char> file;  // the ".rep" bytes
    bool won = false;
};

// Changes a full state as it is stored, before the ship takes it on.
using StoredStateEdit = std::function<void(ReplayTick&)>;

// Plays `keys` (PlayerState::KEY_BIT_*, one per tick) on `level` until the
// attempt ends or the keys run out; the replay names the level by its
// identity and the given player. The file is scrambled with `seed`. With
// `edit`, each full state is changed by it before it is stored and written
// back: a doctored recorder, for measuring what such a replay gains.
RecordedAttempt recordAttempt(const QuibLevel& level, const std::vector<uint8_t>& keys, const std::string& playerName,
                              const MD5Hash& playerGUID, int seed, const StoredStateEdit& edit = nullptr);
