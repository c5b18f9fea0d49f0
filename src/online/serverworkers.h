#pragma once
// Background work with the score server, started by the menus on the main
// thread: the score sync ("Sync Scores"), the login that creates or retrieves
// an online player, and the replay download of the level browser. One piece
// of work runs at a time; the menus start work only when g_syncScoresStatus
// .done is set, then poll that status every frame.
#include <vector>

#include "leveldata.h"
#include "md5hash.h"
#include "syncscoresstatus.h"

struct ServerLoginInfo {
    MD5Hash playerGUID;    // in: as built for the login; out: the server's form
    MD5Hash passwordHash;  // in; wiped as soon as the request has gone out
    bool createProfile = false;
    bool succeeded = false;  // out; read after `done`
    MD5Hash authToken;       // out; never printed
};

extern ServerLoginInfo g_serverLoginInfo;
// The replays the running download fetches (a copy of the list given).
extern std::vector<ReplayUploadInfo> g_repsToDownload;

// Each: creates the status lock when needed, loads the server address from
// g_config, clears `cancelled`, `error` and `done`, starts the worker and
// returns at once. When the thread cannot be started it raises `error` and
// `done` with a message, so no popup waits for ever.
void beginSyncingScores();
void beginServerLogin(const MD5Hash& playerGUID, const MD5Hash& passwordHash, bool createProfile);
void beginDownloadingReplays(const std::vector<ReplayUploadInfo>& list);

// The thread bodies (argument unused, result 0).
int syncScores(void*);
int serverLoginFunc(void*);
int downloadReplays(void*);
