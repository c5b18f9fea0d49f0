#pragma once
// Single-byte text drawn from one glyph page described by a BMFont text
// descriptor (".fnt"). Strings may carry inline colour codes "<*rrggbb*>".
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "smartptr.h"
#include "texture.h"
#include "vector3.h"
#include "vertex.h"

namespace Qor {

class Renderer;

class BitmapFont {
public:
    // Texture and quad corners of one byte value, already scaled.
    struct Glyph {
        float texLeft, texBottom, texRight, texTop;
        float quadLeft, quadBottom, quadRight, quadTop;
        float xadvance;
    };
    struct Charset {
        float lineHeight = 0;  // scaled after loading: the distance between lines
        uint16_t base = 0;
        uint16_t scaleW = 0;
        uint16_t scaleH = 0;
        uint16_t pages = 0;
        Glyph glyphs[256] = {};
    };

    // Stores the scale and loads the descriptor and its page "<name>_00.png".
    BitmapFont(Renderer* renderer, const std::string& path, float scale);
    // A font with no glyphs and no texture (measures every string as 0).
    explicit BitmapFont(float scale = 1.0f);

    // Reads the descriptor through the device's file system. A missing descriptor
    // leaves an empty, usable font and prints a line.
    void load(Renderer* renderer, const std::string& path);
    // Only "common" and "char" lines are used; kerning and everything else is
    // skipped. Always true.
    bool parseFont(std::istream& stream, Charset& charset);

    float advance(char c) const { return charset.glyphs[(unsigned char)c].xadvance; }
    // Every byte counts, colour codes and newlines included.
    float advance(const std::string& text) const;

    void updateBuffer(const std::string& text);
    // Draws the buffer; texturing and blending are left on.
    void render(const Vector3& position);
    void render(const std::string& text, const Vector3& position);
    // One line, colour switching at every code; restores the colour it found.
    void renderColored(const std::string& text, const Vector3& position);

    // "<*rrggbb*>" with each component clamped to 0..1.
    static std::string colorString(const Vector3& colour);
    static std::string removeColorStrings(const std::string& text);
    // Length of a complete colour code at `pos` (10), or 0.
    static int colorCodeAt(const std::string& text, size_t pos);

    Charset charset;
    SmartPtr<Texture> texture;
    Renderer* renderer = nullptr;
    std::vector<VertexUVs> buffer;
    float scale;
};

}  // namespace Qor
