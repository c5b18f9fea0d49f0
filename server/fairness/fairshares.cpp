/*
 * Keeps what each address holds twice, by address for lookup and by amount so that the largest is
 * found first. Additions and removals both go through set, which changes the two together, while
 * the total is moved beside it.
 */
#include "fairshares.h"

void FairShares::add(const std::string& address, size_t n) {
    if (n == 0) return;
    set(address, heldBy(address) + n);
    all += n;
}

void FairShares::remove(const std::string& address, size_t n) {
    const size_t mine = heldBy(address);
    const size_t back = n < mine ? n : mine;
    set(address, mine - back);
    all -= back;
}

void FairShares::clear() {
    all = 0;
    byAddress.clear();
    byAmount.clear();
}

size_t FairShares::heldBy(const std::string& address) const {
    auto it = byAddress.find(address);
    return it == byAddress.end() ? 0 : it->second;
}

size_t FairShares::share(const std::string& address, size_t open) const {
    // An address at zero has no entry, so the asker is counted once and the divisor is never 0:
    // 100 open, three holders and a newcomer give 25 each.
    const size_t wanting = byAddress.size() + (heldBy(address) == 0 ? 1 : 0);
    return open / wanting;
}

bool FairShares::overShare(const std::string& address, size_t n, size_t open,
                           const std::function<bool(const std::string&)>& givesWay) const {
    const size_t fair = share(address, open);
    const size_t mine = heldBy(address);
    // Written so that no sum can wrap.
    if (n > fair || mine > fair - n) return false;
    for (auto it = byAmount.rbegin(); it != byAmount.rend() && it->first > fair; ++it)
        if (givesWay(it->second)) return true;
    return false;
}

void FairShares::set(const std::string& address, size_t amount) {
    auto it = byAddress.find(address);
    if (it != byAddress.end()) {
        // The pair is found by its old amount, so it goes before that is overwritten.
        byAmount.erase({it->second, address});
        if (amount == 0) {
            byAddress.erase(it);
            return;
        }
        it->second = amount;
    } else {
        if (amount == 0) return;
        byAddress.emplace(address, amount);
    }
    byAmount.emplace(amount, address);
}
