#pragma once
// An amount (connections, body bytes, reply bytes) held per client address
// and in all, each under its own bound. When the total is what refuses a
// newcomer, who should give way is decided by share (FairShares, the rule
// the request lanes' waiting places follow too): an address holding more
// than its share of what may be taken gives way, the largest first; one
// within it never does, and a newcomer that would hold more takes no one's
// place. Used from one thread only (the front's event loop), so it takes no
// lock.
#include <cstddef>
#include <functional>
#include <string>

#include "fairshares.h"

class AddressBudget {
public:
    enum class Room { Yes, AddressFull, TotalFull };

    AddressBudget(size_t total, size_t perAddress);

    // Whether `address` may take `n`: not past its own bound (unless
    // `anyAmountPerAddress`), and leaving `keep` of the total free.
    Room room(const std::string& address, size_t n, size_t keep = 0, bool anyAmountPerAddress = false) const;
    // Takes `n` for `address` when room() says so; false, and nothing taken,
    // otherwise.
    bool take(const std::string& address, size_t n, size_t keep = 0, bool anyAmountPerAddress = false);
    // Gives back what take() took.
    void give(const std::string& address, size_t n);

    // The fair share of each address wanting room when `address` asks, of
    // what may be taken: the total less `keep`.
    size_t share(const std::string& address, size_t keep = 0) const;
    // Offers `take` each address holding more than its share, the largest
    // first, until it takes one (returns true); none when `address` would
    // itself hold more than its share once it took `n`.
    bool overShare(const std::string& address, size_t n, size_t keep,
                   const std::function<bool(const std::string&)>& take) const;

    size_t held() const { return holdings.held(); }
    size_t heldBy(const std::string& address) const { return holdings.heldBy(address); }

private:
    // What may be taken of the total when `keep` of it stays free.
    size_t open(size_t keep) const;

    const size_t total;
    const size_t perAddress;
    FairShares holdings;
};
