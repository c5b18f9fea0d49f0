#pragma once
// Text rendered with FreeType into a coverage mask: a canvas that is white with
// the glyph coverage in alpha, cropped to the ink plus a margin.
#include <string>

#include "canvas.h"

// DejaVu from fonts-dejavu-core.
extern const char* const kFontSans;
extern const char* const kFontSansBold;

// `text` is UTF-8; `pixelHeight` is the em size in pixels; `xScale` squeezes or
// widens the glyphs horizontally. An empty canvas (0 x 0) means the font could
// not be loaded.
Canvas textMask(const std::string& text, const char* fontPath, float pixelHeight,
                float xScale = 1.0f, int margin = 4);

// Paints `mask` tinted by `colour` centred on (cx, cy).
void paintMask(Canvas& dst, const Canvas& mask, float cx, float cy, const Rgba& colour);
// Grows the mask's alpha by `radius` pixels (for outlines).
Canvas dilate(const Canvas& mask, int radius);
// Text with a dark outline and a soft drop shadow, centred on (cx, cy); the fill
// runs top to bottom from `top` to `bottom`.
void paintTitle(Canvas& dst, const std::string& text, const char* font, float size, float xScale,
                float cx, float cy, const Rgba& top, const Rgba& bottom, const Rgba& outline,
                int outlineRadius, float shadow);
