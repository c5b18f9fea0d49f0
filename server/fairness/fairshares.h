#pragma once
// What each client address holds of one bound that all addresses share, and
// who gives way when it is full: the one rule of the front's totals
// (connections, bytes of bodies and of replies) and of the request lanes'
// waiting places (FairPool).
//
// Each address that wants room (those holding some, and the asker) has a
// share of the bound: what may be taken of it over their number. An address
// holding more than its share gives way, the largest first, with the holding
// that loses least: its newest (a connection, a body, a job waiting for a
// thread: the one least far on, while the oldest has waited longest),
// whatever its pace; or, where what it holds is a reply being read, its
// oldest (the slowest reader's). An address within its share never gives
// way, and an asker that would hold more than its own share once it took
// what it asks takes no one's place. Its owner's lock (or thread) guards it.
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

class FairShares {
public:
    // Which holding of an address past its share gives way first.
    enum class First { Newest, Oldest };

    void add(const std::string& address, size_t n);
    // Never more than `address` holds.
    void remove(const std::string& address, size_t n);
    void clear();

    size_t held() const { return all; }
    size_t heldBy(const std::string& address) const;

    // The share of `open` (what may be taken of the bound) of each address
    // wanting room when `address` asks: the addresses holding some, with
    // `address` counted too when it holds none.
    size_t share(const std::string& address, size_t open) const;
    // Offers `givesWay` each address holding more than its share of `open`,
    // the largest first, until one gives way (true); none when `address`
    // would itself hold more than its share once it took `n`. `givesWay`
    // only chooses: what gives way is removed after this returns.
    bool overShare(const std::string& address, size_t n, size_t open,
                   const std::function<bool(const std::string&)>& givesWay) const;

    // Of an address's holdings, listed oldest first, the one that gives way:
    // the first by `first` that `may` give way (a holding being worked on
    // may not); the list's end when none may.
    template <class Holdings, class May>
    static auto firstToGiveWay(Holdings& oldestFirst, First first, May may) -> decltype(oldestFirst.begin()) {
        if (first == First::Oldest) {
            for (auto at = oldestFirst.begin(); at != oldestFirst.end(); ++at)
                if (may(*at)) return at;
            return oldestFirst.end();
        }
        for (auto at = oldestFirst.end(); at != oldestFirst.begin();)
            if (may(*--at)) return at;
        return oldestFirst.end();
    }

private:
    void set(const std::string& address, size_t amount);

    size_t all = 0;
    std::unordered_map<std::string, size_t> byAddress;
    // The same amounts ordered, the largest last.
    std::set<std::pair<size_t, std::string>> byAmount;
};
