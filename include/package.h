#pragma once
// A source of files for the virtual file system: a directory or an archive.
#include <set>
#include <string>

#include "fileinfo.h"
#include "readfile.h"
#include "smartptr.h"

namespace Qor {

class Package {
public:
    virtual ~Package() {}
    // Attaches the package to its directory or archive; 0 = success.
    virtual int setPackage(const std::string& path) = 0;
    // A stream over the named file, or null.
    virtual SmartPtr<ReadFile> open(const std::string& name) = 0;
    // Adds the entries of directory `dir` to `out`; the base version adds nothing.
    virtual void appendDirectoryListing(const std::string& dir, std::set<FileInfo>& out) {
        (void)dir;
        (void)out;
    }
    // Whether the package has the named file.
    virtual bool exists(const std::string& name) = 0;
};

}  // namespace Qor
