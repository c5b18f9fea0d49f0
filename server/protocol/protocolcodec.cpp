/*
 * Translates between raw message bodies and the structs the server works with. Each parser drives
 * a cursor over the body, chaining its reads in wire order so that the first failure ends the
 * parse, and succeeds only when the cursor stops exactly at the end. Each reply starts from the
 * version and appends its fields in the order the client reads them. No state outlives a call.
 */
#include "protocolcodec.h"

#include <cstring>

namespace {

// Reads front to back; every read fails once the body is short.
class BodyReader {
public:
    // Keeps a reference only, so the body must outlive the reader.
    explicit BodyReader(const std::string& b) : body(b) {}
    // Cannot wrap below zero: the cursor moves only after a check that the bytes are there.
    size_t remaining() const { return body.size() - at; }
    bool atEnd() const { return at == body.size(); }
    bool readInt(int32_t& v) {
        if (remaining() < 4) return false;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(body.data() + at);
        // Each byte is widened to unsigned before its shift, so the result doesn't depend on the
        // host's byte order or on whether char is signed. Bytes 02 00 00 00 give 2, and ff ff ff
        // ff give -1.
        v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                 static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
        at += 4;
        return true;
    }
    bool readHash(MD5Hash& h) {
        if (remaining() < 16) return false;
        std::memcpy(h.digest, body.data() + at, 16);
        at += 16;
        return true;
    }
    // Compares against what remains instead of adding to the cursor, so a huge n cannot overflow
    // the test.
    bool skip(size_t n) {
        if (remaining() < n) return false;
        at += n;
        return true;
    }
    size_t tell() const { return at; }
    // The version every request starts with.
    bool version() {
        int32_t v;
        return readInt(v) && v == ProtocolLimits::VERSION;
    }
    // A count between 0 and `max` whose `itemSize`-byte items all fit in what remains.
    bool count(int64_t max, size_t itemSize, int64_t& n) {
        int32_t v;
        if (!readInt(v) || v < 0 || v > max) return false;
        n = v;
        // The product is taken in 64 bits. A count of 3 with 16-byte items needs 48 bytes still
        // unread; with 47 left it fails.
        return static_cast<uint64_t>(n) * itemSize <= remaining();
    }
    bool hashes(int64_t n, std::vector<MD5Hash>& out) {
        // Allocates for n at once, so callers pass a number that count() has already held against
        // the bytes remaining. Earlier contents of the vector are overwritten.
        out.resize(static_cast<size_t>(n));
        for (MD5Hash& h : out)
            if (!readHash(h)) return false;
        return true;
    }

private:
    const std::string& body;
    size_t at = 0;
};

void putInt(std::string& out, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    char b[4] = {static_cast<char>(u & 0xff), static_cast<char>(u >> 8 & 0xff), static_cast<char>(u >> 16 & 0xff),
                 static_cast<char>(u >> 24 & 0xff)};
    out.append(b, 4);
}
void putHash(std::string& out, const MD5Hash& h) { out.append(reinterpret_cast<const char*>(h.digest), 16); }

std::string started() {
    std::string out;
    putInt(out, ProtocolLimits::VERSION);
    return out;
}

}  // namespace

bool parseLoginRequest(const std::string& body, LoginRequest& out) {
    BodyReader in(body);
    // On false, `out` may already hold the fields read before the failure, so callers use it only
    // after true. The same goes for the other parsers.
    return in.version() && in.readHash(out.playerGUID) && in.readHash(out.passwordHash) && in.atEnd();
}

bool parseUnlockRequest(const std::string& body, UnlockRequest& out) {
    BodyReader in(body);
    int32_t n;
    // The count must be exactly TIERS, since the loop below fills a fixed array of that size.
    if (!in.version() || !in.readHash(out.token) || !in.readInt(n) || n != ProtocolLimits::TIERS) return false;
    for (int32_t& v : out.unlocked)
        if (!in.readInt(v)) return false;
    return in.atEnd();
}

bool parseScoresRequest(const std::string& body, ScoresRequest& out) {
    BodyReader in(body);
    int64_t n;
    return in.version() && in.readInt(out.perLevel) && in.readInt(out.perPlayer) &&
           in.count(ProtocolLimits::MAX_LEVELS, ProtocolLimits::ID_SIZE, n) && in.hashes(n, out.levels) &&
           in.atEnd();
}

bool parseIdListRequest(const std::string& body, int64_t maxIds, std::vector<MD5Hash>& out) {
    BodyReader in(body);
    int64_t n;
    return in.version() && in.count(maxIds, ProtocolLimits::ID_SIZE, n) && in.hashes(n, out) && in.atEnd();
}

bool parseSubmitRequest(const std::string& body, int64_t maxFiles, int64_t maxFileBytes, SubmitRequest& out) {
    BodyReader in(body);
    int64_t tokens, files;
    // At least one token is required, and at most MAX_TOKENS. The files are counted at 4 bytes
    // each, the least one can take: its size field with no content. Their real sizes are checked
    // one by one below.
    if (!in.version() || !in.count(ProtocolLimits::MAX_TOKENS, ProtocolLimits::ID_SIZE, tokens) || tokens < 1 ||
        !in.hashes(tokens, out.tokens) || !in.count(maxFiles, 4, files))
        return false;
    // Needed because files are appended, unlike the tokens, which resize and overwrite.
    out.files.clear();
    for (int64_t i = 0; i < files; ++i) {
        int32_t size;
        // The negative test comes before the cast to size_t, where -1 would turn into an enormous
        // size.
        if (!in.readInt(size) || size < 0 || size > maxFileBytes) return false;
        SubmitRequest::File f;
        // Taken after the size field, so it points at the file's first byte. With one token, the
        // first file starts at 4 + 4 + 16 + 4 + 4 = 32. The offset means something only together
        // with this same body.
        f.offset = in.tell();
        f.size = static_cast<size_t>(size);
        if (!in.skip(f.size)) return false;
        out.files.push_back(f);
    }
    return in.atEnd();
}

std::string loginReply(int32_t code) {
    std::string out = started();
    putInt(out, code);
    return out;
}

std::string loginReply(const MD5Hash& token, const MD5Hash& playerGUID) {
    std::string out = started();
    // Version, code and two 16-byte identities: 4 + 4 + 16 + 16.
    out.reserve(40);
    putInt(out, 0);
    putHash(out, token);
    putHash(out, playerGUID);
    return out;
}

std::string unlockReply(int32_t refused, const int32_t unlocked[ProtocolLimits::TIERS]) {
    std::string out = started();
    putInt(out, refused);
    for (int i = 0; i < ProtocolLimits::TIERS; ++i) putInt(out, unlocked[i]);
    return out;
}

std::string scoresReply(const std::vector<LevelScores>& levels) {
    std::string out = started();
    putInt(out, static_cast<int32_t>(levels.size()));
    for (const LevelScores& l : levels) {
        putHash(out, l.level);
        putInt(out, static_cast<int32_t>(l.scores.size()));
        // Each score takes 4 + 16 + 16 = 36 bytes. MessageBounds::replyBound counts on this
        // layout, so a change here must be made there too.
        for (const LevelScores::Score& s : l.scores) {
            putInt(out, s.timeMs);
            putHash(out, s.playerGUID);
            putHash(out, s.replayHash);
        }
    }
    return out;
}

std::string idListReply(const std::vector<MD5Hash>& ids) {
    std::string out = started();
    putInt(out, static_cast<int32_t>(ids.size()));
    for (const MD5Hash& h : ids) putHash(out, h);
    return out;
}

std::string submitReply(int32_t result) {
    std::string out = started();
    putInt(out, result);
    return out;
}

std::string replaysReply(const std::vector<const std::vector<uint8_t>*>& files) {
    std::string out = started();
    // Sized once: a reply of a few MiB grown step by step was copied over
    // and over on each of the threads making one.
    size_t size = out.size() + 4;
    // A null entry still costs its 4-byte count. A 100-byte file and a null give 8 + 104 + 4 =
    // 116.
    for (const std::vector<uint8_t>* f : files) size += 4 + (f ? f->size() : 0);
    out.reserve(size);
    putInt(out, static_cast<int32_t>(files.size()));
    for (const std::vector<uint8_t>* f : files) {
        // Null is written as a zero length rather than left out, so the entries keep the order and
        // number of `files`.
        putInt(out, static_cast<int32_t>(f ? f->size() : 0));
        if (f) out.append(reinterpret_cast<const char*>(f->data()), f->size());
    }
    return out;
}
