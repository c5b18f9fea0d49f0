#include "uploadedreplay.h"

#include <algorithm>
#include <vector>

#include "recordio.h"
#include "replay.h"

namespace {

// The file's layout: magic, version and seed in the clear, the rest up to the
// 16-byte trailer scrambled; the name's length at 44, the tick count 16 bytes
// after the name.
const size_t SEED_AT = 8, SCRAMBLED_FROM = 12, NAME_LENGTH_AT = 44, TRAILER_SIZE = 16;

uint32_t littleEndian(const char* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

}  // namespace

bool UploadedReplay::read(const char* bytes, size_t size) {
    if (size < static_cast<size_t>(Replay::MIN_FILE_SIZE) || size > static_cast<size_t>(Replay::MAX_FILE_SIZE))
        return false;
    std::vector<char> head(bytes, bytes + std::min<size_t>(size, Replay::HEADER_MAX_SIZE));
    Replay header;
    header.parseHeader(head, static_cast<int64_t>(size), bytes + size - TRAILER_SIZE);
    if (header.loadStatus != Replay::LOADED) return false;
    playerGUID_ = header.playerGUID;
    trailer_ = header.replayHash;
    // The header read whole, so its unscrambled bytes hold the name and the
    // counts after it.
    const size_t nameLength = littleEndian(head.data() + NAME_LENGTH_AT);
    ticks_ = static_cast<int32_t>(littleEndian(head.data() + NAME_LENGTH_AT + 4 + nameLength + 12));
    std::vector<char> content(bytes, bytes + size - TRAILER_SIZE);
    records::unscramble(content.data() + SCRAMBLED_FROM, static_cast<int64_t>(content.size() - SCRAMBLED_FROM),
                        littleEndian(bytes + SEED_AT));
    identity_.setPlainText(content.data(), static_cast<int>(content.size()));
    return true;
}
