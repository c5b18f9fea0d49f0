#include "syncscoresstatus.h"

#include <SDL.h>

SyncScoresStatus g_syncScoresStatus;

namespace {
// Guards statusText only; created before the first worker starts and kept
// until the program ends.
SDL_mutex* scoreStatusMutex = nullptr;

struct StatusLock {
    StatusLock() {
        if (scoreStatusMutex) SDL_mutexP(scoreStatusMutex);
    }
    ~StatusLock() {
        if (scoreStatusMutex) SDL_mutexV(scoreStatusMutex);
    }
};
}  // namespace

void SyncScoresStatus::createMutex() {
    if (!scoreStatusMutex) scoreStatusMutex = SDL_CreateMutex();
}

void SyncScoresStatus::setStatus(const std::string& text) {
    StatusLock lock;
    statusText = text;
}

void SyncScoresStatus::setError(const std::string& text) {
    {
        StatusLock lock;
        statusText = text;
    }
    // After the text, so a menu that sees the flag shows the message.
    error = true;
}

std::string SyncScoresStatus::getStatus() {
    StatusLock lock;
    return statusText;
}

void setError(const std::string& text) { g_syncScoresStatus.setError(text); }
