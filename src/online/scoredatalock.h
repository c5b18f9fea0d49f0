#pragma once
// The lock that shields the score cache and the player profiles of the global
// resource list while the score client's worker changes them. The worker holds
// it only while it reads or applies records, never during network waits. Code
// on the main thread that reads or changes the score cache or the profiles
// while online work may run (the level browser, best times, the player list)
// takes it too:
//
//     ScoreDataLock lock;
//
// It is recursive, so a holder may call other code that takes it again.
#include <mutex>

std::recursive_mutex& scoreDataMutex();

class ScoreDataLock {
public:
    ScoreDataLock() : guard(scoreDataMutex()) {}

private:
    std::lock_guard<std::recursive_mutex> guard;
};

class PlayerProfile;
// The current profile of the global resource list, copied under the lock: for
// readers on the main thread that only show it while a login may add or rename
// profiles.
PlayerProfile copyOfCurrentProfile();
