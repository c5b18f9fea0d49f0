/*
 * Keeps an attempt as a list of key ticks, plays it back tick by tick, and turns it into ".rep"
 * bytes and back. Recording and playback share keyTicks and numTicks, while currentTick and
 * currentKeyTick are playback's cursors, which clearPlayback sets back to the start. Saving checks
 * the size, builds the plain bytes, hashes them, scrambles the middle and writes. Disk and memory
 * loads meet in parse; the header-only load goes through parseHeader. Both take the seed from
 * readVersion first, since nothing after it is readable until it has been unscrambled. Loaders
 * report through loadStatus, not a return value.
 */
#include "replay.h"

#include <cstdio>
#include <cstring>

#include "atomicfile.h"
#include "memoryreadfile.h"
#include "qrandom.h"
#include "recordio.h"
#include "vectorwritefile.h"

int replayMagic = magicFromString("QvRP");

namespace {
// Magic, version and seed stay readable; everything after them up to the
// trailer is scrambled.
const int SCRAMBLE_START = 12;
const int TRAILER_SIZE = 16;
}  // namespace

Replay::Replay() { reset(); }

void Replay::reset() {
    clearPlayback();
    loadStatus = NEW;
}

// Restarting the countdown at 120 puts an attempt's first full state on tick 119, the beat that
// ReplayLimits::fullStatesFor counts on.
void Replay::clearPlayback() {
    keyTicks.clear();
    currentTick = 0;
    currentKeyTick = 0;
    numTicks = 0;
    ticksToFullState = FULL_STATE_INTERVAL;
}

// Counts each tick but stores one only when the buttons change or a full state is due. From 120,
// ticks 0 to 118 bring the countdown down to 1, and tick 119 stores a full state and restarts it,
// so the next comes on tick 239.
void Replay::addTick(const PlayerState& state, bool forceFullState) {
    int tick = numTicks++;
    // The last key tick holds the previous tick's buttons, because each change is stored. An empty
    // list counts as a change, so the first tick is stored and playback has a key tick to start
    // from.
    bool keysChanged = keyTicks.empty() || keyTicks.back().keystate != state.keyBits;
    bool full = false;
    if (ticksToFullState - 1 < 1 || forceFullState) {
        full = true;
        // A forced full state restarts the beat too: forced on tick 50, the next one falls on tick
        // 170 instead of 119.
        ticksToFullState = FULL_STATE_INTERVAL;
    } else {
        --ticksToFullState;
        if (!keysChanged) return;
    }
    ReplayTick t;
    t.tickNum = tick;
    t.keystate = state.keyBits;
    t.fullData = full;
    // Filled in for button-only key ticks as well, but ReplayTick::save writes these four only
    // when fullData is set.
    t.pos = state.position;
    t.vel = state.velocity;
    t.rot = state.rotation;
    t.rotVel = state.rotationVelocity;
    keyTicks.push_back(t);
}

// Returns the buttons of the key tick in force and moves on by one tick. With key ticks at 0 and
// 30, ticks 0 to 29 replay the first one's buttons, and tick 30 moves the cursor to the second.
PlayerState Replay::getNextTick() {
    PlayerState out;  // no buttons, no physics
    if (currentTick >= numTicks) {
        printf("currentTick (%d) is greater than %d\n", currentTick, numTicks);
        return out;
    }
    // A file can give a length below 120 ticks and no key tick; its ticks still pass, with no
    // buttons, until numTicks is reached.
    if (keyTicks.empty()) {
        ++currentTick;
        return out;
    }
    bool reached = false;
    // Looking one key tick ahead is enough because tickNum strictly increases. `reached` holds
    // only on the tick where the cursor moves, so a full state is applied once and not again while
    // its buttons stay in force.
    if (currentKeyTick < static_cast<int>(keyTicks.size()) - 1 &&
        keyTicks[currentKeyTick + 1].tickNum == currentTick) {
        ++currentKeyTick;
        reached = true;
    }
    const ReplayTick& k = keyTicks[currentKeyTick];
    // A state that is not finite, or out of bounds, would put the ship
    // nowhere: buttons only.
    out = k.toState(reached && k.fullData && k.toState(true).physicsInBounds());
    ++currentTick;
    return out;
}

// The order of the writes is the file format: readVersion and readHeader read the same fields in
// the same order, so a change here needs one there and in the sizes of ReplayLimits.
std::vector<char> Replay::buildFile(int seed) {
    std::vector<char> bytes;
    bytes.reserve(5000);
    Qor::VectorWriteFile out(&bytes);
    records::writeInt(out, replayMagic);
    records::writeInt(out, currentReplayVersion);
    records::writeInt(out, seed);
    records::writeHash(out, levelHash);
    records::writeHash(out, playerGUID);
    records::writeString(out, playerName);
    records::writeInt(out, reserved);
    records::writeInt(out, completed ? 1 : 0);
    records::writeInt(out, time);
    records::writeInt(out, numTicks);
    records::writeInt(out, static_cast<int32_t>(keyTicks.size()));
    for (const ReplayTick& t : keyTicks) t.save(out);
    // Taken before the trailer is added and before scrambling, so the identity covers the plain
    // bytes, seed included. Saving the same attempt with another seed therefore gives it another
    // identity.
    replayHash.setPlainText(bytes.data(), static_cast<int>(bytes.size()));
    records::writeHash(out, replayHash);
    // The seed stays outside the range because the reader needs it to undo this, and so does the
    // trailer, which loadHeader copies straight from the file's end.
    records::scramble(bytes.data() + SCRAMBLE_START,
                      static_cast<int64_t>(bytes.size()) - SCRAMBLE_START - TRAILER_SIZE,
                      static_cast<uint32_t>(seed));
    return bytes;
}

// Works out the size that buildFile would produce without building it. For 240 ticks, a 5-byte
// name and key ticks at 0, 119 and 239, the body is 3 * 5 + 2 * 24 = 63 bytes and the file 12 + 32
// + 4 + 5 + 20 + 63 + 16 = 152.
bool Replay::fitsItsFile() const {
    int64_t fullStates = 0;
    for (const ReplayTick& t : keyTicks) fullStates += t.fullData ? 1 : 0;
    const int64_t body = static_cast<int64_t>(keyTicks.size()) * ReplayLimits::MIN_TICK_SIZE +
                         fullStates * ReplayLimits::FULL_STATE_SIZE;
    const int64_t fileSize = SCRAMBLE_START + 32 + 4 + static_cast<int64_t>(playerName.size()) + 5 * 4 + body +
                             TRAILER_SIZE;
    return fullStates == ReplayLimits::fullStatesFor(numTicks) &&
           playerName.size() <= static_cast<size_t>(Qor::ReadFile::MAX_STRING) && fileSize <= MAX_FILE_SIZE;
}

bool Replay::save(const std::string& path, bool byHash) {
    if (!fitsItsFile()) {
        // Written, it would be a replay no reader takes: not listed, not
        // playable, refused by the score server.
        printf("SAVE REPLAY not saved, the loader would refuse it: %s\n", path.c_str());
        return false;
    }
    // Must come before the file name is put together: buildFile sets the replayHash that names the
    // file when byHash is set.
    std::vector<char> bytes = buildFile(Qor::qrand());
    std::string fileName = byHash ? path + replayHash.getString() + ".rep" : path;
    if (!Qor::writeFileAtomic(fileName, bytes)) {
        printf("SAVE REPLAY couldnt open file: %s\n", path.c_str());
        return false;
    }
    printf("saving replay hash=%s\n", replayHash.getString().c_str());
    return true;
}

void Replay::load(const std::string& path) {
    clearPlayback();
    loadStatus = NEW;
    printf("opening replay %s\n", path.c_str());
    std::vector<char> bytes;
    if (!records::readWholeFile(path, bytes, MAX_FILE_SIZE)) {
        loadStatus = UNREADABLE;
        return;
    }
    printf("in.getSize=%d\n", static_cast<int>(bytes.size()));
    parse(bytes);
}

void Replay::loadFromMemory(const char* data, int size) {
    clearPlayback();
    loadStatus = NEW;
    if (!data || size < MIN_FILE_SIZE || size > MAX_FILE_SIZE) {
        loadStatus = UNREADABLE;
        return;
    }
    // A copy, since parse unscrambles in place and the caller's bytes are const.
    std::vector<char> bytes(data, data + size);
    parse(bytes);
}

// The three reads go unchecked: both callers have already refused anything under MIN_FILE_SIZE, 28
// bytes, and these fields take 12.
bool Replay::readVersion(Qor::ReadFile& in, int32_t& seed) {
    int32_t magic = 0, version = 0;
    records::readInt(in, magic);
    records::readInt(in, version);
    records::readInt(in, seed);
    printf("version=%d\n", version);
    if (version < minReplayVersion || version > maxReplayVersion || magic != replayMagic) {
        loadStatus = WRONG_VERSION;
        return false;
    }
    return true;
}

// Stops at the first field that fails, which may leave earlier header members already replaced, so
// they describe the file only when loadStatus ends as LOADED.
bool Replay::readHeader(Qor::ReadFile& in, int32_t& ticks, int32_t& count) {
    int32_t done = 0;
    bool ok = records::readHash(in, levelHash) && records::readHash(in, playerGUID);
    if (ok) {
        std::string name = in.readString();
        ok = !in.failed();
        if (ok) playerName = name;
    }
    ok = ok && records::readInt(in, reserved) && records::readInt(in, done);
    if (ok) completed = done != 0;
    return ok && records::readInt(in, time) && records::readInt(in, ticks) && records::readInt(in, count);
}

void Replay::parse(std::vector<char>& bytes) {
    clearPlayback();
    loadStatus = NEW;
    const int size = static_cast<int>(bytes.size());
    if (size < MIN_FILE_SIZE) {
        loadStatus = UNREADABLE;
        return;
    }
    Qor::MemoryReadFile in(bytes.data(), size);
    int32_t seed = 0;
    if (!readVersion(in, seed)) return;
    // The reader now stands at byte 12, where the scrambled part begins, so this has to run after
    // readVersion and before readHeader. A file of 28 bytes leaves a length of 0.
    records::unscramble(bytes.data() + SCRAMBLE_START, size - SCRAMBLE_START - TRAILER_SIZE,
                        static_cast<uint32_t>(seed));

    int32_t ticks = 0, count = 0;
    // The same length rule as the header check: the counts fix the body, and
    // the full states read must then be those the tick count calls for.
    bool ok = readHeader(in, ticks, count) &&
              ReplayLimits::bodyLengthFits(size - in.tell() - TRAILER_SIZE, count, ticks);
    if (ok) {
        // The count is bounded by now: bodyLengthFits refused a negative one and tied it to the
        // bytes present, at 5 or more per key tick.
        keyTicks.resize(static_cast<size_t>(count));
        for (ReplayTick& t : keyTicks) {
            if (!t.load(in)) {
                ok = false;
                break;
            }
        }
    }
    MD5Hash trailer;
    // The trailer ends the file: bytes after it mean the key ticks hold other
    // full states than the tick count calls for.
    ok = ok && records::readHash(in, trailer) && in.tell() == size;
    if (!ok) {
        // Drops the key ticks read before the failure, so a refused file leaves nothing to play.
        clearPlayback();
        loadStatus = UNREADABLE;
        return;
    }
    numTicks = ticks;
    replayHash = trailer;
    loadStatus = LOADED;
}

void Replay::loadHeader(const std::string& path) {
    clearPlayback();
    // Set first, so that each early return below reports a failure.
    loadStatus = UNREADABLE;
    FILE* fp = fopen(path.c_str(), "rb");
    if (!fp) return;
    std::vector<char> head;
    char trailer[TRAILER_SIZE];
    int64_t size = -1;
    if (fseek(fp, 0, SEEK_END) == 0) size = ftell(fp);
    bool ok = size >= MIN_FILE_SIZE && size <= MAX_FILE_SIZE;
    if (ok) {
        // Enough for the longest header; the key ticks that follow a shorter one come along
        // unread.
        head.resize(static_cast<size_t>(size < HEADER_MAX_SIZE ? size : HEADER_MAX_SIZE));
        ok = fseek(fp, 0, SEEK_SET) == 0 && fread(head.data(), 1, head.size(), fp) == head.size() &&
             fseek(fp, static_cast<long>(size - TRAILER_SIZE), SEEK_SET) == 0 &&
             fread(trailer, 1, TRAILER_SIZE, fp) == TRAILER_SIZE;
    }
    fclose(fp);
    if (ok) parseHeader(head, size, trailer);
}

void Replay::parseHeader(std::vector<char>& head, int64_t fileSize, const char* trailer) {
    clearPlayback();
    loadStatus = UNREADABLE;
    const int64_t expected = fileSize < HEADER_MAX_SIZE ? fileSize : HEADER_MAX_SIZE;
    // The exact head size matters: the unscrambling below takes its range from fileSize, not from
    // head.size().
    if (fileSize < MIN_FILE_SIZE || fileSize > MAX_FILE_SIZE || static_cast<int64_t>(head.size()) != expected)
        return;
    Qor::MemoryReadFile in(head.data(), static_cast<int>(head.size()));
    int32_t seed = 0;
    if (!readVersion(in, seed)) return;
    // The scrambled part ends where the trailer starts, which a short file's
    // first bytes may reach.
    const int64_t scrambledEnd = fileSize - TRAILER_SIZE < expected ? fileSize - TRAILER_SIZE : expected;
    // A 152-byte file lies whole in head, so bytes 12 to 135 are unscrambled and its trailer is
    // left alone; for a long file the range runs to the end of head.
    records::unscramble(head.data() + SCRAMBLE_START, scrambledEnd - SCRAMBLE_START,
                        static_cast<uint32_t>(seed));
    int32_t ticks = 0, count = 0;
    // The key ticks are not read, but the body between header and trailer must
    // have the length that the header's counts call for.
    const bool ok = readHeader(in, ticks, count) &&
                    ReplayLimits::bodyLengthFits(fileSize - in.tell() - TRAILER_SIZE, count, ticks);
    if (!ok) return;
    std::memcpy(replayHash.digest, trailer, TRAILER_SIZE);
    loadStatus = LOADED;
}
