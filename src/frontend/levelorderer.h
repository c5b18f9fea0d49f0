#pragma once
// The ordered listing of one level folder. An optional "order.txt" in the folder
// names entries one per line; those come first, in line order, numbered 1, 2,
// 3 ...; then the unnamed folders by name, then the unnamed files by name. Only
// ".quib", ".rep" and extension-less entries are listed, and nothing whose name
// begins with ".". The campaign plays a tier folder in this order.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fileinfo.h"
#include "selectitem.h"

// One folder entry while the folder is ordered.
struct FileOrderInfo {
    std::string name;
    int32_t order = SelectItem::UNORDERED;  // index of the first line naming it
    bool isFolder = false;

    // Smaller order, then folders first, then name bytewise.
    bool operator<(const FileOrderInfo& o) const;
};

class LevelOrderer {
public:
    // Replaces items with the ordered entries of `dir` (read through the
    // device's file system; one trailing "/" is ignored). A missing folder
    // gives no entries; a missing "order.txt" leaves every entry unnumbered.
    void setDirectory(const std::string& dir);

    // The non-empty lines of an "order.txt": lines end at CR, LF or a zero
    // byte, and nothing is trimmed.
    static std::vector<std::string> splitLines(const std::string& text);
    // The ordered entries of a folder listing, given the lines of its
    // "order.txt"; paths are `folder` + "/" + name.
    static std::vector<SelectItem> orderEntries(const std::string& folder, const std::set<Qor::FileInfo>& listing,
                                                const std::vector<std::string>& lines);

    std::vector<SelectItem> items;
};
