#pragma once
// A byte stream over an open C stream: a file of a directory package.
#include <cstdio>

#include "readfile.h"

namespace Qor {

class DiskReadFile : public ReadFile {
public:
    // Takes ownership of `file` (opened "rb"); `size` is the file's length,
    // measured once by the opener.
    DiskReadFile(FILE* file, int size);
    ~DiskReadFile() override;
    DiskReadFile(const DiskReadFile&) = delete;
    DiskReadFile& operator=(const DiskReadFile&) = delete;

    // Short at the end of the file; a negative length is refused.
    int read(void* dst, int len) override;
    int tell() override;
    void seek(int offset, int whence) override;
    int getSize() override { return size; }
    // The C stream's end-of-file indicator (set once a read passed the end),
    // its error indicator, or a refused read.
    bool eof() override;

private:
    int size;
    FILE* file;
};

}  // namespace Qor
