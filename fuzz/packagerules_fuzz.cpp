// LIBS: vw_packagerules
// Package entry names of any shape must get an answer, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "packagerules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    packageEntryProblem(std::string((const char*)data, size));
    return 0;
}
