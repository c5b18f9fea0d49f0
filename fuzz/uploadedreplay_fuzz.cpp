// LIBS: vw_server
// The score server reads an uploaded replay's player, length and identity
// before it plays any of it: whatever the bytes, the read must accept or
// refuse them without reading outside them; an accepted file's identity is
// the digest of its content, so a file the game's reader loads and whose
// trailer is that digest has its trailer as its identity, and the counts the
// read takes are those a whole load finds. Each input is taken twice: as a
// whole file (the first seed is one), and as the plain body of a file that the
// harness builds around it as the game writes one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "plain_file.h"
#include "recordio.h"
#include "replay.h"
#include "uploadedreplay.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The game's reader prints what it reads.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

namespace {

void read(const char* data, size_t size, bool builtAsTheGameWrites) {
    UploadedReplay upload;
    const bool ok = upload.read(data, size);
    Replay whole;
    whole.loadFromMemory(data, static_cast<int>(size));
    if (whole.loadStatus == Replay::LOADED) {
        if (!ok || upload.playerGUID() != whole.playerGUID || upload.ticks() != whole.numTicks) abort();
        if (upload.trailerIsItsIdentity() != (upload.identity() == whole.replayHash)) abort();
    }
    if (ok && builtAsTheGameWrites && !upload.trailerIsItsIdentity()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    read(reinterpret_cast<const char*>(data), size, false);
    const std::vector<char> file =
        fileAroundPlainBody(replayMagic, currentReplayVersion, 5, data, size, [](char* body, size_t n, int32_t seed) {
            records::scramble(body, static_cast<int64_t>(n), static_cast<uint32_t>(seed));
        });
    read(file.data(), file.size(), true);
    return 0;
}
