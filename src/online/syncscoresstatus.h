#pragma once
// The shared status of the score client's background work (score sync, login,
// replay download). The menus poll it every frame on the main thread: they
// raise `cancelled` and read `error`, `done` and the status text; the worker
// writes the text and `error`, reads `cancelled` between steps and at every
// network wait, and raises `done` as its very last act, so whatever it wrote
// before is visible to a menu that has seen `done`.
#include <atomic>
#include <cstdint>
#include <string>

class SyncScoresStatus {
public:
    std::atomic<bool> cancelled{false};
    std::atomic<bool> error{false};
    std::atomic<bool> done{true};  // no work running at program start

    // Replaces the text under the status lock; the flags are not touched.
    void setStatus(const std::string& text);
    // Raises `error` and replaces the text.
    void setError(const std::string& text);
    // A copy of the text, taken under the status lock.
    std::string getStatus();

    // The time limit of the running work: set by the work starters on the main
    // thread before their worker exists, `ms` from now; the transport ends a
    // request as an error once it has passed. Without a limit set, none holds.
    void setTimeLimit(int ms);
    void clearTimeLimit();
    bool timeUp() const;

    // Creates the status lock; the work starters call it on the main thread
    // before their worker exists. Until then only one thread uses the text.
    static void createMutex();

private:
    std::string statusText;
    std::atomic<int64_t> deadlineMs{INT64_MAX};  // steady clock
};

extern SyncScoresStatus g_syncScoresStatus;

// setError on g_syncScoresStatus.
void setError(const std::string& text);
