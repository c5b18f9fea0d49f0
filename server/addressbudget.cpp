/*
 * Reserves amounts against the shared total first, then against the address's own bound; `all`
 * stays the sum of the map's entries.
 */
#include "addressbudget.h"

AddressBudget::AddressBudget(size_t t, size_t p) : total(t), perAddress(p) {}

bool AddressBudget::take(const std::string& address, size_t n, size_t keep, bool anyAmountPerAddress) {
    // Written so that no sum can wrap: every amount held is within `total`.
    if (n > total || keep > total - n || all > total - n - keep) return false;
    size_t& mine = byAddress[address];
    if (!anyAmountPerAddress && (n > perAddress || mine > perAddress - n)) {
        // The lookup above inserted a zero entry for a new address; left there, refused addresses
        // would grow the map.
        if (mine == 0) byAddress.erase(address);
        return false;
    }
    mine += n;
    all += n;
    return true;
}

void AddressBudget::give(const std::string& address, size_t n) {
    auto it = byAddress.find(address);
    if (it == byAddress.end()) return;
    // Capped at the amount held so that neither counter wraps: giving 5 with 3 held returns 3.
    const size_t back = n < it->second ? n : it->second;
    it->second -= back;
    all -= back;
    if (it->second == 0) byAddress.erase(it);
}

size_t AddressBudget::heldBy(const std::string& address) const {
    auto it = byAddress.find(address);
    return it == byAddress.end() ? 0 : it->second;
}
