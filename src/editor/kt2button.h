#pragma once
// The themed set's push button: a framed caption that records a type-0 event.
#include <string>

#include "kt2widget.h"

namespace Qor {
class BitmapFont;
}

namespace KT2 {

class Button : public Widget {
public:
    Button(float x, float y, float w, float h, const std::string& caption);
    void paint() override;
    bool mouseEvent(int type, const Qor::Vector2<float>& position) override;
    // Answers whether it was clicked and clears the flag.
    bool isClicked();

    std::string caption;
    Qor::Vector2<float> captionPosition;
    Qor::BitmapFont* font = nullptr;  // the resource list's basic font
    bool clicked = false;
};

}  // namespace KT2
