#pragma once
// The virtual file system: an ordered list of mounted packages. A name is looked
// up in mounting order and the first package that has it supplies the stream;
// listings merge every package into one sorted set.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fileinfo.h"
#include "package.h"
#include "readfile.h"
#include "smartptr.h"

namespace Qor {

class FileNinja {
public:
    typedef Package* (*PackageCreator)();

    // The first file system made in the process registers "_directory"
    // (DiskPackage) and "zip" (ZipPackage).
    FileNinja();
    // Deletes the mounted packages.
    ~FileNinja();
    FileNinja(const FileNinja&) = delete;
    FileNinja& operator=(const FileNinja&) = delete;

    // Stores `creator` under `type` (replacing an earlier one) and prints
    // "Package type registered: %s".
    static void registerPackageType(const std::string& type, PackageCreator creator);

    // Mounts a package of `type` over `path` (backslashes become slashes) and
    // returns its setPackage result; 2 when no such type is registered.
    int addSearchPath(const std::string& path, const std::string& type);
    // The type is the extension of the path's last component; without one the
    // path is mounted as a directory (a '/' is appended when missing). So a
    // folder under /home/john.doe is mounted as a directory.
    int addSearchPath(const std::string& path);

    // The first non-null stream in mounting order, or null. The name is passed on
    // unchanged.
    SmartPtr<ReadFile> open(const std::string& name);
    // The entries of `dir` merged over all packages (directories first, then by
    // name). Valid until the next listing call.
    std::set<FileInfo>& getDirectoryListing(const std::string& dir);

    const std::vector<Package*>& getPackages() const { return packages; }

    static std::map<std::string, PackageCreator> packageTypes;

private:
    std::vector<Package*> packages;
    std::set<FileInfo> listing;
};

}  // namespace Qor
