// LIBS: vw_core
// Configuration files come from the user's disk: any bytes must parse without
// harm, and what is written back must read back to the same settings.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "iniparse.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Bad lines are printed; keep the fuzzer's output readable.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    Qor::INIParse ini;
    ini.defaultInt("Video", "width", 1024);
    ini.defaultFloat("Video", "anisotropicfiltering", 0.0f);
    ini.parse(text);
    ini.getInt("Video", "width");
    ini.getFloat("Video", "anisotropicfiltering");
    for (auto& sec : ini.sections)
        for (auto& kv : sec.second) {
            ini.getInt(sec.first, kv.first);
            ini.getFloat(sec.first, kv.first);
        }

    // Written text reads back to the same text, unless a value ends in a CR
    // (a CR before the line end is dropped on reading, by design).
    std::string written = ini.toText();
    Qor::INIParse back;
    back.parse(written);
    bool hasCr = false;
    for (auto& sec : ini.sections)
        for (auto& kv : sec.second)
            if (!kv.second.value.empty() && kv.second.value.back() == '\r') hasCr = true;
    if (!hasCr && back.toText() != written) std::abort();
    return 0;
}
