#pragma once
// One entry of a directory listing.
#include <string>

namespace Qor {

struct FileInfo {
    std::string name;  // the entry's own name, without any directory part
    bool isDirectory = false;

    FileInfo() {}
    FileInfo(const std::string& name, bool isDirectory) : name(name), isDirectory(isDirectory) {}

    // Directories first, then names bytewise (unsigned, a prefix first).
    bool operator<(const FileInfo& o) const {
        if (isDirectory != o.isDirectory) return isDirectory;
        return name < o.name;
    }
    bool operator==(const FileInfo& o) const { return isDirectory == o.isDirectory && name == o.name; }
};

}  // namespace Qor
