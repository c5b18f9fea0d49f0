/*
 * Moves a panel between a hidden and a visible corner as `animation` runs between 0 and 1. Each
 * draw first calls slide, which wraps the text and steps the animation, then places the panel at
 * corner() and draws background, title and text in coordinates relative to that corner.
 */
#include "tiptextbox.h"

#include <GL/gl.h>

#include <algorithm>

#include "device.h"
#include "draw2d.h"
#include "geomhelpers.h"
#include "matrix4.h"
#include "renderer.h"
#include "shipmenu.h"
#include "widgetresources.h"

Qor::Vector2<float> textBoxSize(300, 200);

namespace {

const float SLIDE_SPEED = 1.2f;  // per second
const float MARGIN = 5;          // from the screen's right and bottom edges, and inside the panel

// Room for the text: the panel less its left margin and the texture's border.
float textWidth() { return textBoxSize.x - MARGIN - 6; }

}  // namespace

TipTextBox::TipTextBox() : title("Tip") {
    Qor::Device* device = Qor::globalDevice();
    if (device && device->renderer) texture = device->renderer->getTexture("media/textures/tutorialtextbox.png");
    text.constrainToWidth(textWidth());
}

bool TipTextBox::slide(float dt) {
    // Repeated each frame because assigning a string to `text` switches its wrapping off; with the
    // width unchanged it costs nothing.
    text.constrainToWidth(textWidth());
    if (shown) animation = std::min(1.0f, animation + SLIDE_SPEED * dt);
    else animation = std::max(0.0f, animation - SLIDE_SPEED * dt);
    // The animation has already moved by now, even with empty text, so text filled in late can
    // appear with the panel partly or fully in.
    return !(animation < 0.01f) && !text.empty();
}

Qor::Vector2<float> TipTextBox::corner() const {
    const float s = Qor::sineAcceleratedPosition(0, 1, animation);
    const float w = Qor::globalDevice()->fakeWidth;
    const Qor::Vector2<float> hidden(w, -textBoxSize.y);
    const Qor::Vector2<float> inView(w - textBoxSize.x - MARGIN, MARGIN);
    // With a fakeWidth of 1000 and a 300 by 200 panel, s = 0.5 lies midway between (1000, -200)
    // and (695, 5), at (847.5, -97.5).
    return hidden * (1 - s) + inView * s;
}

void TipTextBox::draw(float dt) {
    if (!slide(dt)) return;
    Qor::Renderer* renderer = Qor::globalDevice()->renderer;
    const Qor::Vector2<float> at = corner();
    renderer->pushMatrix(Qor::MODELVIEW);
    renderer->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Qor::Vector3(at.x, at.y, 0)));

    glColor4f(1, 1, 1, 1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    if (texture) texture->bind();
    drawRectangle(Qor::Vector2<float>(0, 0), textBoxSize);

    if (Qor::BitmapFont* titleFont = widgets::basicFont()) {
        // The menus' red: pure red is too dark for these thin small letters
        // on the dark glass.
        glColor4f(MENU_RED.x, MENU_RED.y, MENU_RED.z, 1);
        const float a = titleFont->advance(title);
        renderShadowFont(titleFont, title, Qor::Vector2<float>(2, -2),
                         Qor::Vector3(textBoxSize.x / 2 - a / 2, textBoxSize.y - 35, 0));
    }

    glColor4f(1, 1, 1, 1);
    // height() is a single line, so this places the first line just under the title band, and
    // wrapped lines run down from there.
    text.draw(Qor::Vector2<float>(MARGIN, textBoxSize.y - 40 - text.height()), 1);

    glDisable(GL_BLEND);
    renderer->popMatrix(Qor::MODELVIEW);
}
