/*
 * Turns text into alpha masks and paints them. textMask() works in two passes: it renders each
 * glyph while tracking the bounds of the ink, then copies the glyphs into a canvas of that size
 * plus the margin. paintTitle() stacks its layers from back to front, shadow, outline, then graded
 * fill, and centres them on one point, with the shadow slightly offset.
 */
#include "textmask.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

const char* const kFontSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kFontSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

static std::vector<uint32_t> decodeUtf8(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        uint32_t cp = c;
        // The lead byte tells how many bytes follow and gives the top bits. C2 B7 starts with 2,
        // then (2 << 6) | 0x37 makes 0xB7, the middle dot.
        int extra = 0;
        if (c >= 0xF0) cp = c & 7, extra = 3;
        else if (c >= 0xE0) cp = c & 15, extra = 2;
        else if (c >= 0xC0) cp = c & 31, extra = 1;
        ++i;
        for (int k = 0; k < extra && i < s.size(); ++k, ++i) cp = (cp << 6) | (s[i] & 63);
        out.push_back(cp);
    }
    return out;
}

Canvas textMask(const std::string& text, const char* fontPath, float pixelHeight, float xScale,
                int margin) {
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) return Canvas(0, 0);
    FT_Face face;
    if (FT_New_Face(lib, fontPath, 0, &face)) {
        std::fprintf(stderr, "cannot load font %s\n", fontPath);
        FT_Done_FreeType(lib);
        return Canvas(0, 0);
    }
    // Sizes are in 1/64 point, and at 72 dpi a point is a pixel: a height of 150 becomes 9600.
    FT_Set_Char_Size(face, (FT_F26Dot6)std::lround(pixelHeight * xScale * 64),
                     (FT_F26Dot6)std::lround(pixelHeight * 64), 72, 72);
    struct Placed {
        std::vector<unsigned char> bits;
        int w, h, left, top;
        long pen;
    };
    std::vector<Placed> glyphs;
    long pen = 0;
    int minX = 1 << 30, maxX = -(1 << 30), minY = 1 << 30, maxY = -(1 << 30);
    FT_UInt prev = 0;
    for (uint32_t cp : decodeUtf8(text)) {
        FT_UInt gi = FT_Get_Char_Index(face, cp);
        if (prev && gi && FT_HAS_KERNING(face)) {
            FT_Vector k;
            FT_Get_Kerning(face, prev, gi, FT_KERNING_DEFAULT, &k);
            pen += k.x;
        }
        // A glyph that fails to load is left out and does not move the pen.
        if (FT_Load_Glyph(face, gi, FT_LOAD_RENDER)) continue;
        FT_GlyphSlot g = face->glyph;
        Placed p;
        p.w = g->bitmap.width;
        p.h = g->bitmap.rows;
        p.left = g->bitmap_left;
        p.top = g->bitmap_top;
        p.pen = pen;
        // FreeType reuses the glyph slot on the next load, so the pixels must be copied out.
        p.bits.resize((size_t)p.w * p.h);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) p.bits[(size_t)y * p.w + x] = g->bitmap.buffer[y * g->bitmap.pitch + x];
        int x0 = (int)(pen >> 6) + p.left;
        // A space has no pixels: it moves the pen but must not widen the bounds.
        if (p.w > 0) {
            minX = std::min(minX, x0);
            maxX = std::max(maxX, x0 + p.w);
            minY = std::min(minY, -p.top);
            maxY = std::max(maxY, -p.top + p.h);
        }
        pen += g->advance.x;
        prev = gi;
        glyphs.push_back(std::move(p));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    // No ink at all: the 1 x 1 canvas keeps this case apart from the 0 x 0 of a font failure.
    if (minX > maxX) return Canvas(1, 1);
    Canvas out(maxX - minX + 2 * margin, maxY - minY + 2 * margin, Rgba(1, 1, 1, 0));
    for (const Placed& p : glyphs)
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                int ox = (int)(p.pen >> 6) + p.left + x - minX + margin;
                int oy = -p.top + y - minY + margin;
                Rgba& d = out.at(ox, oy);
                // Where neighbouring glyphs overlap, coverage adds up and stops at 1.
                d.a = std::min(1.0f, d.a + p.bits[(size_t)y * p.w + x] / 255.0f);
            }
    return out;
}

void paintMask(Canvas& dst, const Canvas& mask, float cx, float cy, const Rgba& colour) {
    int ox = (int)std::lround(cx - mask.w / 2.0f), oy = (int)std::lround(cy - mask.h / 2.0f);
    for (int y = 0; y < mask.h; ++y)
        for (int x = 0; x < mask.w; ++x) dst.blend(ox + x, oy + y, colour, mask.at(x, y).a);
}

Canvas dilate(const Canvas& mask, int radius) {
    // Grows equally on all sides, so painting it at the same centre lines it up with the original
    // mask.
    Canvas out(mask.w + 2 * radius, mask.h + 2 * radius, Rgba(1, 1, 1, 0));
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            float best = 0;
            for (int j = -radius; j <= radius; ++j)
                for (int i = -radius; i <= radius; ++i) {
                    float d = std::sqrt((float)(i * i + j * j));
                    if (d > radius + 0.5f) continue;
                    int sx = x - radius + i, sy = y - radius + j;
                    if (sx < 0 || sy < 0 || sx >= mask.w || sy >= mask.h) continue;
                    // Full strength up to `radius`, then a soft rim: at radius 5 an offset of (2,
                    // 5) is about 5.4 away and counts for about 0.6.
                    float a = mask.at(sx, sy).a * clamp01(radius + 0.5f - d + 0.5f);
                    best = std::max(best, a);
                }
            out.at(x, y).a = best;
        }
    return out;
}

void paintTitle(Canvas& dst, const std::string& text, const char* font, float size, float xScale,
                float cx, float cy, const Rgba& top, const Rgba& bottom, const Rgba& outline,
                int outlineRadius, float shadow) {
    Canvas mask = textMask(text, font, size, xScale, 4);
    if (mask.w == 0) return;
    Canvas grown = outlineRadius > 0 ? dilate(mask, outlineRadius) : mask;
    if (shadow > 0) {
        // The blur needs room to spread: 20 pixels per side, which leaves the centre where it was.
        Canvas sh(grown.w + 40, grown.h + 40, Rgba(0, 0, 0, 0));
        for (int y = 0; y < grown.h; ++y)
            for (int x = 0; x < grown.w; ++x) sh.at(x + 20, y + 20).a = grown.at(x, y).a;
        sh.blurClamped(std::max(2, (int)(size / 24)));
        int off = std::max(2, (int)(size / 20));
        paintMask(dst, sh, cx + off, cy + off, Rgba(0, 0, 0, shadow));
    }
    if (outlineRadius > 0) paintMask(dst, grown, cx, cy, outline);
    int ox = (int)std::lround(cx - mask.w / 2.0f), oy = (int)std::lround(cy - mask.h / 2.0f);
    for (int y = 0; y < mask.h; ++y) {
        // max() covers a mask one row high, where h - 1 would divide by zero.
        Rgba c = mix(top, bottom, (float)y / std::max(1, mask.h - 1));
        for (int x = 0; x < mask.w; ++x) dst.blend(ox + x, oy + y, c, mask.at(x, y).a);
    }
}
