#include "syncscoresstatus.h"

#include <SDL.h>

#include <chrono>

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

namespace {
int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void SyncScoresStatus::setTimeLimit(int ms) { deadlineMs = nowMs() + ms; }

void SyncScoresStatus::clearTimeLimit() { deadlineMs = INT64_MAX; }

bool SyncScoresStatus::timeUp() const { return nowMs() > deadlineMs.load(); }

std::string SyncScoresStatus::getStatus() {
    StatusLock lock;
    return statusText;
}

void setError(const std::string& text) { g_syncScoresStatus.setError(text); }
