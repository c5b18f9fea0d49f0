#pragma once
// Tells the leak checker that what this thread allocates inside a scope is a
// system library's to keep, for the rare library leak that no suppression
// rule can name (tests/lsan.supp): its stack holds no function with an
// exported name. Keep the scope to the one library call. Nothing in a build
// without the leak checker.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define VW_LEAK_CHECKER 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define VW_LEAK_CHECKER 1
#endif
#ifdef VW_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace vwtest {

class NotOurLeaks {
public:
#ifdef VW_LEAK_CHECKER
    NotOurLeaks() { __lsan_disable(); }
    ~NotOurLeaks() { __lsan_enable(); }
#else
    NotOurLeaks() {}
#endif
    NotOurLeaks(const NotOurLeaks&) = delete;
    NotOurLeaks& operator=(const NotOurLeaks&) = delete;
};

}  // namespace vwtest
