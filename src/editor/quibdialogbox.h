#pragma once
// The older immediate-mode message box: a grey panel with a wrapped text and
// "Ok", or "Ok" and "Cancel", drawn and polled in one call per frame.
#include "vector2.h"

class Button;
class TextBox;

class QuibDialogBox {
public:
    QuibDialogBox(const Qor::Vector2<float>& position, const Qor::Vector2<float>& size);
    ~QuibDialogBox();
    QuibDialogBox(const QuibDialogBox&) = delete;
    QuibDialogBox& operator=(const QuibDialogBox&) = delete;

    // 0: "Ok"; 1: "Ok" and "Cancel"; anything else: none.
    void setButtons(int kind);
    // Draws the box and reacts to its buttons in the same frame.
    void draw();

    bool visible = true;
    // Nothing clicked yet reads 0.
    int result = 0;
    TextBox* textBox = nullptr;
    Button* okButton = nullptr;
    Button* cancelButton = nullptr;
    Qor::Vector2<float> position;
    Qor::Vector2<float> size;
};
