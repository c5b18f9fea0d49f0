#pragma once
// While alive, no file of this process can grow past `bytes`: writes beyond it
// fail (EFBIG) as they would on a full disk, for root too. SIGXFSZ is ignored
// meanwhile, so the failing write returns instead of ending the test program.
#include <signal.h>
#include <sys/resource.h>

namespace vwtest {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        saved_ = getrlimit(RLIMIT_FSIZE, &old_) == 0;
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        struct rlimit r = old_;
        r.rlim_cur = bytes;
        active_ = saved_ && setrlimit(RLIMIT_FSIZE, &r) == 0;
    }
    ~FileSizeLimit() {
        if (saved_) setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // The limit is in force.
    bool active() const { return active_; }

private:
    struct rlimit old_;
    sighandler_t oldHandler_;
    bool saved_ = false;
    bool active_ = false;
};

}  // namespace vwtest
