/*
 * Shows the owner's strings as rows, remembers the pressed one and hides itself on a double click
 * or on "Close". Both ways of closing leave `selectedIndex` as it stands, so the owner cannot tell
 * them apart by it. The rows are laid out anew from `items` on each update, but the selection is
 * not reset when the items change.
 */
#include "ktobjectselect.h"

#include <GL/gl.h>

#include "editordraw.h"
#include "ktbutton.h"
#include "ktlistrows.h"
#include "ktslider.h"
#include "sdlwrap.h"

ktObjectSelect::ktObjectSelect(ktWidget* parent, const Qor::Vector2<float>& p, const Qor::Vector2<float>& s)
    : ktWidget(parent, p, s) {
    slider = new ktSlider(this);
    closeButton = new ktButton(this);
    closeButton->setText("Close");
    // Comes last because it positions the slider and the button created above.
    onResize();
}

void ktObjectSelect::onResize() {
    float w = size.x, h = size.y;
    slider->adjust(Qor::Vector2<float>(w - 50, 70), Qor::Vector2<float>(30, h - 90));
    listArea[0] = 10;
    listArea[1] = 60;
    listArea[2] = w - 70;
    listArea[3] = h - 70;
    closeButton->adjust(Qor::Vector2<float>(w - 80, 10), Qor::Vector2<float>(70, 30));
}

void ktObjectSelect::onUpdate(const Qor::Vector2<float>& m) {
    drawFilledBackground(0.2f, 0.2f, 0.2f);
    ktListRows list(listArea, (int)items.size(), *slider);

    glDisable(GL_TEXTURE_2D);
    for (int index = list.first(); index < list.end(); ++index) {
        if (list.under(index, m)) {
            // A second press on a different row fails this test and just moves the selection
            // there.
            if (selectedIndex == index && double_click(1)) {
                visible = false;
                // The list is hidden now, so the rest of its rows and the frame are skipped.
                return;
            } else if (button_pressed(1)) {
                selectedIndex = index;
            }
        }
        if (selectedIndex == index) list.fillRow(index);
        editordraw::color(1, 1, 1);
        list.text(index, items[index]);
    }
    list.drawFrame();
    if (closeButton->clicked) visible = false;
}
