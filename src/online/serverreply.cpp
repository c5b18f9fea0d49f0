/*
 * Turns requests to the score server into byte strings and its replies back into structs. The
 * builders size a body up front, or grow it entry by entry, and fill it by offset through writeInt
 * and writeHash. The list readers walk a reply once with a BodyReader, whose count check runs
 * before a vector is sized, so a short reply cannot cause a huge allocation. encodeScoresReply is
 * the inverse of parseScoresReply, which lets downloadScores filter the list before the score
 * cache loads it. The path check and wipe helpers at the end stand apart from the body format.
 */
#include "serverreply.h"

#include <cstring>

#include "leveldata.h"
#include "plainfilename.h"

namespace {

// The score cache's bounds per level.
const int32_t SCORES_OTHER_PLAYERS = LevelData::OTHER_PLAYERS_LIMIT;
const int32_t SCORES_PER_PLAYER = LevelData::OTHER_PLAYER_LIMIT;
const size_t HASH = 16;
const size_t SCORE_RECORD = 4 + 2 * HASH;

// Front-to-back reading of a reply body; every read is checked against what
// remains, so a short or lying reply is refused rather than over-read.
class BodyReader {
public:
    explicit BodyReader(const std::string& b) : body(b) {}
    uint64_t remaining() const { return body.size() - at; }
    bool skip(uint64_t n) {
        // Compared with what is left instead of adding to `at` first, so a huge n cannot wrap
        // round and pass.
        if (n > remaining()) return false;
        at += static_cast<size_t>(n);
        return true;
    }
    bool int32(int32_t& v) {
        if (remaining() < 4) return false;
        v = readInt(body.data() + at);
        at += 4;
        return true;
    }
    bool hash(MD5Hash& h) {
        if (remaining() < HASH) return false;
        std::memcpy(h.digest, body.data() + at, HASH);
        at += HASH;
        return true;
    }
    // A count below 1 means none; a count whose records cannot all be there
    // makes the reply bad.
    bool count(int32_t raw, uint64_t recordSize, size_t& n) const {
        n = raw < 1 ? 0 : static_cast<size_t>(raw);
        // Multiplied in 64 bits: the largest int32 count times a 36-byte record would not fit in
        // 32. Three such records need 108 bytes left.
        return static_cast<uint64_t>(n) * recordSize <= remaining();
    }
    size_t position() const { return at; }

private:
    // Held by reference, so the body must outlive the reader and stay unchanged while it is read.
    const std::string& body;
    size_t at = 0;
};

}  // namespace

void writeInt(std::string& body, size_t place, int32_t value) {
    uint32_t u = static_cast<uint32_t>(value);
    // Shifting puts the low byte first whatever the machine's own byte order: 258 is stored as 2,
    // 1, 0, 0.
    for (int i = 0; i < 4; ++i) body[place + i] = static_cast<char>((u >> (8 * i)) & 0xff);
}

int32_t readInt(const char* place) {
    uint32_t u = 0;
    // Without the step through unsigned char, a byte of 0x80 or more could be sign-extended and
    // set all the bits above it.
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<unsigned char>(place[i])) << (8 * i);
    return static_cast<int32_t>(u);
}

void writeHash(std::string& body, size_t place, const MD5Hash& hash) {
    std::memcpy(&body[place], hash.digest, HASH);
}

std::string buildLoginRequest(const MD5Hash& playerGUID, const MD5Hash& passwordHash) {
    std::string body(36, '\0');
    writeInt(body, 0, PROTOCOL_VERSION);
    writeHash(body, 4, playerGUID);
    writeHash(body, 20, passwordHash);
    return body;
}

std::string buildUnlockedLevelsRequest(const MD5Hash& token, const int unlocked[NUM_UNLOCK_TIERS]) {
    std::string body(48, '\0');
    writeInt(body, 0, PROTOCOL_VERSION);
    writeHash(body, 4, token);
    writeInt(body, 20, NUM_UNLOCK_TIERS);
    for (int i = 0; i < NUM_UNLOCK_TIERS; ++i) writeInt(body, 24 + 4 * i, unlocked[i]);
    return body;
}

std::string buildGetScoresRequest(const std::vector<MD5Hash>& levels) {
    // A 16-byte head, then the identities: two levels give 48 bytes, with hashes at 16 and 32.
    std::string body(16 + HASH * levels.size(), '\0');
    writeInt(body, 0, PROTOCOL_VERSION);
    writeInt(body, 4, SCORES_OTHER_PLAYERS);
    writeInt(body, 8, SCORES_PER_PLAYER);
    writeInt(body, 12, static_cast<int32_t>(levels.size()));
    for (size_t i = 0; i < levels.size(); ++i) writeHash(body, 16 + HASH * i, levels[i]);
    return body;
}

std::string buildHashListRequest(const std::vector<MD5Hash>& hashes) {
    std::string body(8 + HASH * hashes.size(), '\0');
    writeInt(body, 0, PROTOCOL_VERSION);
    writeInt(body, 4, static_cast<int32_t>(hashes.size()));
    for (size_t i = 0; i < hashes.size(); ++i) writeHash(body, 8 + HASH * i, hashes[i]);
    return body;
}

std::string buildSubmitRequest(const MD5Hash& token, const std::vector<std::string>& files) {
    std::string body(28, '\0');
    writeInt(body, 0, PROTOCOL_VERSION);
    writeInt(body, 4, 1);
    writeHash(body, 8, token);
    writeInt(body, 24, static_cast<int32_t>(files.size()));
    for (const std::string& f : files) {
        // Taken before the body grows, so it marks where this file's byte count goes. Files of 10
        // and 5 bytes put their counts at 28 and 42 and end the body at 51.
        size_t at = body.size();
        body.resize(at + 4);
        writeInt(body, at, static_cast<int32_t>(f.size()));
        body += f;
    }
    return body;
}

bool parseLoginReply(const std::string& body, LoginReply& out) {
    out = LoginReply();
    BodyReader r(body);
    int32_t version;
    if (body.size() < 8 || !r.int32(version) || !r.int32(out.code)) return false;
    // A refusal is still a well-formed reply: true is returned with no token, so callers must look
    // at `code` as well.
    if (out.code != 0) return true;
    if (!r.hash(out.token)) return false;
    // 40 is 8 bytes of head plus two hashes. A reply of 24 to 39 bytes is accepted with hasGUID
    // left false.
    if (body.size() >= 40) out.hasGUID = r.hash(out.GUID);
    return true;
}

bool parseUnlockedLevelsReply(const std::string& body, int32_t values[NUM_UNLOCK_TIERS]) {
    if (body.size() < 32) return false;
    for (int i = 0; i < NUM_UNLOCK_TIERS; ++i) values[i] = readInt(body.data() + 8 + 4 * i);
    return true;
}

bool parseScoresReply(const std::string& body, std::vector<ServerLevelScores>& out) {
    out.clear();
    BodyReader r(body);
    int32_t version, rawLevels;
    size_t numLevels;
    if (body.size() < 8 || !r.int32(version) || !r.int32(rawLevels)) return false;
    // 20 bytes is the least a level can take, a hash and a score count of 0. With 40 bytes left,
    // at most two levels pass.
    if (!r.count(rawLevels, HASH + 4, numLevels)) return false;
    out.resize(numLevels);
    for (ServerLevelScores& level : out) {
        int32_t rawScores;
        size_t numScores;
        // A failure here leaves `out` partly filled, so the caller must discard it when false is
        // returned.
        if (!r.hash(level.levelHash) || !r.int32(rawScores) || !r.count(rawScores, SCORE_RECORD, numScores))
            return false;
        level.scores.resize(numScores);
        for (ServerScore& s : level.scores) {
            // The results can be ignored: count() has already shown that every record of this
            // level is present.
            r.int32(s.time);
            r.hash(s.playerGUID);
            r.hash(s.replayHash);
        }
    }
    return true;
}

std::string encodeScoresReply(const std::vector<ServerLevelScores>& levels) {
    std::string body(8, '\0');
    writeInt(body, 0, PROTOCOL_VERSION);
    writeInt(body, 4, static_cast<int32_t>(levels.size()));
    for (const ServerLevelScores& level : levels) {
        size_t at = body.size();
        body.resize(at + HASH + 4 + SCORE_RECORD * level.scores.size());
        writeHash(body, at, level.levelHash);
        writeInt(body, at + HASH, static_cast<int32_t>(level.scores.size()));
        at += HASH + 4;
        for (const ServerScore& s : level.scores) {
            writeInt(body, at, s.time);
            writeHash(body, at + 4, s.playerGUID);
            writeHash(body, at + 4 + HASH, s.replayHash);
            at += SCORE_RECORD;
        }
    }
    return body;
}

bool parseNeededReplaysReply(const std::string& body, std::vector<MD5Hash>& wanted) {
    wanted.clear();
    BodyReader r(body);
    int32_t version, raw;
    size_t n;
    if (body.size() < 8 || !r.int32(version) || !r.int32(raw) || !r.count(raw, HASH, n)) return false;
    wanted.resize(n);
    for (MD5Hash& h : wanted) r.hash(h);
    return true;
}

bool parseSubmitReply(const std::string& body, int32_t& result) {
    if (body.size() < 8) return false;
    result = readInt(body.data() + 4);
    return true;
}

bool parseReplaysReply(const std::string& body, size_t requested, std::vector<ReplayEntry>& out) {
    out.clear();
    BodyReader r(body);
    int32_t version, raw;
    size_t n;
    if (body.size() < 8 || !r.int32(version) || !r.int32(raw) || !r.count(raw, 4, n)) return false;
    // Fewer entries than requested are accepted; more are refused.
    if (n > requested) return false;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        int32_t size;
        // The sign is tested before the cast below, where -1 would turn into an enormous size_t.
        if (!r.int32(size) || size < 0) return false;
        ReplayEntry e;
        // The position is just past the byte count, so it is the file's first byte. The first
        // entry starts at 12; if it holds 10 bytes, the second starts at 26. Offsets mean nothing
        // without the same body.
        e.offset = r.position();
        e.size = static_cast<size_t>(size);
        if (!r.skip(e.size)) return false;
        out.push_back(e);
    }
    return true;
}

bool isSafeReplayPath(const std::string& path) {
    size_t start = 0;
    std::string component;
    // Runs one step past the end so the last component is cut out like the others. "a/../b" is
    // refused at its second component; "a/" leaves an empty file name for the final check.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/' && path[i] != '\\') continue;
        component = path.substr(start, i - start);
        if (component == "..") return false;
        start = i + 1;
    }
    // `component` is now the file name itself.
    return isPlainFileName(component);
}

void wipeBytes(void* data, size_t size) {
    // Volatile makes each store count as an effect, so it stays even when the memory is never read
    // again.
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) p[i] = 0;
}

void wipeBytes(std::string& bytes) {
    // The whole buffer: a reply cut down in place (its headers erased) keeps
    // stale bytes of the secret past its end.
    bytes.resize(bytes.capacity());
    // Growing to the capacity does not reallocate, so these are the same bytes that held the
    // secret.
    if (!bytes.empty()) wipeBytes(&bytes[0], bytes.size());
    bytes.clear();
}
