// LIBS: vw_records vw_core
// "profiles.dat" comes from the user's disk: any bytes must leave a usable
// profile list (never empty, a current profile inside it), and what is written
// back must read back the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "profilemanager.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    ProfileManager m;
    m.loadFromMemory(reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (m.profiles.empty() || m.currentProfile < 0 || m.currentProfile >= static_cast<int>(m.profiles.size()))
        abort();
    m.getCurrentProfile();

    std::vector<char> bytes = m.buildFile();
    ProfileManager back;
    if (!back.loadFromMemory(bytes.data(), static_cast<int>(bytes.size()))) abort();
    if (back.profiles.size() != m.profiles.size() || back.currentProfile != m.currentProfile) abort();
    for (size_t i = 0; i < m.profiles.size(); ++i)
        if (back.profiles[i].name != m.profiles[i].name ||
            memcmp(back.profiles[i].unlocked, m.profiles[i].unlocked, sizeof m.profiles[i].unlocked) != 0)
            abort();

    // The list's operations on whatever the file held.
    m.checkAddProfileCaseInsensitive(m.profiles.back().GUID);
    m.deleteProfile(m.profiles.front().GUID);
    if (m.profiles.empty() || m.currentProfile >= static_cast<int>(m.profiles.size())) abort();
    return 0;
}
