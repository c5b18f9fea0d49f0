/*
 * Builds the shown names of level list entries and defines their sort order.
 */
#include "selectitem.h"

#include <cstdio>

#include "utils.h"

void SelectItem::computeName() {
    const std::string base = removeExtension(removePath(path));
    if (order == UNORDERED || flags == FOLDER) {
        name = base;
        return;
    }
    // At least two digits, so "(07) " lines up with "(12) ".
    char prefix[32];
    // Order 7 gives "(07) " and 123 gives "(123) ".
    std::snprintf(prefix, sizeof prefix, "(%d%d) ", order / 10, order % 10);
    name = prefix + base;
}

bool itemcompare(const SelectItem& a, const SelectItem& b) {
    if ((a.flags & SelectItem::FOLDER) && b.flags == 0) return true;
    if (a.flags == 0 && (b.flags & SelectItem::FOLDER)) return false;
    if (a.order != b.order) return a.order < b.order;
    return a.name < b.name;  // std::string compares bytes as unsigned
}

// Swapping the arguments keeps equal items equal, as sorting requires; negating the result would
// not.
bool itemcompare2(const SelectItem& a, const SelectItem& b) { return itemcompare(b, a); }
