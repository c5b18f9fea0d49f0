/*
 * Keeps each address's amount both in a map by address and in a set ordered by amount, changed
 * together in set() so that they agree. take() asks room() before adding, and overShare() walks
 * the set from the largest holder down to find one past an equal share.
 */
#include "addressbudget.h"

AddressBudget::AddressBudget(size_t t, size_t p) : total(t), perAddress(p) {}

AddressBudget::Room AddressBudget::room(const std::string& address, size_t n, size_t keep,
                                        bool anyAmountPerAddress) const {
    // Written so that no sum can wrap: every amount held is within `total`.
    const size_t mine = heldBy(address);
    // With a bound of 10 and 7 held, 4 more are refused: 7 > 10 - 4.
    if (!anyAmountPerAddress && (n > perAddress || mine > perAddress - n)) return Room::AddressFull;
    if (n > total || keep > total - n || all > total - n - keep) return Room::TotalFull;
    return Room::Yes;
}

bool AddressBudget::take(const std::string& address, size_t n, size_t keep, bool anyAmountPerAddress) {
    if (room(address, n, keep, anyAmountPerAddress) != Room::Yes) return false;
    set(address, heldBy(address) + n);
    all += n;
    return true;
}

void AddressBudget::give(const std::string& address, size_t n) {
    const size_t mine = heldBy(address);
    // Capped at what is held, or the subtractions would wrap.
    const size_t back = n < mine ? n : mine;
    set(address, mine - back);
    all -= back;
}

size_t AddressBudget::share(const std::string& address, size_t keep) const {
    const size_t open = keep < total ? total - keep : 0;
    // A newcomer counts as one more holder, so this is never 0: with 100 open and 3 others
    // holding, its share is 25.
    const size_t wanting = byAddress.size() + (heldBy(address) == 0 ? 1 : 0);
    return open / wanting;
}

bool AddressBudget::overShare(const std::string& address, size_t n, size_t keep,
                              const std::function<bool(const std::string&)>& take) const {
    const size_t fair = share(address, keep);
    const size_t mine = heldBy(address);
    // An asker that would itself pass the share displaces no one.
    if (n > fair || mine > fair - n) return false;
    for (auto it = byAmount.rbegin(); it != byAmount.rend() && it->first > fair; ++it)
        if (take(it->second)) return true;
    return false;
}

size_t AddressBudget::heldBy(const std::string& address) const {
    auto it = byAddress.find(address);
    return it == byAddress.end() ? 0 : it->second;
}

void AddressBudget::set(const std::string& address, size_t amount) {
    auto it = byAddress.find(address);
    if (it != byAddress.end()) {
        // The pair is found by its old amount, so it goes before that changes.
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
