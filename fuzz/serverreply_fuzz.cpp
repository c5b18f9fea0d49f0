// LIBS: vw_online
// Score-server replies arrive from the network: whatever the bytes, every
// reader must accept or refuse them without reading outside the reply, and
// whatever it accepts must lie inside it. The first byte picks how many
// entries a GetReplays reply may hold; the rest is the raw HTTP reply.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "httprequest.h"
#include "serverreply.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    const size_t requested = data[0];
    std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string statusLine;
    // A refused HTTP reply is still fed to the body readers as it is.
    if (parseHttpReply(reply, statusLine) != HTTP_OK)
        reply.assign(reinterpret_cast<const char*>(data + 1), size - 1);

    LoginReply login;
    if (parseLoginReply(reply, login) && login.code == 0 && reply.size() < 24) std::abort();

    int32_t unlocked[NUM_UNLOCK_TIERS];
    parseUnlockedLevelsReply(reply, unlocked);

    std::vector<ServerLevelScores> levels;
    if (parseScoresReply(reply, levels)) {
        // The checked list reads back as itself.
        std::vector<ServerLevelScores> again;
        std::string encoded = encodeScoresReply(levels);
        if (encoded.size() > reply.size() || !parseScoresReply(encoded, again) ||
            again.size() != levels.size())
            std::abort();
    }

    std::vector<MD5Hash> wanted;
    if (parseNeededReplaysReply(reply, wanted) &&
        8 + 16 * static_cast<uint64_t>(wanted.size()) > reply.size())
        std::abort();

    int32_t result;
    parseSubmitReply(reply, result);

    std::vector<ReplayEntry> entries;
    if (parseReplaysReply(reply, requested, entries)) {
        if (entries.size() > requested) std::abort();
        for (const ReplayEntry& e : entries)
            if (e.offset > reply.size() || e.size > reply.size() - e.offset) std::abort();
    }
    return 0;
}
