/*
 * Tests the pointer against the button, records a press and draws the face with a centred caption.
 * Owners poll `clicked` between two updates of the button, as okCancelResult does for a pair.
 */
#include "ktbutton.h"

#include "editordraw.h"
#include "sdlwrap.h"

ktButton::ktButton(ktWidget* parent) : ktWidget(parent) {}

ktButton::ktButton(ktWidget* parent, const Qor::Vector2<float>& p, const Qor::Vector2<float>& s,
                   const std::string& c)
    : ktWidget(parent, p, s), caption(c) {}

void ktButton::onUpdate(const Qor::Vector2<float>& m) {
    clicked = false;
    const bool hovered = contains(m);
    if (hovered && button_pressed(1)) clicked = true;
    // Measured anew each update, so a new caption or size needs no further call.
    captionPos = Qor::Vector2<float>(size.x / 2 - editordraw::advance(caption) / 2,
                                     size.y / 2 - editordraw::lineHeight() / 2);
    drawControlFace(caption, captionPos, hovered);
}

// "Ok" wins if both flags are set.
int okCancelResult(const ktButton& ok, const ktButton& cancel) { return ok.clicked ? 1 : cancel.clicked ? 2 : 0; }
