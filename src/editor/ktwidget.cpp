/*
 * Runs a tree of nested rectangles, each placed relative to its parent. update shifts the GL
 * origin and the mouse by the same offset at each level, so an onUpdate override draws and
 * hit-tests in the same local coordinates. A hidden widget ends the walk for its whole subtree.
 */
#include "ktwidget.h"

#include <GL/gl.h>

#include "editordraw.h"

ktWidget::ktWidget(ktWidget* p, const Qor::Vector2<float>& pos, const Qor::Vector2<float>& s)
    : position(pos), size(s) {
    if (p) {
        p->children.push_back(this);
        parent = p;
    }
}

ktWidget::ktWidget(ktWidget* p) : ktWidget(p, Qor::Vector2<float>(0, 0), Qor::Vector2<float>(50, 50)) {}

// Children must come from new, and a tree is freed from its root: a widget does not take itself
// out of its parent's list.
ktWidget::~ktWidget() {
    for (ktWidget* c : children) delete c;
}

void ktWidget::onUpdate(const Qor::Vector2<float>&) { drawOutline(); }

void ktWidget::onResize() {}

void ktWidget::update(const Qor::Vector2<float>& mouse) {
    if (!visible) return;
    glPushMatrix();
    glTranslatef(position.x, position.y, 0);
    // A mouse at (120, 80) over a widget at (100, 50) becomes (20, 30).
    Qor::Vector2<float> local = mouse - position;
    onUpdate(local);
    // A widget that hid itself just now still lets its children run once.
    for (ktWidget* c : children) c->update(local);
    glPopMatrix();
}

void ktWidget::move(const Qor::Vector2<float>& delta) { position += delta; }

void ktWidget::setCorner(const Qor::Vector2<float>& p) {
    position = p;
    onResize();
}

void ktWidget::adjust(const Qor::Vector2<float>& p, const Qor::Vector2<float>& s) {
    position = p;
    size = s;
    onResize();
}

void ktWidget::drawFilledBackground(float r, float g, float b) {
    editordraw::color(r, g, b);
    editordraw::fillRect(0, 0, size.x, size.y);
}

void ktWidget::drawOutline() {
    editordraw::color(0, 1, 0);
    editordraw::outlineRect(0, 0, size.x, size.y);
}

bool ktWidget::contains(const Qor::Vector2<float>& m) const {
    // Strict on all four sides: a point on an edge shared by two widgets belongs to neither.
    return 0 < m.x && m.x < size.x && 0 < m.y && m.y < size.y;
}

void ktWidget::drawControlFace(const std::string& caption, const Qor::Vector2<float>& captionPos, bool hovered) {
    if (hovered)
        drawFilledBackground(0.2f, 0.2f, 0.4f);
    else
        drawFilledBackground(0.2f, 0.2f, 0.2f);
    drawOutline();
    editordraw::color(1, 1, 1);
    editordraw::text(caption, captionPos.x, captionPos.y);
}

void ktWidget::showChildren() {
    for (ktWidget* c : children) c->visible = true;
}

void ktWidget::hideChildren() {
    // Grandchildren keep their own flags, so showing the children again restores the earlier state
    // below them.
    for (ktWidget* c : children) c->visible = false;
}
