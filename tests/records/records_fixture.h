#pragma once
// Shared helpers of the records tests: a temporary folder that is also the
// current directory (records open their files relative to it, as the program
// does from the user data root), and a way to make writes fail.
#include <string>
#include <vector>

#include "file_size_limit.h"
#include "md5hash.h"
#include "temp_dir_test.h"

namespace recordstest {

using vwtest::FileSizeLimit;
using vwtest::InTempDirTest;

inline MD5Hash hashOf(std::initializer_list<int> bytes) {
    MD5Hash h;
    int i = 0;
    for (int b : bytes) h.digest[i++] = static_cast<unsigned char>(b);
    return h;
}

// A hash whose first byte is `first` and the rest zero.
inline MD5Hash hashN(int first) { return hashOf({first}); }

inline std::string bytesToString(const std::vector<unsigned char>& b) {
    return std::string(b.begin(), b.end());
}

}  // namespace recordstest
