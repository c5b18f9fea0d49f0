/*
 * By default the screens' calls go straight to the server workers.
 */
#include "frontendonline.h"

#include "serverworkers.h"

FrontendOnline frontendOnline = {beginSyncingScores, beginServerLogin, beginDownloadingReplays};
