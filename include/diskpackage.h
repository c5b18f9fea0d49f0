#pragma once
// A directory on disk as a package. Only regular files open as files.
#include "package.h"

namespace Qor {

class DiskPackage : public Package {
public:
    // Stores `path` as the prefix of every relative name (used verbatim: no
    // separator is inserted). Always 0, whether or not the directory exists.
    int setPackage(const std::string& path) override;
    // Absolute names ("/x", "C:/x", "C:\x") are opened unchanged, others as
    // base + name. Null unless a regular file opens for reading.
    SmartPtr<ReadFile> open(const std::string& name) override;
    // Lists base + dir, "." and ".." included.
    void appendDirectoryListing(const std::string& dir, std::set<FileInfo>& out) override;
    // True when base + name is a regular file that can be opened for reading.
    bool exists(const std::string& name) override;

    const std::string& getBase() const { return base; }

private:
    std::string base;
};

}  // namespace Qor
