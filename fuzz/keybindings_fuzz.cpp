// LIBS: vw_app
// Any "config.ini" text: loading it never leaves a key binding outside the
// input's slot table nor a volume outside 0..1, and every setting stays readable.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "appconfig.h"
#include "input.h"

// Refused bindings and bad lines are printed; a fuzzing run would fill its log.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_config = Qor::INIParse();
    g_config.parse(std::string(reinterpret_cast<const char*>(data), size));
    registerConfigDefaults();
    checkSoundSettings();
    loadKeyBindings();
    for (const KeyBinding& b : keyBindings)
        if (*b.global < 0 || *b.global >= Qor::Input::NUM_SLOTS) std::abort();
    for (const char* volume : {"musicvolume", "sfxvolume"}) {
        const float v = g_config.getFloat("Sound", volume);
        if (!(v >= 0.0f && v <= 1.0f)) std::abort();
    }
    if (g_config.getInt("Sound", "mode") < 0) std::abort();
    (void)g_config.toText();
    return 0;
}
