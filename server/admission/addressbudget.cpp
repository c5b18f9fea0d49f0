/*
 * Keeps the two bounds and leaves the counting per address to `holdings`: room() decides, take()
 * records only after a Yes, and give() undoes it.
 */
#include "addressbudget.h"

AddressBudget::AddressBudget(size_t t, size_t p) : total(t), perAddress(p) {}

AddressBudget::Room AddressBudget::room(const std::string& address, size_t n, size_t keep,
                                        bool anyAmountPerAddress) const {
    // Written so that no sum can wrap: every amount held is within `total`.
    const size_t mine = heldBy(address);
    if (!anyAmountPerAddress && (n > perAddress || mine > perAddress - n)) return Room::AddressFull;
    // Each test guards the subtraction in the next: with total 10, `n` 4 and `keep` 3, the
    // addresses may together hold at most 3 already.
    if (n > total || keep > total - n || held() > total - n - keep) return Room::TotalFull;
    return Room::Yes;
}

bool AddressBudget::take(const std::string& address, size_t n, size_t keep, bool anyAmountPerAddress) {
    if (room(address, n, keep, anyAmountPerAddress) != Room::Yes) return false;
    holdings.add(address, n);
    return true;
}

void AddressBudget::give(const std::string& address, size_t n) { holdings.remove(address, n); }

// A `keep` as large as the total leaves nothing to share, rather than wrapping to a huge size.
size_t AddressBudget::open(size_t keep) const { return keep < total ? total - keep : 0; }

size_t AddressBudget::share(const std::string& address, size_t keep) const {
    return holdings.share(address, open(keep));
}

bool AddressBudget::overShare(const std::string& address, size_t n, size_t keep,
                              const std::function<bool(const std::string&)>& take) const {
    return holdings.overShare(address, n, open(keep), take);
}
