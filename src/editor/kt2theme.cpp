/*
 * Fills a theme with the atlas rectangles of a frame's corners and edges and installs it as the
 * default that widgets pick up when they are constructed.
 */
#include "kt2theme.h"

#include "device.h"
#include "kt2widget.h"
#include "renderer.h"

namespace KT2 {

void Theme::setElement(int index, float x, float y, float w, float h) {
    if (index < 0 || index > 8) return;
    elements[index].x = x;
    elements[index].y = y;
    elements[index].w = w;
    elements[index].h = h;
}

void makeDefaultTheme(Theme* theme) {
    Qor::Device* d = Qor::globalDevice();
    if (d && d->renderer) theme->texture = d->renderer->getTexture("media/textures/defaultTheme.tga");
    // Pieces are 16 by 16 and start 17 apart, which leaves one texel between neighbours. The top
    // row has the larger y because elementQuad maps y + h to the upper edge.
    theme->setElement(Theme::TOP_LEFT, 0, 34, 16, 16);
    theme->setElement(Theme::TOP, 17, 34, 16, 16);
    theme->setElement(Theme::TOP_RIGHT, 34, 34, 16, 16);
    theme->setElement(Theme::LEFT, 0, 17, 16, 16);
    theme->setElement(Theme::RIGHT, 34, 17, 16, 16);
    theme->setElement(Theme::BOTTOM_LEFT, 0, 0, 16, 16);
    theme->setElement(Theme::BOTTOM, 17, 0, 16, 16);
    theme->setElement(Theme::BOTTOM_RIGHT, 34, 0, 16, 16);
    // Only the pointer is kept, so the theme must outlive its use by widgets; those built earlier
    // keep the pointer they had.
    Widget::defaultTheme = theme;
}

}  // namespace KT2
