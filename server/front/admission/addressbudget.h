#pragma once
// An amount (connections, body bytes, reply bytes) held per client address
// and in all, each under its own bound. When the total is what refuses a
// newcomer, the address holding the most is the one that should give way,
// provided it holds more than the newcomer would: largerHolder() names it.
// Used from one thread only (the front's event loop), so it takes no lock.
#include <cstddef>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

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

    // The address holding the most, when it holds more than `address` would
    // once it took `n`; empty when there is none (the newcomer would be the
    // largest holder itself, or tie with it).
    std::string largerHolder(const std::string& address, size_t n) const;
    // Every address holding more than `address` would once it took `n`, the
    // largest first.
    std::vector<std::string> largerHolders(const std::string& address, size_t n) const;

    size_t held() const { return all; }
    size_t heldBy(const std::string& address) const;

private:
    void set(const std::string& address, size_t amount);

    const size_t total;
    const size_t perAddress;
    size_t all = 0;
    std::unordered_map<std::string, size_t> byAddress;
    // The same amounts ordered, the largest last.
    std::set<std::pair<size_t, std::string>> byAmount;
};
