// LIBS: vw_server
// The server's settings file is the operator's, but a damaged one must still
// be read without harm: every value is taken only inside its bounds or refused.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "serversettings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Bad lines are printed; keep the fuzzer's output readable.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    ServerSettings s;
    std::string message;
    if (applySettingsText(std::string(reinterpret_cast<const char*>(data), size), s, message)) {
        if (s.http.port < 0 || s.http.port > 65535 || s.http.threads < 1 || s.verifyThreads < 1) std::abort();
        for (int t : s.service.unlock.opensWith)
            if (t < -1 || t > 5) std::abort();
        // Whatever the values, the check of their order answers, and names
        // the settings it refuses.
        std::string why;
        if (!settingsAgree(s, why) && why.find("contradictory settings") != 0) std::abort();
    }
    return 0;
}
