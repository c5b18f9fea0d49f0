// LIBS: vw_render vw_core
// The font descriptor reader on hostile text: whatever the bytes, parsing ends,
// every glyph index stays in the table, and measuring and building quads for the
// same bytes stay in bounds.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "bitmapfont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    Qor::BitmapFont font(size ? 0.25f + (data[0] & 7) * 0.25f : 1.0f);
    std::istringstream in(text);
    font.parseFont(in, font.charset);
    std::string sample = text.substr(0, 512);
    font.updateBuffer(sample);
    volatile float width = font.advance(sample);
    (void)width;
    std::string plain = Qor::BitmapFont::removeColorStrings(sample);
    font.updateBuffer(plain);
    return 0;
}
