/*
 * Reads one replay's bytes through the batch read that a concrete store implements.
 */
#include "runstore.h"

RunStore::~RunStore() = default;

StoreStatus RunStore::replayBytes(const MD5Hash& replayHash, std::vector<uint8_t>& out) {
    out.clear();
    std::map<MD5Hash, std::vector<uint8_t>> found;
    const StoreStatus s = replaysBytes({replayHash}, found);
    if (s != StoreStatus::Ok) return s;
    auto it = found.find(replayHash);
    // The batch read can answer Ok with the hash absent, so absence becomes NotFound here.
    if (it == found.end()) return StoreStatus::NotFound;
    out = std::move(it->second);
    return StoreStatus::Ok;
}
