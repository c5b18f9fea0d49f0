#pragma once
// What the score server's benchmarks share: the shipped levels' winning runs,
// played as the game plays them, to upload under any player's name; a
// request from a loopback address of the benchmark's choosing; percentiles.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "httprequest.h"
#include "leveltext.h"
#include "levelrun.h"
#include "memoryreadfile.h"
#include "qrandom.h"
#include "replay.h"
#include "replayrecorder.h"
#include "scoreserver.h"
#include "serverreply.h"

#ifndef VW_SOURCE_DIR
#define VW_SOURCE_DIR "."
#endif

namespace benchserver {

// One won attempt at a shipped level, to be uploaded under any player's name.
struct Win {
    std::string id;  // "Tier/Name"
    MD5Hash level;
    Replay replay;
    QuibLevel played;  // the level as the package holds it
};

// The level as the data package holds it: the level compiler starts the
// game's generator from 1 for each level and saves with its next value, so
// the bytes, and with them the identity, are the package's.
inline bool compileAsPackaged(const std::string& path, QuibLevel& level) {
    QuibLevel parsed;
    std::string error;
    if (!parseLevelText(levelrun::readText(path), parsed, error)) return false;
    Qor::qsrand(1);
    std::vector<char> bytes;
    MD5Hash identity;
    parsed.buildFile(Qor::qrand(), bytes, identity);
    Qor::MemoryReadFile f(bytes.data(), static_cast<int>(bytes.size()));
    return level.load(&f) == QuibLevel::LOAD_OK;
}

inline std::vector<Win> playWinningRuns(const std::string& levels = std::string(VW_SOURCE_DIR) + "/levels",
                                        const std::string& runsFile = std::string(VW_SOURCE_DIR) +
                                                                      "/tests/levels/winning_runs.txt") {
    std::vector<Win> wins;
    const auto runs = levelrun::parseRuns(levelrun::readText(runsFile));
    for (const auto& [id, steps] : runs) {
        QuibLevel level;
        if (!compileAsPackaged(levels + "/" + id + ".txt", level)) continue;
        RecordedAttempt a = recordAttempt(level, levelrun::runKeys(steps), "", MD5Hash(), 1);
        if (a.won) wins.push_back({id, level.hash, a.replay, level});
    }
    return wins;
}

// The win's file as `name` (whose GUID is `guid`) saved it with `seed`, and
// its identity.
inline std::string winFileOf(const Win& win, const std::string& name, const MD5Hash& guid, int seed,
                             MD5Hash& identity) {
    Replay mine = win.replay;
    mine.playerName = name;
    mine.playerGUID = guid;
    std::vector<char> file = mine.buildFile(seed);
    identity = mine.replayHash;
    return std::string(file.begin(), file.end());
}

// One request through the client's transport to 127.0.0.1:port from the
// loopback address `source` (host order); true with the body after the
// version check.
inline bool exchange(uint32_t source, uint16_t port, const std::string& op, const char* method,
                     const std::string& body, std::string& reply) {
    reply.clear();
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(source);
    if (bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        close(s);
        return false;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
              !writeAll(s, buildRequestHeader("127.0.0.1", serviceRoot + op, method, body.size())) &&
              !writeAll(s, body) && !readAll(s, reply);
    close(s);
    std::string status;
    return ok && parseHttpReply(reply, status) == HTTP_OK && reply.size() >= 4 &&
           readInt(reply.data()) == PROTOCOL_VERSION;
}

// Where the figures go: standard output as the program was given it. What
// the game's code prints there (as it plays runs, as its transport sends)
// would swamp them, so from this call on the rest goes nowhere.
inline FILE* figuresOutput() {
    FILE* out = fdopen(dup(1), "w");
    return out && std::freopen("/dev/null", "w", stdout) ? out : nullptr;
}

inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

}  // namespace benchserver
