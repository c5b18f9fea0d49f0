#pragma once
// The immediate-mode push button of the editor's toolbar (and of the older
// message box): its owner asks it each frame whether it was clicked and tells
// it to draw. Virtual-screen units, y up, lower-left corner and size.
#include <string>

#include "vector2.h"

class Button {
public:
    Button() {}
    Button(const Qor::Vector2<float>& position, const Qor::Vector2<float>& size, const std::string& caption);

    // Stores the rectangle and caption, centres the caption, unselects and enables.
    void set(const Qor::Vector2<float>& position, const Qor::Vector2<float>& size,
             const std::string& caption);
    // The pointer lies in the rectangle shrunk by 2 units on every side.
    bool mouseInside() const;
    // True in the one frame in which the left button went down inside.
    bool update();
    void draw();
    void drawBorder();

    Qor::Vector2<float> position;
    Qor::Vector2<float> size;
    std::string caption;
    Qor::Vector2<float> captionPosition;
    bool selected = false;
    bool enabled = true;
};
