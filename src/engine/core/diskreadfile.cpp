/*
 * Reads from a stdio FILE that it owns from construction on and closes in the destructor.
 */
#include "diskreadfile.h"

namespace Qor {

DiskReadFile::DiskReadFile(FILE* file, int size) : size(size), file(file) {}

DiskReadFile::~DiskReadFile() {
    if (file) std::fclose(file);
}

int DiskReadFile::read(void* dst, int len) {
    // A negative length would turn into a huge size_t in the fread call.
    if (len < 0) {
        setFailed();
        return 0;
    }
    if (len == 0) return 0;
    return (int)std::fread(dst, 1, (size_t)len, file);
}

int DiskReadFile::tell() { return (int)std::ftell(file); }

void DiskReadFile::seek(int offset, int whence) { std::fseek(file, offset, whence); }

bool DiskReadFile::eof() { return std::feof(file) || std::ferror(file) || failed(); }

}  // namespace Qor
