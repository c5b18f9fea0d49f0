#pragma once
// The operations that read what the store lists, each in one or two queries
// whatever is asked: GetScores (the best runs of the levels named),
// GetNeededReplays (which of the replays offered the server still wants) and
// GetReplays (the replays' bytes, within the reply's bound).
#include <cstdint>
#include <string>

#include "runstore.h"
#include "servicereply.h"

class ScoreReads {
public:
    // `maxWantedPerSync`: the most replays one GetNeededReplays asks for.
    ScoreReads(RunStore& store, int64_t maxWantedPerSync);

    ServiceReply getScores(const std::string& body);
    ServiceReply getNeededReplays(const std::string& body);
    ServiceReply getReplays(const std::string& body);

private:
    RunStore& store;
    int64_t maxWantedPerSync;
};
