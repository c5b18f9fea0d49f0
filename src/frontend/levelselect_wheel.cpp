// The level browser's selection wheel: its curve, the fading of lines towards
// its ends, and its drawing.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "bitmapfont.h"
#include "device.h"
#include "draw2d.h"
#include "frontendtextures.h"
#include "levelselect.h"
#include "matrix4.h"
#include "renderer.h"
#include "selectionwheel.h"
#include "shipmenu.h"

namespace {

const float MIDDLE_Y = 384;
const float BULGE = 40;     // half height of the bulge
const float BULGE_X = 247;  // x of the bulge at the middle line
const float LINE_PITCH = 50;
const float SEPARATOR_GAP = 25;
const float FADE_STEPS = 2.3f;  // entries over which a line fades out
const int FULL_LINES = 4;       // opaque lines on each side at most
const float PLATE_PAD = 6;      // the plate beyond a line's text and shadow, clear of the separators

}  // namespace

Qor::Vector2<float> getBaseCurvePosition(float y) {
    const double d = std::fabs((double)y - MIDDLE_Y) / 300.0;
    return Qor::Vector2<float>((float)(212.0 - 40.0 * d * d), y);
}

float getInnerPosition(float t) {
    // The ends of the bulge meet the arc; computed once.
    static const float topX = getBaseCurvePosition(MIDDLE_Y + BULGE).x;
    static const float bottomX = getBaseCurvePosition(MIDDLE_Y - BULGE).x;
    if (t > 0) return (1 - t) * BULGE_X + t * topX;
    const float a = std::fabs(t);
    return (1 - a) * BULGE_X + a * bottomX;
}

Qor::Vector2<float> getPosition(float y) {
    const float d = y - MIDDLE_Y;
    if (std::fabs(d) >= BULGE) return getBaseCurvePosition(y);
    return Qor::Vector2<float>(getInnerPosition(d / BULGE), y);
}

int wrapIndex(int i, int n) {
    if (n <= 0) return 0;
    i %= n;
    return i < 0 ? i + n : i;
}

float wheelLineAlpha(int i, int n, float s) {
    if (std::abs(i) > 8) return 0;
    // The entries other than the selected one: c shown after it, e before it.
    int c = FULL_LINES, e = FULL_LINES;
    if (n > 0) {
        c = std::min((n - 1) / 2, FULL_LINES);
        e = std::min(n / 2, FULL_LINES);  // ceil((n - 1) / 2)
    }
    float a;
    if (i >= 0) {
        if (i < c) return 1;
        a = (c + FADE_STEPS - (i + s)) / FADE_STEPS;
    } else {
        if (-i < e) return 1;
        a = (i + s + e + FADE_STEPS) / FADE_STEPS;
    }
    return std::max(0.0f, std::min(1.0f, a));
}

int LevelSelect::getTrueIndex(int i) const { return wrapIndex(i, (int)items.size()); }

float LevelSelect::getDrawAlpha(int i) const { return wheelLineAlpha(i, (int)items.size(), wheelOffset); }

void LevelSelect::drawSelectionWheel() {
    if (items.empty()) return;
    Qor::Device* device = Qor::globalDevice();
    Qor::Renderer* renderer = device->renderer;
    Qor::BitmapFont* font = frontend::basicFont();
    const float h = frontend::lineHeight(font);
    const float maxWidth = 280 * (device->fakeWidth / 767);
    const float base = MIDDLE_Y + LINE_PITCH * wheelOffset;
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (int i = -10; i <= 10; ++i) {
        const float a = getDrawAlpha(i);
        if (a <= 0) continue;
        // listFade is the line spacing: it closes the wheel up while a folder
        // is entered or left.
        const float y = base + LINE_PITCH * i * listFade;
        const Qor::Vector2<float> p = getPosition(y);

        // The separator on this line's side towards the selection.
        glDisable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, a);
        glLineWidth(renderer->getPixelWidth(1.0f));
        const Qor::Vector2<float> q = getPosition(i >= 0 ? y - SEPARATOR_GAP : y + SEPARATOR_GAP);
        drawLine(Qor::Vector2<float>(q.x - 160, q.y), Qor::Vector2<float>(q.x - 40, q.y));

        const SelectItem& item = items[getTrueIndex(selectedIndex + i)];
        if (item.flags == SelectItem::FOLDER)
            glColor4f(0, 1, 0, a);
        else if (item.flags == SelectItem::GO_BACK || item.flags == SelectItem::LEAVE)
            glColor4f(MENU_RED.x, MENU_RED.y, MENU_RED.z, a);
        else if (item.flags & SelectItem::LOCKED)
            glColor4f(0.6f, 0.6f, 0.6f, a);
        else
            glColor4f(1, 1, 1, a);

        glEnable(GL_TEXTURE_2D);
        const float w = frontend::advance(font, Qor::BitmapFont::removeColorStrings(item.name));
        renderer->pushMatrix(Qor::MODELVIEW);
        renderer->multMatrix(Qor::MODELVIEW,
                             Qor::Matrix4::makeTranslation(Qor::Vector3(p.x - 160, p.y - h / 2, 1)));
        if (w > maxWidth)
            renderer->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeScale(Qor::Vector3(maxWidth / w, 1, 1)));
        // The lines lie over the scrolling stars, not on a panel: each has
        // the dark plate, fading with it.
        drawTextBacking(font, item.name, DARK_BACKING, DARK_BACKING_ALPHA * a, PLATE_PAD);
        renderShadowFontColored(font, item.name, Qor::Vector2<float>(3, -3), Qor::Vector3(0, 0, 0));
        renderer->popMatrix(Qor::MODELVIEW);
    }
    glLineWidth(1);
}
