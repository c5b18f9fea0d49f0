#include "ktobjectselect.h"

#include <GL/gl.h>

#include <algorithm>

#include "editordraw.h"
#include "geomhelpers.h"
#include "ktbutton.h"
#include "ktslider.h"
#include "sdlwrap.h"

ktObjectSelect::ktObjectSelect(ktWidget* parent, const Qor::Vector2<float>& p, const Qor::Vector2<float>& s)
    : ktWidget(parent, p, s) {
    slider = new ktSlider(this);
    closeButton = new ktButton(this);
    closeButton->setText("Close");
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
    float x = listArea[0], y = listArea[1], W = listArea[2], H = listArea[3];
    float lh = editordraw::lineHeight();
    int rows = lh > 0 ? (int)(H / lh) : 0;
    int n = (int)items.size();
    slider->count = std::max(1, n - rows + 1);
    int top = slider->scrollPos;

    glDisable(GL_TEXTURE_2D);
    for (int i = 0; i < rows && top + i < n; ++i) {
        int index = top + i;
        float y0 = y + H - (i + 1) * lh, y1 = y + H - i * lh;
        if (Qor::between(m.x, x, x + W) && Qor::between(m.y, y0, y1)) {
            if (selectedIndex == index && double_click(1)) {
                visible = false;
                return;
            } else if (button_pressed(1)) {
                selectedIndex = index;
            }
        }
        if (selectedIndex == index) {
            editordraw::color(0.1f, 0.1f, 0.1f);
            editordraw::fillRect(x, y0, x + W, y1);
        }
        editordraw::color(1, 1, 1);
        editordraw::text(items[index], x + 5, y + H - lh - i * lh);
    }
    editordraw::color(1, 1, 1);
    glBegin(GL_LINE_LOOP);
    glVertex2f(x, y);
    glVertex2f(x + W, y);
    glVertex2f(x + W, y + H);
    glVertex2f(x, y + H);
    glEnd();
    if (closeButton->clicked) visible = false;
}
