/*
 * Creates the shared mutex on first use and copies the current profile under it.
 */
#include "scoredatalock.h"

#include "profilemanager.h"
#include "resourcelist.h"

std::recursive_mutex& scoreDataMutex() {
    static std::recursive_mutex m;
    return m;
}

PlayerProfile copyOfCurrentProfile() {
    ScoreDataLock lock;
    // The returned copy is made before the lock is released.
    return globalResources()->profileManager.getCurrentProfile();
}
