// LIBS: vw_level vw_render vw_core
// Feeds arbitrary text to the level description reader of levelc, and checks
// that whatever it accepts prints back to text it accepts again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "leveltext.h"
#include "quiblevel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    QuibLevel level;
    std::string error;
    if (!parseLevelText(std::string((const char*)data, size), level, error)) return 0;
    std::string text = levelToText(level);
    QuibLevel again;
    if (!parseLevelText(text, again, error) || levelToText(again) != text) abort();
    return 0;
}
