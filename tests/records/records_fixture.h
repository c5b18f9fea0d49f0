#pragma once
// Shared helpers of the records tests: a temporary folder that is also the
// current directory (records open their files relative to it, as the program
// does from the user data root), and a way to make writes fail.
#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "md5hash.h"
#include "temp_dir_test.h"

namespace recordstest {

using vwtest::InTempDirTest;

// While alive, no file of this process can grow past `bytes`: writes beyond it
// fail (EFBIG) as they would on a full disk. Works for root too.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        struct rlimit r = old_;
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, oldHandler_);
    }

private:
    struct rlimit old_;
    sighandler_t oldHandler_;
};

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
