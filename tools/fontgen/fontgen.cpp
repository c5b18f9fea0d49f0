// fontgen: renders a TrueType font with FreeType into a bitmap font the game reads:
// a BMFont text descriptor "<name>.fnt" and one page "<name>_00.png" (white glyphs,
// coverage in alpha, so the drawing colour tints them).
//
//   fontgen FONT.ttf PIXEL_SIZE OUT.fnt [RANGES] [--side N] [--raise N] [--bold PX]
//
// RANGES lists byte values as "32-126,160-255" (default 32-126); a byte value is
// the Latin-1 character of the same number.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct GlyphBox {
    int id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int xoffset = 0, yoffset = 0, xadvance = 0;
    std::vector<unsigned char> coverage;  // width x height, top row first
};

const int SPACING = 1;  // empty texels between glyphs, so filtering does not bleed
const int MAX_PAGE = 2048;

bool parseRanges(const std::string& text, std::vector<int>& ids) {
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        std::string part = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        int first = -1, last = -1;
        char dash = 0;
        int n = std::sscanf(part.c_str(), "%d%c%d", &first, &dash, &last);
        if (n == 1)
            last = first;
        else if (n != 3 || dash != '-')
            return false;
        if (first < 0 || last > 255 || first > last) return false;
        for (int i = first; i <= last; ++i) ids.push_back(i);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return !ids.empty();
}

// Shelf packing in id order; false when the glyphs do not fit a side x side page.
bool pack(std::vector<GlyphBox>& glyphs, int side, int& usedHeight) {
    int x = SPACING, y = SPACING, shelf = 0;
    for (GlyphBox& g : glyphs) {
        if (x + g.width + SPACING > side) {
            x = SPACING;
            y += shelf + SPACING;
            shelf = 0;
        }
        if (g.width + 2 * SPACING > side) return false;
        g.x = x;
        g.y = y;
        x += g.width + SPACING;
        if (g.height > shelf) shelf = g.height;
    }
    usedHeight = y + shelf + SPACING;
    return usedHeight <= side;
}

bool writePng(const std::string& path, int w, int h, const std::vector<unsigned char>& rgba) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(f);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)w, (png_uint_32)h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) png_write_row(png, const_cast<png_bytep>(&rgba[(size_t)y * w * 4]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A whole number of pixels for an option, within 0..max.
bool readPixels(const char* text, int max, int& out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || v < 0 || v > max) return false;
    out = (int)v;
    return true;
}

// A number of pixels that may have a fraction, within 0..max.
bool readFraction(const char* text, double max, double& out) {
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (end == text || *end != 0 || !(v >= 0 && v <= max)) return false;
    out = v;
    return true;
}

// Renders one character; `bold` pixels thicken every stroke, half on each side,
// leaving the glyph where it was. Returns false when the font lacks it.
bool renderGlyph(FT_Face face, int id, double bold) {
    if (bold <= 0) return FT_Load_Char(face, (FT_ULong)id, FT_LOAD_RENDER) == 0;
    if (FT_Load_Char(face, (FT_ULong)id, FT_LOAD_NO_BITMAP)) return false;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // Emboldening grows the outline right and up by the full strength.
        const FT_Pos strength = (FT_Pos)(bold * 64 + 0.5);
        FT_Outline_EmboldenXY(&slot->outline, strength, strength);
        FT_Outline_Translate(&slot->outline, -strength / 2, -strength / 2);
    }
    return FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Options come last: --side N widens every glyph's cell by N pixels on each
    // side, --raise N lifts every glyph N pixels within its line. Fonts that are
    // stretched into a box need the room so their letters stay off its edges.
    // --bold PX thickens every stroke by PX pixels (a fraction is allowed) with
    // the advances unchanged: a font drawn much smaller than its design size
    // keeps letters solid enough to show their full colour.
    int sidePad = 0, raise = 0;
    double bold = 0;
    while (argc >= 6 && argv[argc - 2][0] == '-') {
        const std::string opt = argv[argc - 2];
        int* target = opt == "--side" ? &sidePad : opt == "--raise" ? &raise : nullptr;
        const bool ok = opt == "--bold" ? readFraction(argv[argc - 1], 16, bold)
                                        : target && readPixels(argv[argc - 1], 64, *target);
        if (!ok) {
            std::fprintf(stderr, "fontgen: bad option %s %s\n", argv[argc - 2], argv[argc - 1]);
            return 2;
        }
        argc -= 2;
    }
    if (argc < 4 || argc > 5) {
        std::fprintf(
            stderr,
            "usage: fontgen FONT.ttf PIXEL_SIZE OUT.fnt [RANGES, e.g. 32-126,160-255] [--side N] [--raise N] "
            "[--bold PX]\n");
        return 2;
    }
    std::string fontPath = argv[1];
    int size = std::atoi(argv[2]);
    std::string outPath = argv[3];
    if (size < 4 || size > 256) {
        std::fprintf(stderr, "fontgen: pixel size must be 4..256\n");
        return 2;
    }
    if (outPath.size() < 5 || outPath.compare(outPath.size() - 4, 4, ".fnt") != 0) {
        std::fprintf(stderr, "fontgen: the output name must end in .fnt\n");
        return 2;
    }
    std::vector<int> ids;
    if (!parseRanges(argc == 5 ? argv[4] : "32-126", ids)) {
        std::fprintf(stderr, "fontgen: bad character ranges (byte values 0..255, as 32-126,160-255)\n");
        return 2;
    }

    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib)) {
        std::fprintf(stderr, "fontgen: cannot start FreeType\n");
        return 1;
    }
    if (FT_New_Face(lib, fontPath.c_str(), 0, &face)) {
        std::fprintf(stderr, "fontgen: cannot open font %s\n", fontPath.c_str());
        FT_Done_FreeType(lib);
        return 1;
    }
    FT_Set_Pixel_Sizes(face, 0, (FT_UInt)size);
    int lineHeight = (int)(face->size->metrics.height >> 6);
    int base = (int)(face->size->metrics.ascender >> 6);

    std::vector<GlyphBox> glyphs;
    for (int id : ids) {
        if (!renderGlyph(face, id, bold)) continue;  // the font lacks it
        FT_GlyphSlot slot = face->glyph;
        if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && slot->bitmap.rows > 0) continue;
        GlyphBox g;
        g.id = id;
        g.width = (int)slot->bitmap.width;
        g.height = (int)slot->bitmap.rows;
        g.xoffset = slot->bitmap_left + sidePad;
        g.yoffset = base - slot->bitmap_top - raise;
        g.xadvance = (int)(slot->advance.x >> 6) + 2 * sidePad;
        g.coverage.resize((size_t)g.width * g.height);
        for (int y = 0; y < g.height; ++y)
            std::memcpy(&g.coverage[(size_t)y * g.width],
                        slot->bitmap.buffer + (ptrdiff_t)y * slot->bitmap.pitch, (size_t)g.width);
        glyphs.push_back(g);
    }

    std::vector<std::string> kernings;
    if (FT_HAS_KERNING(face)) {
        for (const GlyphBox& a : glyphs)
            for (const GlyphBox& b : glyphs) {
                FT_Vector k;
                if (FT_Get_Kerning(face, FT_Get_Char_Index(face, (FT_ULong)a.id),
                                   FT_Get_Char_Index(face, (FT_ULong)b.id), FT_KERNING_DEFAULT, &k) == 0 &&
                    (k.x >> 6) != 0)
                    kernings.push_back("kerning first=" + std::to_string(a.id) + " second=" +
                                       std::to_string(b.id) + " amount=" + std::to_string((int)(k.x >> 6)));
            }
    }
    std::string family = face->family_name ? face->family_name : "";
    FT_Done_Face(face);
    FT_Done_FreeType(lib);

    // The game flips each page on load, and its renderer pads pages to powers of two.
    int side = 32, used = 0;
    while (!pack(glyphs, side, used)) {
        side *= 2;
        if (side > MAX_PAGE) {
            std::fprintf(stderr, "fontgen: the glyphs do not fit a %dx%d page\n", MAX_PAGE, MAX_PAGE);
            return 1;
        }
    }
    int pageW = side, pageH = side;
    while (pageH / 2 >= used) pageH /= 2;

    std::vector<unsigned char> rgba((size_t)pageW * pageH * 4, 0);
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
    for (const GlyphBox& g : glyphs)
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                rgba[((size_t)(g.y + y) * pageW + (g.x + x)) * 4 + 3] = g.coverage[(size_t)y * g.width + x];

    std::string stem = outPath.substr(0, outPath.size() - 4);
    std::string pagePath = stem + "_00.png";
    if (!writePng(pagePath, pageW, pageH, rgba)) {
        std::fprintf(stderr, "fontgen: cannot write %s\n", pagePath.c_str());
        return 1;
    }

    FILE* f = std::fopen(outPath.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "fontgen: cannot write %s\n", outPath.c_str());
        return 1;
    }
    std::fprintf(f,
                 "info face=\"%s\" size=%d bold=0 italic=0 charset=\"\" unicode=0 stretchH=100 smooth=1 aa=1 "
                 "padding=0,0,0,0 spacing=%d,%d\n",
                 family.c_str(), size, SPACING, SPACING);
    std::fprintf(f, "common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=1 packed=0\n", lineHeight, base,
                 pageW, pageH);
    std::fprintf(f, "page id=0 file=\"%s\"\n", baseName(pagePath).c_str());
    std::fprintf(f, "chars count=%d\n", (int)glyphs.size());
    for (const GlyphBox& g : glyphs)
        std::fprintf(
            f, "char id=%d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d page=0 chnl=15\n",
            g.id, g.x, g.y, g.width, g.height, g.xoffset, g.yoffset, g.xadvance);
    if (!kernings.empty()) {
        std::fprintf(f, "kernings count=%d\n", (int)kernings.size());
        for (const std::string& k : kernings) std::fprintf(f, "%s\n", k.c_str());
    }
    if (std::fclose(f) != 0) {
        std::fprintf(stderr, "fontgen: cannot write %s\n", outPath.c_str());
        return 1;
    }
    std::printf("%s: %d glyphs, page %dx%d, line height %d, %d kerning pairs\n", outPath.c_str(),
                (int)glyphs.size(), pageW, pageH, lineHeight, (int)kernings.size());
    return 0;
}
