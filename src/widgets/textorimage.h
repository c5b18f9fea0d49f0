#pragma once
// One piece of a TextWithImages run: either a text measured in a font or a
// picture (a key cap, say) of a given size. A plain record: copies share the
// picture through its reference count.
#include <string>

#include "smartptr.h"
#include "texture.h"

namespace Qor {
class BitmapFont;
}

class TextOrImage {
public:
    // The picture form: text emptied, size as given, no break.
    void set(const Qor::SmartPtr<Qor::Texture>& texture, float width, float height);
    // The text form: picture released, width = the font's advance of the whole
    // text, height = its line height, no break. Without a font both are 0.
    void set(const std::string& text, const Qor::BitmapFont* font);

    bool isImage() const { return (bool)texture; }

    float width = 10;
    float height = 10;
    std::string text;
    Qor::SmartPtr<Qor::Texture> texture;
    bool lineBreak = false;  // the line ends after this piece
};
