#pragma once
// The bodies of the seven operations as the server reads and writes them:
// ints 32-bit little-endian, identities 16 raw bytes, a replay file an int byte
// count and its bytes; every body starts with the version 2. A request parser
// returns false for a body that is not exactly what its counts announce, with
// every count checked against the bytes that remain before it is used.
#include <cstdint>
#include <string>
#include <vector>

#include "md5hash.h"
#include "protocollimits.h"

struct LoginRequest {
    MD5Hash playerGUID;
    MD5Hash passwordHash;
};
bool parseLoginRequest(const std::string& body, LoginRequest& out);

struct UnlockRequest {
    MD5Hash token;
    int32_t unlocked[ProtocolLimits::TIERS] = {};
};
bool parseUnlockRequest(const std::string& body, UnlockRequest& out);

struct ScoresRequest {
    int32_t perLevel = 0;
    int32_t perPlayer = 0;
    std::vector<MD5Hash> levels;
};
bool parseScoresRequest(const std::string& body, ScoresRequest& out);

// GetNeededReplays and GetReplays: N identities, N at most `maxIds`.
bool parseIdListRequest(const std::string& body, int64_t maxIds, std::vector<MD5Hash>& out);

struct SubmitRequest {
    std::vector<MD5Hash> tokens;
    // Each file as a place in the body (no copy).
    struct File {
        size_t offset = 0;
        size_t size = 0;
    };
    std::vector<File> files;
};
// At most `maxFiles` files of at most `maxFileBytes` bytes each.
bool parseSubmitRequest(const std::string& body, int64_t maxFiles, int64_t maxFileBytes, SubmitRequest& out);

// The login result codes the client shows.
enum LoginCode {
    LOGIN_OK = 0,
    LOGIN_NAME_TAKEN = 1,    // "User already exists."
    LOGIN_BAD_NAME = 2,      // "User name contains invalid characters."
    LOGIN_BAD_PASSWORD = 3,  // "Password is invalid."
    LOGIN_REFUSED = 4,       // "Unable to login."
};

// Replies.
std::string loginReply(int32_t code);  // a refusal: version and code
std::string loginReply(const MD5Hash& token, const MD5Hash& playerGUID);
std::string unlockReply(int32_t refused, const int32_t unlocked[ProtocolLimits::TIERS]);
struct LevelScores {
    MD5Hash level;
    struct Score {
        int32_t timeMs;
        MD5Hash playerGUID;
        MD5Hash replayHash;
    };
    std::vector<Score> scores;
};
std::string scoresReply(const std::vector<LevelScores>& levels);
std::string idListReply(const std::vector<MD5Hash>& ids);
std::string submitReply(int32_t result);
// GetReplays: one entry per file (an empty one for null: a replay not held).
// Pointers, so that a replay named many times is not copied before its reply.
std::string replaysReply(const std::vector<const std::vector<uint8_t>*>& files);
