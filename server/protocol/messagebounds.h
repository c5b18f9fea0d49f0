#pragma once
// The most bytes a request's body and its reply may take, from the formats
// (protocolcodec.h) and the two settings that size an upload: the replays
// one sync asks for, and the longest replay a score may come from.
#include <cstddef>
#include <cstdint>
#include <string>

#include "operation.h"

class MessageBounds {
public:
    MessageBounds(int64_t maxWantedPerSync, int64_t maxReplayBytes);

    // The largest body an operation may carry.
    size_t maxBody(Operation op) const;
    // The most bytes the reply to `body` can take: what the reply's room is
    // checked for before the work (a GetReplays: each replay named at the
    // largest size an upload may have, within the client's bound; 0 for a
    // body too short to be a list of replays).
    size_t replyBound(Operation op, const std::string& body) const;

private:
    int64_t maxWantedPerSync;
    int64_t maxReplayBytes;
};
