#pragma once
// The score client's job starters as the screens call them (score sync, login,
// replay download). Replaceable, so tests of the screens start no network job.
#include <vector>

#include "leveldata.h"
#include "md5hash.h"

struct FrontendOnline {
    void (*beginSyncingScores)();
    void (*beginServerLogin)(const MD5Hash& guid, const MD5Hash& passwordDigest, bool create);
    void (*beginDownloadingReplays)(const std::vector<ReplayUploadInfo>& replays);
};

extern FrontendOnline frontendOnline;
