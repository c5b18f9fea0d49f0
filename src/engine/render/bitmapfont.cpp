/*
 * Turns a text font description into a table of glyphs and draws strings with it as textured
 * triangles. load opens the file and has parseFont fill the charset; updateBuffer then lays a
 * string out into a vertex buffer, which render draws. renderColored repeats those last two steps
 * for one byte at a time, so that colour codes inside the text can change the colour between
 * glyphs. Strings are handled as bytes, each selecting one glyph.
 */
#include "bitmapfont.h"

#include <GL/gl.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "device.h"
#include "fileninja.h"
#include "matrix4.h"
#include "renderer.h"
#include "utils.h"

namespace Qor {

namespace {

// Values of one char line; keys a line lacks keep the previous line's values.
struct CharLine {
    long id = 0;
    float x = 0, y = 0, width = 0, height = 0, xoffset = 0, yoffset = 0, xadvance = 0;
};

// A malformed number leaves the field as it was.
void readFloat(const std::string& text, float& out) {
    const char* s = text.c_str();
    char* end = nullptr;
    float v = std::strtof(s, &end);
    // Trailing text is tolerated: "12abc" gives 12.
    if (end != s) out = v;
}

void readLong(const std::string& text, long& out) {
    const char* s = text.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an older error would otherwise reject
    // a good number.
    errno = 0;
    long v = std::strtol(s, &end, 10);
    if (end != s && errno == 0) out = v;
}

void readU16(const std::string& text, uint16_t& out) {
    // Starting from -1 lets one range test catch malformed text as well as values such as 70000;
    // in both cases the field keeps its value.
    long v = -1;
    readLong(text, v);
    if (v >= 0 && v <= 0xFFFF) out = (uint16_t)v;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

BitmapFont::BitmapFont(Renderer* renderer, const std::string& path, float scale) : scale(scale) {
    load(renderer, path);
}

// Enough for parseFont, which needs only the scale. Drawing needs the renderer that load stores.
BitmapFont::BitmapFont(float scale) : scale(scale) {}

void BitmapFont::load(Renderer* renderer, const std::string& path) {
    // Stored before the file is opened, because render uses it even when the font turns out empty.
    this->renderer = renderer;
    Device* device = globalDevice();
    SmartPtr<ReadFile> file;
    if (device && device->fileNinja) file = device->fileNinja->open(path);
    if (!file) {
        // Every user expects a font object; an empty one measures and draws nothing.
        printf("couldn't open font: %s\n", path.c_str());
        fflush(stdout);
        charset = Charset();
        return;
    }
    std::string text = file->readAllToString();
    std::istringstream stream(text);
    parseFont(stream, charset);
    // Only the first page image is used: "fonts/a.fnt" leads to "fonts/a_00.png".
    if (renderer) texture = renderer->getTexture(removeExtension(path) + "_00.png");
}

// The common line must come before the char lines, since each glyph is computed at once from the
// texture size and line height known so far. Lines of other kinds are passed over.
bool BitmapFont::parseFont(std::istream& stream, Charset& cs) {
    for (Glyph& g : cs.glyphs) g = Glyph();
    CharLine c;
    std::string line;
    while (std::getline(stream, line)) {
        std::istringstream tokens(line);
        std::string kind;
        if (!(tokens >> kind)) continue;
        bool common = kind == "common";
        bool isChar = kind == "char";
        if (!common && !isChar) continue;  // info, page, chars, kerning lines...
        std::string token;
        while (tokens >> token) {
            size_t eq = token.find('=');
            if (eq == std::string::npos) continue;
            std::string key = token.substr(0, eq);
            std::string value = token.substr(eq + 1);
            if (common) {
                if (key == "lineHeight")
                    readFloat(value, cs.lineHeight);
                else if (key == "base")
                    readU16(value, cs.base);
                else if (key == "scaleW")
                    readU16(value, cs.scaleW);
                else if (key == "scaleH")
                    readU16(value, cs.scaleH);
                else if (key == "pages")
                    readU16(value, cs.pages);
            } else {
                if (key == "id")
                    readLong(value, c.id);
                else if (key == "x")
                    readFloat(value, c.x);
                else if (key == "y")
                    readFloat(value, c.y);
                else if (key == "width")
                    readFloat(value, c.width);
                else if (key == "height")
                    readFloat(value, c.height);
                else if (key == "xoffset")
                    readFloat(value, c.xoffset);
                else if (key == "yoffset")
                    readFloat(value, c.yoffset);
                else if (key == "xadvance")
                    readFloat(value, c.xadvance);
            }
        }
        if (!isChar) continue;
        if (c.id < 0 || c.id > 255) {
            // Reset so that a following line without an id does not inherit the rejected one.
            c.id = 0;
            continue;
        }
        // Held as floats so the divisions below keep their fractions. The line height is still
        // unscaled here, to match the offsets from the file.
        float sw = cs.scaleW, sh = cs.scaleH, lh = cs.lineHeight;
        Glyph& g = cs.glyphs[c.id];
        g.texLeft = c.x / sw;
        // The file counts y down from the top, texture coordinates run up from the bottom. With a
        // page height of 256, y 0 and height 32, the glyph spans 0.875 to 1.
        g.texBottom = (sh - c.y - c.height) / sh;
        g.texRight = (c.x + c.width) / sw;
        g.texTop = (sh - c.y) / sh;
        g.quadLeft = c.xoffset * scale;
        // Measured up from the bottom of the line: line height 32, yoffset 4 and height 20 put the
        // quad between 9 and 29, before scaling.
        g.quadBottom = (lh - c.yoffset - c.height + 1) * scale;
        g.quadRight = (c.xoffset + c.width) * scale;
        g.quadTop = (lh - c.yoffset + 1) * scale;
        g.xadvance = c.xadvance * scale;
        c.id = 0;  // a line without an id describes glyph 0
    }
    // Has to wait until all glyphs are done, or the scale would enter their vertical positions
    // twice.
    cs.lineHeight *= scale;
    return true;
}

// Sums every byte, so a newline does not start a new count and colour codes are measured as text;
// pass the string through removeColorStrings first if it may hold codes.
float BitmapFont::advance(const std::string& text) const {
    float total = 0;
    for (unsigned char c : text) total += charset.glyphs[c].xadvance;
    return total;
}

void BitmapFont::updateBuffer(const std::string& text) {
    buffer.clear();
    float penX = 0, penY = 0;
    // Unsigned, so bytes from 128 up do not become negative indices.
    for (unsigned char c : text) {
        if (c == '\n') {
            penX = 0;
            // y points up, so each new line lies lower.
            penY -= charset.lineHeight;
            continue;
        }
        const Glyph& g = charset.glyphs[c];
        float left = penX + g.quadLeft, right = penX + g.quadRight;
        float bottom = penY + g.quadBottom, top = penY + g.quadTop;
        VertexUVs bl, tl, tr, br;
        bl.position = Vector3(left, bottom, 0);
        bl.uv = Vector2<float>(g.texLeft, g.texBottom);
        tl.position = Vector3(left, top, 0);
        tl.uv = Vector2<float>(g.texLeft, g.texTop);
        tr.position = Vector3(right, top, 0);
        tr.uv = Vector2<float>(g.texRight, g.texTop);
        br.position = Vector3(right, bottom, 0);
        br.uv = Vector2<float>(g.texRight, g.texBottom);
        // Two triangles share the diagonal from bottom left to top right, six vertices for each
        // byte that is not a newline.
        buffer.push_back(bl);
        buffer.push_back(tl);
        buffer.push_back(tr);
        buffer.push_back(tr);
        buffer.push_back(br);
        buffer.push_back(bl);
        penX += g.xadvance;
    }
}

// Draws whatever updateBuffer laid out last, so unchanged text can be drawn again without a new
// layout. Texturing and blending stay enabled afterwards.
void BitmapFont::render(const Vector3& position) {
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (texture)
        texture->bind();
    else
        glBindTexture(GL_TEXTURE_2D, 0);                                    // an empty font has no page
    bool moved = !(position.x == 0 && position.y == 0 && position.z == 0);  // NaN counts as moved
    if (moved) {
        renderer->pushMatrix(MODELVIEW);
        renderer->multMatrix(MODELVIEW, Matrix4::makeTranslation(position));
    }
    renderer->drawPrimitives(TRIANGLES, buffer.data(), (int)buffer.size());
    if (moved) renderer->popMatrix(MODELVIEW);
}

void BitmapFont::render(const std::string& text, const Vector3& position) {
    updateBuffer(text);
    render(position);
}

// Colour codes have the form <*rrggbb*> and take no room. The pen moves only along x, so the text
// stays on one line.
void BitmapFont::renderColored(const std::string& text, const Vector3& position) {
    float saved[4];
    // Saved because the codes change the current colour; its alpha is also used for each coded
    // colour.
    glGetFloatv(GL_CURRENT_COLOR, saved);
    Vector3 pen(0, 0, 0);
    size_t i = 0;
    while (i < text.size()) {
        if (colorCodeAt(text, i)) {
            // Two hex digits make one component: "80" is 8 * 16 + 0 = 128. colorCodeAt has already
            // checked the digits, so hexValue cannot return -1 here.
            int r = hexValue(text[i + 2]) * 16 + hexValue(text[i + 3]);
            int g = hexValue(text[i + 4]) * 16 + hexValue(text[i + 5]);
            int b = hexValue(text[i + 6]) * 16 + hexValue(text[i + 7]);
            glColor4f(r / 255.0f, g / 255.0f, b / 255.0f, saved[3]);
            i += 10;
            if (i >= text.size()) break;
            // The byte after a code is text even when another code starts there.
        }
        unsigned char c = (unsigned char)text[i];
        updateBuffer(std::string(1, (char)c));
        render(position + pen);
        pen.x += charset.glyphs[c].xadvance;
        ++i;
    }
    glColor4f(saved[0], saved[1], saved[2], saved[3]);
}

// Builds a code that renderColored understands, clamping each component to 0..1 and cutting off
// fractions: (1, 0.5, 0) gives "<*ff7f00*>".
std::string BitmapFont::colorString(const Vector3& colour) {
    auto component = [](float v) -> unsigned char {
        if (!(v >= 0)) v = 0;  // NaN too
        if (v > 1) v = 1;
        return (unsigned char)((int)(v * 255.0f) & 0xFF);
    };
    char text[16];
    snprintf(text, sizeof(text), "<*%02hhx%02hhx%02hhx*>", component(colour.x), component(colour.y),
             component(colour.z));
    return text;
}

// Returns the length of the code at p, or 0 if there is none. The length test comes first so that
// the reads up to p + 9 stay inside the string.
int BitmapFont::colorCodeAt(const std::string& text, size_t p) {
    if (p + 10 > text.size()) return 0;
    if (text[p] != '<' || text[p + 1] != '*' || text[p + 8] != '*' || text[p + 9] != '>') return 0;
    for (size_t k = p + 2; k < p + 8; ++k)
        if (hexValue(text[k]) < 0) return 0;
    return 10;
}

// Follows the same rule as renderColored, keeping the byte after a code as text, so the result
// holds exactly the bytes drawn there.
std::string BitmapFont::removeColorStrings(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (colorCodeAt(text, i)) {
            i += 10;
            if (i >= text.size()) break;
        }
        out += text[i];
        ++i;
    }
    return out;
}

}  // namespace Qor
