/*
 * Looks names up across a list of mounted packages. addSearchPath picks a creator from the static
 * type table, which all instances share, and appends the new package to the list. open then asks
 * the packages in that order and the first hit wins, while a directory listing merges them all.
 */
#include "fileninja.h"

#include <cstdio>
#include <mutex>

#include "diskpackage.h"
#include "zippackage.h"

namespace Qor {

std::map<std::string, FileNinja::PackageCreator> FileNinja::packageTypes;

static Package* diskPackageCreator() { return new DiskPackage(); }
static Package* zipPackageCreator() { return new ZipPackage(); }

static void slashes(std::string& p) {
    for (char& c : p)
        if (c == '\\') c = '/';
}

FileNinja::FileNinja() {
    static std::once_flag builtIns;
    // Once per process is enough for a static table, and a later FileNinja does not undo a type
    // registered over a built-in one.
    std::call_once(builtIns, [] {
        registerPackageType("_directory", diskPackageCreator);
        registerPackageType("zip", zipPackageCreator);
    });
}

FileNinja::~FileNinja() {
    for (Package* p : packages) delete p;
}

void FileNinja::registerPackageType(const std::string& type, PackageCreator creator) {
    packageTypes[type] = creator;
    std::printf("Package type registered: %s\n", type.c_str());
}

int FileNinja::addSearchPath(const std::string& path, const std::string& type) {
    std::string p = path;
    slashes(p);
    auto it = packageTypes.find(type);
    if (it == packageTypes.end()) return 2;
    Package* pkg = it->second();
    // The list owns the package from here, whatever setPackage returns; the destructor deletes it.
    packages.push_back(pkg);
    return pkg->setPackage(p);
}

int FileNinja::addSearchPath(const std::string& path) {
    std::string p = path;
    slashes(p);
    // The type comes from the last component only: a dot in a parent folder
    // (/home/john.doe/...) says nothing about what is mounted.
    size_t slash = p.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = p.rfind('.');
    // data/base.zip has its dot after the last slash and mounts as zip; /a.b/data has it before,
    // so it becomes the directory /a.b/data/.
    if (dot != std::string::npos && dot >= start) return addSearchPath(p, p.substr(dot + 1));
    if (p.empty() || p.back() != '/') p += '/';
    return addSearchPath(p, "_directory");
}

SmartPtr<ReadFile> FileNinja::open(const std::string& name) {
    for (Package* p : packages) {
        SmartPtr<ReadFile> f = p->open(name);
        if (f) return f;
    }
    return SmartPtr<ReadFile>();
}

std::set<FileInfo>& FileNinja::getDirectoryListing(const std::string& dir) {
    // Callers get a reference to this one member set, so the next call replaces what an earlier
    // caller still holds.
    listing.clear();
    for (Package* p : packages) p->appendDirectoryListing(dir, listing);
    return listing;
}

}  // namespace Qor
