// LIBS: vw_frontend
// "order.txt" comes from level folders the player may have edited: any bytes
// must give an ordering of the folder's entries that lists each entry once,
// numbers the named ones 1..k in front, and leaves no line empty or holding a
// line break.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "fileinfo.h"
#include "levelorderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = LevelOrderer::splitLines(text);
    for (const std::string& line : lines) {
        if (line.empty()) std::abort();
        for (char c : line)
            if (c == '\r' || c == '\n' || c == '\0') std::abort();
    }

    const std::set<Qor::FileInfo> listing = {
        {"A.quib", false}, {"B.quib", false}, {"Run.rep", false}, {"notes", false},
        {"notes.txt", false}, {".hidden.quib", false}, {"Bonus", true}, {"..", true},
    };
    const std::vector<SelectItem> items = LevelOrderer::orderEntries("lev/T", listing, lines);
    if (items.size() != 5) std::abort();
    int32_t expected = 1;
    bool unnamedSeen = false;
    for (const SelectItem& item : items) {
        if (item.path.compare(0, 6, "lev/T/") != 0) std::abort();
        if (item.order == SelectItem::UNORDERED) {
            unnamedSeen = true;
        } else {
            if (unnamedSeen || item.order != expected++) std::abort();
        }
    }
    return 0;
}
