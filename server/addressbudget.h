#pragma once
// An amount (connections, body bytes) held per client address and in all,
// each under its own bound. Used from one thread only (the front's event
// loop), so it takes no lock.
#include <cstddef>
#include <string>
#include <unordered_map>

class AddressBudget {
public:
    AddressBudget(size_t total, size_t perAddress);

    // Takes `n` for `address`; false, and nothing taken, when the address
    // would pass its bound (unless `anyAmountPerAddress`) or all would leave
    // less than `keep` of the total free.
    bool take(const std::string& address, size_t n, size_t keep = 0, bool anyAmountPerAddress = false);
    // Gives back what take() took.
    void give(const std::string& address, size_t n);

    size_t held() const { return all; }
    size_t heldBy(const std::string& address) const;

private:
    const size_t total;
    const size_t perAddress;
    size_t all = 0;
    std::unordered_map<std::string, size_t> byAddress;
};
