// LIBS: vw_game vw_records vw_level vw_core
// Replay files come from disk and from the score server: any bytes must load or
// be refused without harm, playback must stay inside the key ticks, and a
// loaded replay must save and load back to the same ticks; the header read
// alone must agree with a whole load, and every full state a loaded replay
// holds must lie within the bounds the ship relies on and play into a ship.
// Each input is taken twice: as a whole file (the first seeds are whole files)
// and as the plain body of a file that the harness builds around it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "leveltext.h"
#include "objectsoundsink.h"
#include "plain_file.h"
#include "player.h"
#include "quiblevel.h"
#include "recordio.h"
#include "replay.h"

namespace {

SilentSoundSink silence;

// A box around the origin for the ship to collide with.
QuibLevel& shipLevel() {
    static QuibLevel level;
    return level;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    dInitODE2(0);
    setObjectSoundSink(&silence);
    std::string error;
    QuibLevel& level = shipLevel();
    if (!parseLevelText("polygon texture=0 properties=1\n -4 -4\n 4 -4\n 4 -3\n -4 -3\nend\n"
                        "object \"Start\" 0 0\n",
                        level, error))
        abort();
    level.calculatePolygonTiers();
    level.fixWindingOrder();
    level.computeBoundingBox();
    return 0;
}

namespace {

// The full states of a loaded replay, as playback hands them to the ship: each
// within bounds, and each followed by a physics tick, which must not abort.
void playFullStates(const Replay& r) {
    int played = 0;
    for (const ReplayTick& t : r.keyTicks) {
        if (!t.fullData) continue;
        const PlayerState s = t.toState(true);
        if (!s.physicsInBounds()) abort();
        if (++played > 16) continue;  // a few per input keep the fuzzing quick
        static Player ship;
        ship.reset();
        ship.ship.setPos(Qor::Vector2<float>(0, 0));
        ship.soundEnabled = false;
        ship.setPlayerState(s);
        ship.update(shipLevel(), 1.0f / 60);
    }
}

// The header read alone keeps no key tick, and names every replay that a
// whole load accepts as that load does: both apply one length rule. Its
// identity is the file's last 16 bytes, which is where a whole load finds the
// trailer too.
void readHeaderAlone(const char* data, size_t size, const Replay& whole) {
    std::vector<char> head(data, data + (size < Replay::HEADER_MAX_SIZE ? size : Replay::HEADER_MAX_SIZE));
    char trailer[16] = {0};
    if (size >= sizeof trailer) std::memcpy(trailer, data + size - sizeof trailer, sizeof trailer);
    Replay h;
    h.parseHeader(head, static_cast<int64_t>(size), trailer);
    if (!h.keyTicks.empty() || h.numTicks != 0) abort();
    if (whole.loadStatus != Replay::LOADED) return;
    if (!(h.replayHash == whole.replayHash)) abort();
    if (h.loadStatus != Replay::LOADED || !(h.levelHash == whole.levelHash) ||
        !(h.playerGUID == whole.playerGUID) || h.playerName != whole.playerName ||
        h.completed != whole.completed || h.time != whole.time ||
        std::memcmp(h.replayHash.digest, trailer, sizeof trailer) != 0)
        abort();
}

void playReplay(const char* data, size_t size) {
    Replay r;
    r.loadFromMemory(data, static_cast<int>(size));
    readHeaderAlone(data, size, r);
    if (r.loadStatus != Replay::LOADED) {
        if (!r.keyTicks.empty() || r.numTicks != 0) abort();
        return;
    }
    playFullStates(r);
    Replay copy = r;
    // Play a bounded stretch: a stored tick count may be huge, and most inputs
    // load, so a long stretch would slow every run.
    int64_t limit = r.keyTicks.empty() ? 0 : static_cast<int64_t>(r.keyTicks.back().tickNum) + 2;
    if (limit > 3000) limit = 3000;
    for (int64_t i = 0; i < limit; ++i) r.getNextTick();

    // A full state that is not finite loads as a plain key tick: such a
    // replay no longer has the full states its tick count calls for, and is
    // not written again. Any other loaded replay is.
    int64_t fullStates = 0;
    for (const ReplayTick& t : copy.keyTicks) fullStates += t.fullData;
    if (copy.fitsItsFile() != (fullStates == ReplayLimits::fullStatesFor(copy.numTicks))) abort();
    if (!copy.fitsItsFile()) return;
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    playReplay(reinterpret_cast<const char*>(data), size);
    const std::vector<char> file =
        fileAroundPlainBody(replayMagic, currentReplayVersion, 5, data, size, [](char* body, size_t n, int32_t seed) {
            records::scramble(body, static_cast<int64_t>(n), static_cast<uint32_t>(seed));
        });
    playReplay(file.data(), file.size());
    return 0;
}
