/*
 * Reads the entries of a zip archive through minizip and lists its folders. Setting the package
 * walks the archive once, keeping the names as spelled for listings and a lower-case index of
 * positions for lookup. Opening an entry jumps to its recorded position, checks the declared
 * sizes, then unpacks it whole into memory for the returned file. The archive handle has one
 * current entry, which is shared state, so setting and opening hold the lock throughout.
 */
#include "zippackage.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unzip.h>

#include "memoryreadfile.h"

namespace Qor {

static const int NAME_BUFFER = 400;
// minizip finds no entry by a name this long or longer.
static const size_t LONGEST_NAME = 255;

// Folds ASCII letters only, whatever the locale; other bytes pass unchanged. Index and lookup must
// both use it, or their keys would not match.
static std::string lowerCase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return s;
}

ZipPackage::~ZipPackage() {
    if (archive) unzClose(static_cast<unzFile>(archive));
}

int ZipPackage::setPackage(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock);
    // The old archive and its tables go first, so a failed call leaves an empty package and not
    // the previous one.
    if (archive) unzClose(static_cast<unzFile>(archive));
    archive = nullptr;
    names.clear();
    positions.clear();
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 1;
    unzFile zf = unzOpen64(path.c_str());
    if (!zf) return 1;
    archive = zf;
    archiveSize = (long long)st.st_size;
    // The end of the archive and a read error both stop the walk; entries gathered until then stay
    // usable and the call still returns 0.
    for (int r = unzGoToFirstFile(zf); r == UNZ_OK; r = unzGoToNextFile(zf)) {
        char buf[NAME_BUFFER];
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zf, &info, buf, sizeof buf, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        // Names of 400 bytes or more keep their first 399.
        size_t len = info.size_filename < (uLong)NAME_BUFFER ? info.size_filename : NAME_BUFFER - 1;
        // minizip adds no terminator when a name fills the buffer, so len bounds the scan. A name
        // with a NUL inside ends there.
        names.push_back(std::string(buf, strnlen(buf, len)));
        unz64_file_pos at;
        // Longer names still show up in listings but cannot be opened. When two names differ only
        // in case, emplace keeps the first.
        if (names.back().size() <= LONGEST_NAME && unzGetFilePos64(zf, &at) == UNZ_OK)
            positions.emplace(lowerCase(names.back()),
                              Position{(unsigned long long)at.pos_in_zip_directory, (unsigned long long)at.num_of_file});
    }
    return 0;
}

// Whether the sizes an entry declares could be genuine for this archive. Checked
// before anything is allocated, so a forged size cannot ask for gigabytes.
static bool plausibleSizes(const unz_file_info64& info, long long archiveSize) {
    unsigned long long packed = info.compressed_size, unpacked = info.uncompressed_size;
    // The packed data lies inside the archive, so it cannot be larger than the archive file.
    if (packed > (unsigned long long)archiveSize) return false;
    if (unpacked > (unsigned long long)INT_MAX) return false;  // positions are 32-bit
    switch (info.compression_method) {
        case 0: return unpacked == packed;  // stored
        case Z_DEFLATED:
            return unpacked <= packed * (unsigned long long)ZipPackage::MAX_DEFLATE_RATIO +
                                   (unsigned long long)ZipPackage::DEFLATE_SLACK;
        default: return false;  // nothing else can be decoded here
    }
}

SmartPtr<ReadFile> ZipPackage::open(const std::string& name) {
    std::lock_guard<std::mutex> guard(lock);
    unzFile zf = static_cast<unzFile>(archive);
    if (!zf) return SmartPtr<ReadFile>();
    if (!seek(name)) return SmartPtr<ReadFile>();
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zf, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return SmartPtr<ReadFile>();
    if (!plausibleSizes(info, archiveSize)) {
        std::printf("zip entry refused, impossible sizes: %s\n", name.c_str());
        return SmartPtr<ReadFile>();
    }
    // The cast cannot overflow, because plausibleSizes refuses anything above INT_MAX.
    int size = (int)info.uncompressed_size;
    if (unzOpenCurrentFile(zf) != UNZ_OK) {
        std::printf("zip entry cannot be opened: %s\n", name.c_str());
        return SmartPtr<ReadFile>();
    }
    // The nothrow form reports lack of memory as null, which then takes the same exit as a damaged
    // entry. An empty entry gets one byte.
    unsigned char* block = new (std::nothrow) unsigned char[size > 0 ? size : 1];
    bool ok = block != nullptr;
    int got = 0;
    // One read may return less than was asked for, so got advances until the declared size is
    // reached.
    while (ok && got < size) {
        int n = unzReadCurrentFile(zf, block + got, (unsigned)(size - got));
        if (n <= 0) ok = false;  // error, or the data ended short
        else got += n;
    }
    // Closing checks the CRC once the whole entry has been read.
    if (unzCloseCurrentFile(zf) != UNZ_OK) ok = false;
    if (!ok) {
        std::printf("zip entry damaged: %s\n", name.c_str());
        delete[] block;
        return SmartPtr<ReadFile>();
    }
    MemoryReadFile* mf = smartNew<MemoryReadFile>(block, size, true);
    if (!mf) {
        // Without a file object to take the block, it is still ours to free.
        delete[] block;
        return SmartPtr<ReadFile>();
    }
    return SmartPtr<ReadFile>(mf);
}

bool ZipPackage::exists(const std::string& name) {
    std::lock_guard<std::mutex> guard(lock);
    unzFile zf = static_cast<unzFile>(archive);
    return zf && positions.count(lowerCase(name)) != 0;
}

// Makes the named entry minizip's current one; the lock is held.
bool ZipPackage::seek(const std::string& name) {
    // Indexed names are never this long and never contain a NUL, so such a request cannot match.
    if (name.size() > LONGEST_NAME || name.find('\0') != std::string::npos) return false;
    auto found = positions.find(lowerCase(name));
    if (found == positions.end()) return false;
    unz64_file_pos at;
    at.pos_in_zip_directory = (ZPOS64_T)found->second.directoryOffset;
    at.num_of_file = (ZPOS64_T)found->second.entryNumber;
    return unzGoToFilePos64(static_cast<unzFile>(archive), &at) == UNZ_OK;
}

// Adds the direct children of dir, deriving subfolders from longer names: for "data", the entry
// "data/maps/a.txt" adds folder "maps" and "data/b.txt" adds file "b.txt". A folder is inserted
// once per entry below it, and the set is left to merge the repeats. Unlike open, the match
// respects case.
void ZipPackage::appendDirectoryListing(const std::string& dir, std::set<FileInfo>& out) {
    std::string prefix = dir;
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    for (const std::string& n : names) {
        if (n.compare(0, prefix.size(), prefix) != 0) continue;
        std::string rest = n.substr(prefix.size());
        size_t slash = rest.find('/');
        if (slash == std::string::npos) out.insert(FileInfo(rest, false));
        else out.insert(FileInfo(rest.substr(0, slash), true));
    }
}

}  // namespace Qor
