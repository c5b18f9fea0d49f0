// LIBS: vw_verify vw_game vw_records vw_level vw_core
// Replays come to the score server from anyone: any bytes must be verified or
// refused without harm, within the replay's own tick count, and a verified
// replay must be a win on the catalog's level in exactly the time it claims.
// Each input is taken twice: as a whole file (the first seed is one), and as
// the plain body of a file that the harness builds around it as the game
// writes one, with the level's identity put over the body's first bytes so
// that the fuzzer reaches the simulation.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "leveltext.h"
#include "levelcatalog.h"
#include "plain_file.h"
#include "quiblevel.h"
#include "recordio.h"
#include "replay.h"
#include "replayverifier.h"

namespace {

LevelCatalog* catalog = nullptr;
MD5Hash levelId;

// A shaft: the ship falls from its start through a coin into the exit.
const char* kLevel =
    "polygon texture=0 properties=1\n -3 -5\n 3 -5\n 3 5\n -3 5\nend\n"
    "polygon properties=1\n -1 -3\n 1 -3\n 1 4\n -1 4\nend\n"
    "object Start 0 3\nobject Coin 0 0\nobject Exit 0 -1.5\n";

// The ticks a fuzzed file may claim: the verifier's cost follows the claim,
// and a day of ticks per input would stall the fuzzing.
const int32_t kMaxFuzzTicks = 3000;

// Offset of the tick count in a plain body, or -1 when the body is too short.
int64_t tickCountOffset(const uint8_t* body, size_t size) {
    if (size < 36) return -1;
    int32_t nameLength = 0;
    std::memcpy(&nameLength, body + 32, 4);
    if (nameLength < 0 || nameLength > 4096) return -1;
    const int64_t at = 36 + int64_t(nameLength) + 12;
    return at + 4 <= int64_t(size) ? at : -1;
}

void check(const uint8_t* data, size_t size, int32_t claimedTicks) {
    const VerifyResult r = verifyReplay(std::vector<uint8_t>(data, data + size), *catalog);
    if (r.reason.empty() || !verifyOutcomeName(r.outcome)) abort();
    if (r.ticks < 0 || (claimedTicks >= 0 && r.ticks > claimedTicks)) abort();
    if (r.outcome == VerifyOutcome::Verified && (!(r.levelHash == levelId) || r.timeMs <= 0)) abort();
    if (r.outcome != VerifyOutcome::Verified && r.timeMs != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    QuibLevel level;
    std::string error;
    if (!parseLevelText(kLevel, level, error)) abort();
    std::vector<char> bytes;
    level.buildFile(1, bytes, levelId);
    char folder[] = "/tmp/vw-verify-fuzz-XXXXXX";
    if (!mkdtemp(folder)) abort();
    const std::string path = std::string(folder) + "/shaft.quib";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) abort();
    std::fclose(f);
    catalog = new LevelCatalog;
    if (catalog->load("", folder) != LevelCatalog::LOADED) abort();
    std::remove(path.c_str());
    std::remove(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    // A whole file: checked as is when its tick count is small enough to play.
    Replay header;
    header.loadFromMemory(reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (header.loadStatus != Replay::LOADED || header.numTicks <= kMaxFuzzTicks)
        check(data, size, header.loadStatus == Replay::LOADED ? header.numTicks : 0);

    std::vector<uint8_t> body(data, data + size);
    if (body.size() >= 16) std::memcpy(body.data(), levelId.digest, 16);
    const int64_t ticksAt = tickCountOffset(body.data(), body.size());
    int32_t ticks = -1;
    if (ticksAt >= 0) {
        std::memcpy(&ticks, body.data() + ticksAt, 4);
        if (ticks > kMaxFuzzTicks) {
            ticks %= kMaxFuzzTicks;
            std::memcpy(body.data() + ticksAt, &ticks, 4);
        }
    }
    const std::vector<char> file = fileAroundPlainBody(replayMagic, currentReplayVersion, 5, body.data(), body.size(),
                                                       [](char* b, size_t n, int32_t seed) {
                                                           records::scramble(b, static_cast<int64_t>(n),
                                                                             static_cast<uint32_t>(seed));
                                                       });
    check(reinterpret_cast<const uint8_t*>(file.data()), file.size(), ticks < 0 ? 0 : ticks);
    return 0;
}
