#pragma once
// Writes one after another into a growable byte array owned by the creator.
#include <vector>

#include "writefile.h"

namespace Qor {

class VectorWriteFile : public WriteFile {
public:
    explicit VectorWriteFile(std::vector<char>* target) : target(target) {}

    // Grows the array (new bytes zero) when it is shorter than position + len,
    // copies the bytes at `position` and advances. Never shrinks the array.
    // A negative length writes nothing.
    void write(const void* src, int len) override;
    int tell() const { return position; }

private:
    int position = 0;
    std::vector<char>* target;
};

}  // namespace Qor
