// GetScores: the other players' best times for every level of the score cache.
#include <cstdio>

#include "levelhashtable.h"
#include "memoryreadfile.h"
#include "resourcelist.h"
#include "scoredatalock.h"
#include "scoreserver.h"
#include "scoreserver_exchange.h"
#include "serverreply.h"

void downloadScores() {
    std::vector<MD5Hash> levels;
    {
        ScoreDataLock lock;
        globalResources()->levelHashTable.getAllLevelHashes(levels);
    }
    std::printf("asking server for scores\n");
    std::string reply;
    if (!exchangeWithServer("/GetScores", "GET", buildGetScoresRequest(levels), reply)) return;
    std::vector<ServerLevelScores> list;
    if (!parseScoresReply(reply, list)) {
        setBadReply();
        return;
    }
    // The cache reads the list again; hand it the checked form, in which a
    // count below 1 is a plain 0.
    std::string checked = encodeScoresReply(list);
    Qor::MemoryReadFile in(checked.data(), static_cast<int>(checked.size()));
    bool merged;
    {
        ScoreDataLock lock;
        merged = globalResources()->levelHashTable.loadCompressedScores(in);
    }
    if (!merged) {
        setBadReply();
        return;
    }
    std::printf("Done downloading scores\n");
}
