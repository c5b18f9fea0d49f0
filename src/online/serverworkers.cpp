#include "serverworkers.h"

#include <SDL.h>
#include <SDL_thread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "httprequest.h"
#include "levelhashtable.h"
#include "profilemanager.h"
#include "resourcelist.h"
#include "scoredatalock.h"
#include "scoreserver.h"
#include "serverreply.h"

ServerLoginInfo g_serverLoginInfo;
std::vector<ReplayUploadInfo> g_repsToDownload;

namespace {

bool stopped() { return g_syncScoresStatus.cancelled || g_syncScoresStatus.error; }

// Workers are not joined by anyone waiting for them; the previous one is
// reaped when the next starts (it has raised `done`, so it is at its return),
// which keeps thread records from piling up over a long run, or at exit.
SDL_Thread* lastWorker = nullptr;

void reapWorker() {
    if (lastWorker && g_syncScoresStatus.done) {
        SDL_WaitThread(lastWorker, nullptr);
        lastWorker = nullptr;
    }
}

void startWorker(int (*body)(void*)) {
    SyncScoresStatus::createMutex();
    reapWorker();
    loadScoreServerAddress();
    g_syncScoresStatus.cancelled = false;
    g_syncScoresStatus.error = false;
    g_syncScoresStatus.done = false;
    g_syncScoresStatus.setTimeLimit(serverWorkTimeLimitMs);
    SDL_Thread* t = SDL_CreateThread(body, nullptr);
    if (!t) {
        // Without a worker nothing would ever raise `done`.
        setError("ERROR: Couldn't start talking to the server.");
        g_syncScoresStatus.done = true;
        return;
    }
    lastWorker = t;
}

}  // namespace

int serverWorkTimeLimitMs = 120000;

void cancelServerWork() {
    if (!g_syncScoresStatus.done) g_syncScoresStatus.cancelled = true;
}

bool endServerWork(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    cancelServerWork();
    while (!g_syncScoresStatus.done && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!g_syncScoresStatus.done) return false;
    reapWorker();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    return waitForConnectThreads(std::max(0, static_cast<int>(left.count())));
}

void beginSyncingScores() { startWorker(syncScores); }

void beginServerLogin(const MD5Hash& playerGUID, const MD5Hash& passwordHash, bool createProfile) {
    g_serverLoginInfo.playerGUID = playerGUID;
    g_serverLoginInfo.passwordHash = passwordHash;
    g_serverLoginInfo.createProfile = createProfile;
    g_serverLoginInfo.succeeded = false;
    startWorker(serverLoginFunc);
    // A worker that could not start never used the digest.
    if (g_syncScoresStatus.done)
        wipeBytes(g_serverLoginInfo.passwordHash.digest, sizeof g_serverLoginInfo.passwordHash.digest);
}

void beginDownloadingReplays(const std::vector<ReplayUploadInfo>& list) {
    g_repsToDownload = list;
    // Only identities and file names are used: the scores the entries point to
    // belong to the main thread.
    for (ReplayUploadInfo& r : g_repsToDownload) r.score = nullptr;
    startWorker(downloadReplays);
}

int syncScores(void*) {
    std::printf("BEGIN SYNC SCORES------------------------\n");
    g_syncScoresStatus.setStatus("Downloading scores...");
    std::printf("DOWNLOADING SCORES\n");
    downloadScores();
    std::vector<ReplayUploadInfo> list;
    if (!stopped()) {
        g_syncScoresStatus.setStatus("Checking for replays to upload...");
        std::printf("CHECKING FOR REPLAYS TO UPLOAD\n");
        {
            ScoreDataLock lock;
            globalResources()->levelHashTable.getReplaysToUpload(list);
        }
        for (ReplayUploadInfo& r : list) r.score = nullptr;  // not ours to follow
    }
    if (!stopped()) {
        getNeededReplays(list);
        std::printf("getNeededReplays finshed: there are %d scores to upload\n",
                    static_cast<int>(list.size()));
    }
    if (!stopped() && !list.empty()) {
        std::printf("UPLOADING REPLAYS\n");
        char text[64];
        std::snprintf(text, sizeof text, "Uploading %d replays", static_cast<int>(list.size()));
        g_syncScoresStatus.setStatus(text);
        uploadReplays(list);
    }
    if (!stopped()) updateUnlockedLevels();
    std::printf("END SYNC SCORES-----------------------\n");
    g_syncScoresStatus.done = true;
    return 0;
}

int serverLoginFunc(void*) {
    ServerLoginInfo& info = g_serverLoginInfo;
    g_syncScoresStatus.setStatus("Logging in...");
    requestProfile(info);
    // Whatever happened, the digest is not kept.
    wipeBytes(info.passwordHash.digest, sizeof info.passwordHash.digest);
    if (info.succeeded) {
        std::printf("loggin successful\n");
        ScoreDataLock lock;
        ProfileManager& profiles = globalResources()->profileManager;
        profiles.checkAddProfileCaseInsensitive(info.playerGUID);
        profiles.getCurrentProfile().authToken = info.authToken;
        // The profile holds the token now; no copy stays behind.
        wipeBytes(info.authToken.digest, sizeof info.authToken.digest);
    } else {
        std::printf("loggin failed\n");
    }
    if (info.succeeded && !stopped()) updateUnlockedLevels();
    g_syncScoresStatus.done = true;
    return 0;
}

int downloadReplays(void*) {
    g_syncScoresStatus.setStatus("Downloading replays...");
    getReplays(g_repsToDownload);
    g_syncScoresStatus.done = true;
    return 0;
}
