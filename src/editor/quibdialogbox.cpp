/*
 * Lays out a message panel in absolute coordinates and lets draw both paint it and take the click.
 * A click hides the box and leaves the answer in result; neither is set back here, so a caller
 * reusing the box resets both.
 */
#include "quibdialogbox.h"

#include "editorbutton.h"
#include "editordraw.h"
#include "editortextbox.h"

QuibDialogBox::QuibDialogBox(const Qor::Vector2<float>& p, const Qor::Vector2<float>& s)
    : position(p), size(s) {
    // In a 300 by 200 box the text area is 280 by 140, which leaves 50 at the bottom for the
    // button row.
    textBox = new TextBox(p + Qor::Vector2<float>(10, 50), s - Qor::Vector2<float>(20, 60), "");
}

QuibDialogBox::~QuibDialogBox() {
    delete textBox;
    delete okButton;
    delete cancelButton;
}

void QuibDialogBox::setButtons(int kind) {
    delete okButton;
    delete cancelButton;
    // Without this, a kind that creates no buttons would leave dangling pointers for draw and the
    // destructor.
    okButton = cancelButton = nullptr;
    float x = position.x, y = position.y, w = size.x;
    Qor::Vector2<float> bs(100, 30);
    if (kind == 0) {
        okButton = new Button(Qor::Vector2<float>(x + w / 2 - 50, y + 10), bs, "Ok");
    } else if (kind == 1) {
        okButton = new Button(Qor::Vector2<float>(x + w / 2 - 120, y + 10), bs, "Ok");
        cancelButton = new Button(Qor::Vector2<float>(x + w / 2 + 20, y + 10), bs, "Cancel");
    }
}

void QuibDialogBox::draw() {
    if (!visible) return;
    float x = position.x, y = position.y, w = size.x, h = size.y;
    editordraw::color(0.4f, 0.4f, 0.4f);
    editordraw::fillRect(x, y, x + w, y + h);
    editordraw::color(0, 1, 0);
    editordraw::outlineRect(x, y, x + w, y + h);
    textBox->draw();
    if (okButton) {
        okButton->draw();
        if (okButton->update()) {
            visible = false;
            result = 1;
        }
    }
    if (cancelButton) {
        cancelButton->draw();
        if (cancelButton->update()) {
            visible = false;
            result = 2;
        }
    }
}
