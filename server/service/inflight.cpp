#include "inflight.h"

InFlight::Turn::Turn(InFlight& owner, const MD5Hash& key, bool waited) : owner_(owner), key_(key), waited_(waited) {}

InFlight::Turn::~Turn() {
    {
        std::lock_guard<std::mutex> guard(owner_.lock);
        owner_.keys.erase(key_);
    }
    owner_.released.notify_all();
}

InFlight::Turn InFlight::enter(const MD5Hash& key) {
    std::unique_lock<std::mutex> guard(lock);
    bool waited = false;
    while (keys.count(key)) {
        waited = true;
        ++waiters;
        released.wait(guard);
        --waiters;
    }
    keys.insert(key);
    return Turn(*this, key, waited);
}

int InFlight::waiting() {
    std::lock_guard<std::mutex> guard(lock);
    return waiters;
}
