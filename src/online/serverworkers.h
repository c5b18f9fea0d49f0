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
    MD5Hash authToken;       // out; never printed, wiped once the profile holds it
};

extern ServerLoginInfo g_serverLoginInfo;
// The replays the running download fetches (a copy of the list given).
extern std::vector<ReplayUploadInfo> g_repsToDownload;

// Each: creates the status lock when needed, loads the server address from
// g_config, clears `cancelled`, `error` and `done`, sets the time limit of the
// work (serverWorkTimeLimitMs from now), starts the worker and
// returns at once. When the thread cannot be started it raises `error` and
// `done` with a message, so no popup waits for ever.
void beginSyncingScores();
void beginServerLogin(const MD5Hash& playerGUID, const MD5Hash& passwordHash, bool createProfile);
void beginDownloadingReplays(const std::vector<ReplayUploadInfo>& list);

// How long one piece of work may take, in milliseconds, from its start to its
// end; a request still running then ends with an error. Two minutes hold an
// honest sync over a slow line several times over (a few requests, the largest
// a few hundred kilobytes of replays); the tests shorten it.
extern int serverWorkTimeLimitMs;

// Asks the running work, if any, to stop: the worker notices at its next
// check (at most 200 ms apart) and ends quietly.
void cancelServerWork();

// For the exit: cancels the running work and waits up to `ms` milliseconds
// for the worker to end (it is then joined) and for every connect thread to
// end. True when no thread of the score client runs any more; false means the
// worker may still use the records, which must not be freed.
bool endServerWork(int ms);

// The thread bodies (argument unused, result 0).
int syncScores(void*);
int serverLoginFunc(void*);
int downloadReplays(void*);
