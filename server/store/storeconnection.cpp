/*
 * Folds a message of several lines into one for the log: "a", a line break and an indented "b"
 * become "a b".
 */
#include "storeconnection.h"

StoreConnection::~StoreConnection() = default;

std::string oneLine(const std::string& message) {
    std::string out;
    bool breakPending = false;
    for (char c : message) {
        if (c == '\n' || c == '\r') {
            breakPending = true;
            continue;
        }
        if (breakPending && (c == ' ' || c == '\t')) continue;
        // Added only once more text follows, so breaks at either end leave no space.
        if (breakPending && !out.empty()) out += ' ';
        breakPending = false;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}
