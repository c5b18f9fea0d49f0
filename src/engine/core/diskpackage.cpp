/*
 * Serves files out of one folder on disk. setPackage stores a prefix that later calls join to
 * names by plain concatenation, so it has to end in a slash already. A successful open passes
 * through openRegular and hands the FILE over to a DiskReadFile, which closes it.
 */
#include "diskpackage.h"

#include <climits>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>

#include "diskreadfile.h"

namespace Qor {

static bool isAbsolute(const std::string& name) {
    if (!name.empty() && name[0] == '/') return true;
    // Drive-letter form, such as C:/a; a bare C: is too short and counts as relative.
    return name.size() >= 3 && name[1] == ':' && (name[2] == '/' || name[2] == '\\');
}

// Opens `path` for reading only when it is a regular file: fopen succeeds on a
// directory here, and reading one fails later in confusing ways.
static FILE* openRegular(const std::string& path, long long* size) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    struct stat st;
    // fstat asks about the handle already open, so the answer cannot concern another file put at
    // the same path in between.
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return nullptr;
    }
    if (size) *size = (long long)st.st_size;
    return f;
}

int DiskPackage::setPackage(const std::string& path) {
    base = path;
    return 0;
}

SmartPtr<ReadFile> DiskPackage::open(const std::string& name) {
    std::string path = isAbsolute(name) ? name : base + name;
    long long size = 0;
    FILE* f = openRegular(path, &size);
    if (!f) return SmartPtr<ReadFile>();
    if (size > INT_MAX) {  // positions are 32-bit
        std::printf("file too large: %s\n", path.c_str());
        std::fclose(f);
        return SmartPtr<ReadFile>();
    }
    DiskReadFile* rf = smartNew<DiskReadFile>(f, (int)size);
    // Without a DiskReadFile nothing else would close f.
    if (!rf) {
        std::fclose(f);
        return SmartPtr<ReadFile>();
    }
    return SmartPtr<ReadFile>(rf);
}

bool DiskPackage::exists(const std::string& name) {
    FILE* f = openRegular(base + name, nullptr);
    if (!f) return false;
    std::fclose(f);
    return true;
}

void DiskPackage::appendDirectoryListing(const std::string& dir, std::set<FileInfo>& out) {
    std::string path = base + dir;
    DIR* d = opendir(path.c_str());
    if (!d) return;
    while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        struct stat st;
        // An entry whose stat fails, such as a dangling link, is still listed, as a non-directory.
        bool isDir = stat((path + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        out.insert(FileInfo(name, isDir));
    }
    closedir(d);
}

}  // namespace Qor
