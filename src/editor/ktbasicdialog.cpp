/*
 * Shows a text above one or two buttons and turns a click into a result that hides the dialog. The
 * constructor creates the children before it calls setButtons, which positions them and picks the
 * buttons through their `visible` flags.
 */
#include "ktbasicdialog.h"

#include "ktbutton.h"
#include "kttextbox.h"

ktBasicDialog::ktBasicDialog(ktWidget* parent, const Qor::Vector2<float>& p, const Qor::Vector2<float>& s)
    : ktWidget(parent, p, s) {
    textBox = new ktTextBox(this);
    okButton = new ktButton(this);
    okButton->setText("Ok");
    cancelButton = new ktButton(this);
    cancelButton->setText("Cancel");
    setButtons(0);
}

void ktBasicDialog::setButtons(int n) {
    float w = size.x, h = size.y;
    // The text takes the space above the button row: a 400 by 200 dialog gives it 380 by 140 from
    // (10, 50), clear of the buttons, which end at y 40.
    textBox->adjust(Qor::Vector2<float>(10, 50), Qor::Vector2<float>(w - 20, h - 60));
    okButton->visible = false;
    cancelButton->visible = false;
    if (n == 0) {
        okButton->adjust(Qor::Vector2<float>(w / 2 - 50, 10), Qor::Vector2<float>(100, 30));
        okButton->visible = true;
    } else if (n == 1) {
        // The pair is centred with a gap of 40: at width 400 "Ok" covers 80 to 180 and "Cancel"
        // 220 to 320.
        okButton->adjust(Qor::Vector2<float>(w / 2 - 120, 10), Qor::Vector2<float>(100, 30));
        cancelButton->adjust(Qor::Vector2<float>(w / 2 + 20, 10), Qor::Vector2<float>(100, 30));
        okButton->visible = true;
        cancelButton->visible = true;
    }
}

void ktBasicDialog::onUpdate(const Qor::Vector2<float>&) {
    drawFilledBackground(0.4f, 0.4f, 0.4f);
    drawOutline();
    // Rewritten on each update, so the answer lasts only until the next one.
    result = okCancelResult(*okButton, *cancelButton);
    if (result) visible = false;
}
