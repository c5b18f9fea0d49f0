#pragma once
// Work on one key done once at a time in this process: a caller takes a turn
// on its key and holds it until the turn ends; a second caller of the same key
// meanwhile is told so, and leaves it (its result will be in the store, where
// the first's goes). Replays are keyed by their computed identity, so copies
// of one file arriving together are verified once. No caller waits: a
// verification and its copy judgement take several of the pool's turns, and
// a copy of the file sent from a few addresses would otherwise hold a thread
// each for all of them (or every thread, and the first's next turn none).
#include <memory>
#include <mutex>
#include <set>

#include "md5hash.h"

class InFlight {
public:
    class Turn {
    public:
        Turn(InFlight& owner, const MD5Hash& key);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        InFlight& owner_;
        MD5Hash key_;
    };

    // Holds `key` until the turn is dropped; null while another turn holds it.
    std::unique_ptr<Turn> enter(const MD5Hash& key);

private:
    std::mutex lock;
    std::set<MD5Hash> keys;
};
