#pragma once
// A font of known metrics written by the test: every printable glyph is 8 x 16
// in a 10-unit advance, the space advances 5, the line height is 20, all times
// the font's scale. It has no glyph page, so under OpenGL each glyph draws as a
// solid box. Header only, for test programs that link the renderer:
// vw_testsupport itself does not.
#include <sstream>
#include <string>

#include "bitmapfont.h"
#include "device.h"
#include "smartptr.h"

namespace vwtest {

inline std::string fixtureFontDescriptor() {
    std::ostringstream d;
    d << "info face=\"fixture\" size=16\n"
      << "common lineHeight=20 base=16 scaleW=256 scaleH=256 pages=1\n"
      << "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=5\n";
    for (int c = 33; c <= 126; ++c)
        d << "char id=" << c << " x=0 y=0 width=8 height=16 xoffset=1 yoffset=2 xadvance=10\n";
    return d.str();
}

// Drawn by the global device's renderer when there is one.
inline Qor::SmartPtr<Qor::BitmapFont> fixtureFont(float scale = 1) {
    Qor::SmartPtr<Qor::BitmapFont> font(Qor::smartNew<Qor::BitmapFont>(scale));
    std::istringstream in(fixtureFontDescriptor());
    font->parseFont(in, font->charset);
    font->renderer = Qor::globalDevice() ? Qor::globalDevice()->renderer : nullptr;
    return font;
}

}  // namespace vwtest
