#pragma once
// A byte stream over a block of memory: zip entries, bytes a loader already holds
// (level and replay bodies, server replies). A read it cannot satisfy is refused,
// never served from outside the block.
#include "readfile.h"

namespace Qor {

class MemoryReadFile : public ReadFile {
public:
    // With ownsData false the creator keeps `data` alive while the stream is
    // used. With ownsData true the block must come from `new unsigned char[]`
    // and is released by the stream.
    MemoryReadFile(const void* data, int size, bool ownsData = false);
    ~MemoryReadFile() override;
    MemoryReadFile(const MemoryReadFile&) = delete;
    MemoryReadFile& operator=(const MemoryReadFile&) = delete;

    // Succeeds only when 0 <= position and position + len <= size (len >= 0);
    // otherwise prints "ERROR: pos=%d readSize=%d size=%d", copies nothing,
    // returns 0 and leaves the stream failed.
    int read(void* dst, int len) override;
    int tell() override { return position; }
    // Not clamped: an outside position is stored and the next read refuses it.
    // An unknown whence leaves the position unchanged.
    void seek(int offset, int whence) override;
    int getSize() override { return size; }
    // True past the end (not at it) and while failed.
    bool eof() override;
    virtual void rewind() { position = 0; }

private:
    int position = 0;
    const unsigned char* data;
    int size;
    bool ownsData;
};

}  // namespace Qor
