#pragma once
// A line of text pieces and small pictures drawn one after another, optionally
// wrapped to a width. Help lines use it to show keys as key-cap pictures
// ("Press " + picture + " to cancel."). Nothing is parsed: a string given to a
// constructor or an assignment is one text piece, whatever it holds.
#include <string>
#include <vector>

#include "smartptr.h"
#include "texture.h"
#include "textorimage.h"
#include "vector2.h"

namespace Qor {
class BitmapFont;
}

class TextWithImages {
public:
    // The resource list's small font, no pieces, no wrapping.
    TextWithImages();
    TextWithImages(const std::string& text);
    TextWithImages(const char* text);
    TextWithImages(const TextWithImages&) = default;
    TextWithImages& operator=(const TextWithImages&) = default;
    ~TextWithImages() = default;

    // Starts over: one text piece, no wrapping, the default font. The old
    // layout stays until a wrap width is set again, which rebuilds it.
    TextWithImages& operator=(const std::string& text);
    TextWithImages& operator=(const char* text);

    void addText(const std::string& text);
    void addImage(const Qor::SmartPtr<Qor::Texture>& texture, float width, float height);
    // Lays the run out for a new width; the same width again costs nothing, so
    // callers may pass it every frame. A width not above 0 switches wrapping off.
    void constrainToWidth(float width);

    // One line's height, however many lines the run takes.
    float height() const;
    // The unwrapped width: the sum of all pieces.
    float advance() const;
    // No piece has text or a picture.
    bool empty() const;

    // White at `alpha`; the colour is left as set. Text gets a shadow.
    void draw(const Qor::Vector2<float>& position, float alpha);

    // The run as drawn: the wrapped lines, or the pieces when not wrapping.
    const std::vector<TextOrImage>& layout() const { return maxWidth > 0 ? lines : pieces; }

    Qor::BitmapFont* font;  // not owned
    std::vector<TextOrImage> pieces;
    std::vector<TextOrImage> lines;
    float maxWidth = -1;

private:
    void calculateLineBreaks();
};
