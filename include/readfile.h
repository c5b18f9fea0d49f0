#pragma once
// Read side of the byte streams. Multi-byte values travel in the machine's own
// (little-endian) byte order; a stored string is a 32-bit signed length followed
// by that many bytes, without a terminator.
#include <cstdio>
#include <string>

namespace Qor {

class ReadFile {
public:
    virtual ~ReadFile() {}

    // Copies the next `len` bytes to `dst`; returns the number delivered. A
    // negative length is refused (returns 0, stream failed).
    virtual int read(void* dst, int len) = 0;
    // Position in bytes from the start.
    virtual int tell() = 0;
    // whence 0 = from the start, 1 = from the current position, 2 = from the end.
    virtual void seek(int offset, int whence) = 0;
    virtual int getSize() = 0;
    // End-of-stream indicator; also true once the stream has failed.
    virtual bool eof() = 0;

    // Longest string readString accepts (it reads into a 512-byte buffer).
    static constexpr int MAX_STRING = 511;

    // Reads a length-prefixed string. A length above 511 or below 0 (or a
    // length that cannot be read) is refused: empty result, stream failed.
    // The result stops at the first zero byte; all stored bytes are consumed.
    std::string readString();
    // The whole stream from its start, whatever the position was; the position
    // is at the end afterwards.
    std::string readAllToString();

    // True after a refused read or a refused string; stays true.
    bool failed() const { return failed_; }

protected:
    void setFailed() { failed_ = true; }

private:
    bool failed_ = false;
};

}  // namespace Qor

// Writes `s` as a 32-bit length followed by its bytes. False when the C stream
// did not take all of them.
bool writeString(const std::string& s, FILE* f);

// Packs the first four characters of `s` into 32 bits, first character in the
// lowest byte: written little-endian, the file shows the four in order.
int magicFromString(const std::string& s);
