#pragma once
// One entry of a level list: a level, replay or other file, a folder, or one of
// the level browser's own entries ("Go Back", leave the browser, download the
// missing replays). Copied by value.
#include <cstdint>
#include <string>

struct SelectItem {
    // The kind (1, 2, 4 and 8 are never combined) and the locked mark. Callers
    // compare the whole value: a locked file (16) is not a plain file (0).
    enum Flags : int32_t {
        FILE_ITEM = 0,
        FOLDER = 1,
        GO_BACK = 2,
        DOWNLOAD = 4,
        LEAVE = 8,
        LOCKED = 16,
    };
    // The order of an entry that "order.txt" does not name.
    static constexpr int32_t UNORDERED = 99999;

    std::string name;  // the text shown
    std::string path;  // file or folder path, or a marker word
    int32_t order = UNORDERED;
    int32_t flags = FILE_ITEM;

    // name from path, order and flags: the file name without folder and
    // extension, with "(nn) " in front when ordered and not a plain folder.
    void computeName();
};

// Entry order: folders before files, then the smaller order, then the name
// bytewise. The level browser keeps its list in the reverse of this order.
bool itemcompare(const SelectItem& a, const SelectItem& b);
// The reverse: a comes after b. The browser sorts its lists with it.
bool itemcompare2(const SelectItem& a, const SelectItem& b);
