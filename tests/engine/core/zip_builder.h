#pragma once
// Builds small zip archives for the tests with minizip's writer, and patches
// their headers to forge damaged ones.
#include <zip.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vwtest {

struct ZipEntry {
    std::string name;
    std::string data;
    bool deflate = true;
};

// Writes the entries in order; a name ending in '/' becomes a folder entry.
inline bool buildZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zf) return false;
    bool ok = true;
    for (const ZipEntry& e : entries) {
        zip_fileinfo zi;
        std::memset(&zi, 0, sizeof zi);
        int method = e.deflate ? Z_DEFLATED : 0;
        ok = ok && zipOpenNewFileInZip(zf, e.name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, method,
                                       Z_DEFAULT_COMPRESSION) == ZIP_OK;
        if (ok && !e.data.empty())
            ok = zipWriteInFileInZip(zf, e.data.data(), (unsigned)e.data.size()) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zf) == ZIP_OK;
    }
    return zipClose(zf, nullptr) == ZIP_OK && ok;
}

inline uint32_t get32(const std::string& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
inline void put32(std::string& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// Sets the sizes of the entry `name` in its local header and/or its central
// directory record (either size left alone when passed as -1).
inline void patchSizes(std::string& zip, const std::string& name, int64_t packed, int64_t unpacked,
                       bool local, bool central) {
    for (size_t i = 0; i + 46 <= zip.size(); ++i) {
        uint32_t sig = get32(zip, i);
        if (local && sig == 0x04034b50 && zip.compare(i + 30, name.size(), name) == 0) {
            if (packed >= 0) put32(zip, i + 18, (uint32_t)packed);
            if (unpacked >= 0) put32(zip, i + 22, (uint32_t)unpacked);
        }
        if (central && sig == 0x02014b50 && zip.compare(i + 46, name.size(), name) == 0) {
            if (packed >= 0) put32(zip, i + 20, (uint32_t)packed);
            if (unpacked >= 0) put32(zip, i + 24, (uint32_t)unpacked);
        }
    }
}

}  // namespace vwtest
