#pragma once
// Work on one key done once at a time in this process: a caller takes a turn
// on its key and holds it until the turn ends; a second caller of the same key
// waits for that turn's end, then learns it waited (and finds the first's
// result in the store, where it went). Replays are keyed by their computed
// identity, so copies of one file arriving together are verified once.
#include <condition_variable>
#include <mutex>
#include <set>

#include "md5hash.h"

class InFlight {
public:
    class Turn {
    public:
        Turn(InFlight& owner, const MD5Hash& key, bool waited);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        // Another caller held the key when this one came: its result is in.
        bool waited() const { return waited_; }

    private:
        InFlight& owner_;
        MD5Hash key_;
        bool waited_;
    };

    // Waits while another turn holds `key`, then holds it.
    Turn enter(const MD5Hash& key);

    // Callers waiting for another's turn to end.
    int waiting();

private:
    std::mutex lock;
    std::condition_variable released;
    std::set<MD5Hash> keys;
    int waiters = 0;
};
