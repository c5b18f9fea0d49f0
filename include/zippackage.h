#pragma once
// A zip archive (the data package) as a package. Entries are found without regard
// to ASCII letter case and decompressed whole into memory streams. Each package
// serialises its opens: minizip reads through one handle with a current entry.
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "package.h"

namespace Qor {

class ZipPackage : public Package {
public:
    ZipPackage() {}
    ~ZipPackage() override;
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    // Opens the archive and reads every entry name; 1 when it cannot be opened.
    int setPackage(const std::string& path) override;
    // The whole entry as a MemoryReadFile, or null when the entry is missing,
    // claims sizes the archive cannot hold, or fails to read or check out.
    SmartPtr<ReadFile> open(const std::string& name) override;
    // Entries under dir + "/" (prefix compared case-sensitively), one level deep.
    void appendDirectoryListing(const std::string& dir, std::set<FileInfo>& out) override;
    bool exists(const std::string& name) override;

    // Full names of all entries, in archive order.
    const std::vector<std::string>& getNames() const { return names; }

    // Most bytes deflate can produce per compressed byte, with slack for the
    // stream's end: a larger declared size cannot be genuine.
    static const long long MAX_DEFLATE_RATIO = 1032;
    static const long long DEFLATE_SLACK = 64;

private:
    // Where each entry starts, by its name in lower case: the first of the
    // names that match regardless of case, as a search from the start finds it.
    // Looking up here spares a walk through the whole directory on every open.
    struct Position {
        unsigned long long directoryOffset;
        unsigned long long entryNumber;
    };
    bool seek(const std::string& name);

    std::vector<std::string> names;
    std::unordered_map<std::string, Position> positions;
    void* archive = nullptr;      // minizip's unzFile
    long long archiveSize = 0;    // bytes of the archive file
    std::mutex lock;
};

}  // namespace Qor
