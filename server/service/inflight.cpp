/*
 * Keeps the keys now being worked on in a mutex-guarded set: enter() inserts one and the turn's
 * destructor erases it, so the InFlight must outlive its turns.
 */
#include "inflight.h"

InFlight::Turn::Turn(InFlight& owner, const MD5Hash& key) : owner_(owner), key_(key) {}

InFlight::Turn::~Turn() {
    std::lock_guard<std::mutex> guard(owner_.lock);
    owner_.keys.erase(key_);
}

std::unique_ptr<InFlight::Turn> InFlight::enter(const MD5Hash& key) {
    std::lock_guard<std::mutex> guard(lock);
    if (!keys.insert(key).second) return nullptr;
    return std::make_unique<Turn>(*this, key);
}
