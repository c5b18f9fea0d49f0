/*
 * Wraps immediate-mode OpenGL calls and the shared bitmap font for the editor's widgets. The font
 * is looked up on each call, so nothing is cached here and the text measures fall back to zero
 * while no font is loaded.
 */
#include "editordraw.h"

#include <GL/gl.h>

#include "bitmapfont.h"
#include "device.h"
#include "matrix4.h"
#include "renderer.h"
#include "resourcelist.h"

namespace editordraw {

Qor::BitmapFont* font() {
    ResourceList* r = g_resources;
    return r ? r->smallBasicFont.get() : nullptr;
}

float lineHeight() {
    Qor::BitmapFont* f = font();
    return f ? f->charset.lineHeight : 0.0f;
}

float advance(const std::string& s) {
    Qor::BitmapFont* f = font();
    return f ? f->advance(s) : 0.0f;
}

void color(float r, float g, float b) { glColor3f(r, g, b); }

void fillRect(float x0, float y0, float x1, float y1) {
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
}

void outlineRect(float x0, float y0, float x1, float y1) {
    glBegin(GL_LINE_STRIP);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glVertex2f(x0, y0);
    glEnd();
}

void text(const std::string& s, float x, float y) {
    Qor::BitmapFont* f = font();
    Qor::Device* d = Qor::globalDevice();
    // Checked before any GL state changes, so an early return leaves texturing and the matrix
    // stack as they were.
    if (!f || !d || !d->renderer || !f->renderer) return;
    glEnable(GL_TEXTURE_2D);
    // The translation places the text; the matching pop keeps it from shifting whatever is drawn
    // next.
    d->renderer->pushMatrix(Qor::MODELVIEW);
    d->renderer->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Qor::Vector3(x, y, 0)));
    f->render(s, Qor::Vector3(0, 0, 0));
    d->renderer->popMatrix(Qor::MODELVIEW);
    glDisable(GL_TEXTURE_2D);
}

}  // namespace editordraw
