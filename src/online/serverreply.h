#pragma once
// The score server's binary bodies, without any network: request builders and
// reply readers. Ints are 32-bit little-endian, identities 16 raw bytes, a
// replay file an int byte count followed by its bytes. Every body starts with
// the protocol version 2.
//
// The readers check every count and byte count against the bytes that remain
// (in 64-bit arithmetic) before they use it, and return false for a reply that
// is too short for what it announces; they never read outside the body.
#include <cstdint>
#include <string>
#include <vector>

#include "md5hash.h"

constexpr int32_t PROTOCOL_VERSION = 2;
constexpr int NUM_UNLOCK_TIERS = 6;

// Stores `value` at byte `place` of a body already sized to hold it.
void writeInt(std::string& body, size_t place, int32_t value);
// Reads the int at `place`; the caller has checked that 4 bytes are there.
int32_t readInt(const char* place);
void writeHash(std::string& body, size_t place, const MD5Hash& hash);

// CreateProfile / RetrieveProfile, 36 bytes: version, GUID, password digest.
std::string buildLoginRequest(const MD5Hash& playerGUID, const MD5Hash& passwordHash);
// UpdateUnlockedLevels, 48 bytes: version, token, 6, the six values.
std::string buildUnlockedLevelsRequest(const MD5Hash& token, const int unlocked[NUM_UNLOCK_TIERS]);
// GetScores: version, 10, 1, N, the level identities.
std::string buildGetScoresRequest(const std::vector<MD5Hash>& levels);
// GetNeededReplays and GetReplays: version, N, the replay identities.
std::string buildHashListRequest(const std::vector<MD5Hash>& hashes);
// SubmitReplays: version, 1, token, R, then R files (count and bytes).
std::string buildSubmitRequest(const MD5Hash& token, const std::vector<std::string>& files);

struct LoginReply {
    int32_t code = 0;
    MD5Hash token;  // when code is 0
    bool hasGUID = false;
    MD5Hash GUID;  // when the reply is at least 40 bytes long
};
// At least 8 bytes; with code 0 at least 24.
bool parseLoginReply(const std::string& body, LoginReply& out);

// Exactly what the client reads of an UpdateUnlockedLevels reply: 32 bytes.
bool parseUnlockedLevelsReply(const std::string& body, int32_t values[NUM_UNLOCK_TIERS]);

struct ServerScore {
    int32_t time = 0;
    MD5Hash playerGUID;
    MD5Hash replayHash;
};
struct ServerLevelScores {
    MD5Hash levelHash;
    std::vector<ServerScore> scores;
};
// GetScores: L levels, each with its identity, S and S scores of 36 bytes. A
// count below 1 means none.
bool parseScoresReply(const std::string& body, std::vector<ServerLevelScores>& out);
// The same list as a reply body with counts of 0 or more, for the score cache.
std::string encodeScoresReply(const std::vector<ServerLevelScores>& levels);

// GetNeededReplays: M identities (at least 8 + 16 M bytes).
bool parseNeededReplaysReply(const std::string& body, std::vector<MD5Hash>& wanted);

// SubmitReplays: the result (greater than 0: the token was refused).
bool parseSubmitReply(const std::string& body, int32_t& result);

// One replay file of a GetReplays reply, as a place in the body.
struct ReplayEntry {
    size_t offset = 0;
    size_t size = 0;
};
// GetReplays: K entries, K at most `requested`; a negative byte count or one
// that runs past the end makes the reply bad.
bool parseReplaysReply(const std::string& body, size_t requested, std::vector<ReplayEntry>& out);

// A downloaded replay is written only when its file name (the part after the
// last separator) is one plain component and the path has no ".." component.
bool isSafeReplayPath(const std::string& path);

// Overwrites memory that held a secret so the stores cannot be dropped.
void wipeBytes(void* data, size_t size);
void wipeBytes(std::string& bytes);
