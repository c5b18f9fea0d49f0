// GetScores: the other players' best times for every level of the score cache.
#include <algorithm>
#include <cstdio>
#include <set>

#include "levelhashtable.h"
#include "memoryreadfile.h"
#include "resourcelist.h"
#include "scoredatalock.h"
#include "scoreserver.h"
#include "scoreserver_exchange.h"
#include "serverreply.h"
#include "syncscoresstatus.h"

namespace {

// Removes from `list` every level that is not in `asked`.
void keepAskedLevels(const std::vector<MD5Hash>& asked, std::vector<ServerLevelScores>& list) {
    std::set<MD5Hash> wanted(asked.begin(), asked.end());
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const ServerLevelScores& l) { return wanted.count(l.levelHash) == 0; }),
               list.end());
}

}  // namespace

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
    // Scores for levels that were not asked for are not the server's to add:
    // they are dropped here, before anything is merged, and the player is told.
    const size_t listed = list.size();
    keepAskedLevels(levels, list);
    const bool strayLevels = list.size() != listed;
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
    if (strayLevels) {
        std::printf("%d levels not asked for ignored\n", static_cast<int>(listed - list.size()));
        setError("ERROR: The server sent scores\nfor levels not asked for.");
        return;
    }
    std::printf("Done downloading scores\n");
}
