#pragma once
// The editor's message and confirmation dialog: a wrapped text and "Ok", or
// "Ok" and "Cancel". It hides itself on a click and leaves the answer in
// `result` (1 Ok, 2 Cancel) one frame after the press.
#include <cstdint>

#include "ktwidget.h"

class ktButton;
class ktTextBox;

class ktBasicDialog : public ktWidget {
public:
    ktBasicDialog(ktWidget* parent, const Qor::Vector2<float>& position, const Qor::Vector2<float>& size);
    // 0: "Ok" alone; 1: "Ok" and "Cancel"; anything else: no button. Also lays
    // out the text box, so call it before setting the text.
    void setButtons(int n);
    void onUpdate(const Qor::Vector2<float>& localMouse) override;

    ktTextBox* textBox;
    ktButton* okButton;
    ktButton* cancelButton;
    int32_t result = 0;
};
