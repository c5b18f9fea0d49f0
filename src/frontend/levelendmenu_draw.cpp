// The level-end screen's drawing: the darkening, the falling title, the level
// line, the text box with the times, then whichever part has the keys.
#include <GL/gl.h>

#include <cstdio>

#include "device.h"
#include "draw2d.h"
#include "frontendsound.h"
#include "frontendtextures.h"
#include "levelendmenu.h"
#include "matrix4.h"
#include "renderer.h"
#include "titleband.h"

namespace {

const float TITLE_SCALE = 0.85f;
const float TITLE_START_Y = 800;  // above the top of the screen
const float TITLE_FALL = 250;
const float BOX_CENTRE_Y = 280;
const float BOX_HALF_WIDTH = 200;
// The dark band behind the title and the level line: the red title and the
// blue counter read over any level, the level still shows above and below it.
const float BAND_BOTTOM = 485;
const float BAND_TOP = 670;
const float BAND_ALPHA = 0.9f;

// Letters that had landed in the previous drawn frame, across level ends, so
// a title already in place makes no sound.
int landedLetters = 0;

Qor::Renderer* renderer() { return Qor::globalDevice()->renderer; }
void push() { renderer()->pushMatrix(Qor::MODELVIEW); }
void pop() { renderer()->popMatrix(Qor::MODELVIEW); }
void translate(float x, float y, float z = 0) {
    renderer()->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Qor::Vector3(x, y, z)));
}
void scale(float x, float y) {
    renderer()->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeScale(Qor::Vector3(x, y, 1)));
}
void text(Qor::BitmapFont* font, const std::string& s, float shadow) {
    renderShadowFont(font, s, Qor::Vector2<float>(shadow, -shadow), Qor::Vector3(0, 0, 0));
}

}  // namespace

float LevelEndMenu::letterProgress(float fade, int i, int n, bool skipAnimation) {
    if (skipAnimation || n <= 0) return 1;
    const float from = (float)i / n;
    const float to = (float)(i + 1) / n;
    float p = (fade - from) / (to - from);
    if (p < 0) p = 0;
    if (p > 1) p = 1;
    return p;
}

float LevelEndMenu::boxHeight(float menuHeight, float lineHeight, bool secondLine) {
    float h = menuHeight + lineHeight + 46;
    if (secondLine) h += lineHeight + 4;
    return h;
}

void LevelEndMenu::draw() {
    if (showDelay != 0) return;
    Qor::Device* device = Qor::globalDevice();
    const float W = device->fakeWidth;
    const float cx = W / 2;
    Qor::BitmapFont* big = frontend::allcapsFont();
    Qor::BitmapFont* small = frontend::allcapsSmallFont();
    const float L = frontend::lineHeight(small);

    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0, 0, 0, 0.6f * fade);
    drawRectangle(Qor::Vector2<float>(0, 0), Qor::Vector2<float>(W, 767));
    drawTitleBand(W, BAND_BOTTOM, BAND_TOP, BAND_ALPHA * fade);
    glDisable(GL_BLEND);

    // Title: letter i falls from y 800 to 550 while fade runs over its slice.
    const std::string title = failed ? "LEVEL FAILED" : "LEVEL COMPLETE";
    const int n = (int)title.size();
    push();
    translate(cx - TITLE_SCALE * frontend::advance(big, title) / 2, TITLE_START_Y);
    if (failed)
        glColor4f(1, 0, 0, fade);
    else
        glColor4f(0.95f, 200.0f / 255, 0, fade);
    int landed = 0;
    for (int i = 0; i < n; ++i) {
        const float p = letterProgress(fade, i, n, skipTitleAnimation);
        if (p >= 1) ++landed;
        push();
        translate(0, -TITLE_FALL * p);
        scale(TITLE_SCALE, TITLE_SCALE);
        text(big, std::string(1, title[i]), 5);
        pop();
        translate(TITLE_SCALE * (big ? big->advance(title[i]) : 0), 0);
    }
    if (landed > landedLetters) frontendMenuSound(3, 1.0f);
    landedLetters = landed;
    pop();

    // Level line with the campaign counter in blue after the name.
    std::string suffix;
    if (levelCount != -1) {
        char buf[64];
        std::snprintf(buf, sizeof buf, " (%d of %d)", levelNumber, levelCount);
        suffix = buf;
    }
    push();
    glColor4f(0, 1, 0, fade);
    translate(cx, 500);
    scale(1.3f, 1.3f);
    translate(-0.5f * frontend::advance(small, levelName + suffix), 0);
    text(small, levelName, 3);
    if (!suffix.empty()) {
        translate(frontend::advance(small, levelName) + 20, 0);
        glColor4f(MENU_BLUE.x, MENU_BLUE.y, MENU_BLUE.z, fade);
        text(small, suffix, 3);
    }
    pop();

    // The box always follows the main menu's size, whichever part is shown.
    const bool second = !totalTimeText.empty();
    const float H = boxHeight(menu.getHeight(), L, second);
    const float top = BOX_CENTRE_Y + H / 2;
    const float bottom = BOX_CENTRE_Y - H / 2;
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    // Opaque: the level, the ship and its debris stay behind the box.
    frontend::bind(failed ? textBox : textBox2);
    glColor4f(1, 1, 1, fade);
    drawRectangle(Qor::Vector2<float>(cx - BOX_HALF_WIDTH, bottom),
                  Qor::Vector2<float>(cx + BOX_HALF_WIDTH, top));

    glColor4f(MENU_RED.x, MENU_RED.y, MENU_RED.z, fade);
    const float x1 = cx - 175;
    const float y1 = top - 4 - L;
    push();
    translate(x1, y1);
    scale(0.65f, 0.65f);
    text(small, levelTimeText, 3);
    pop();
    float yLast = y1;
    if (second) {
        yLast = top - 8 - 2 * L;
        push();
        translate(x1, yLast);
        scale(0.65f, 0.65f);
        text(small, totalTimeText, 3);
        pop();
    }
    // A file operation the shell could not carry out, below the box.
    float noticeY = bottom - L - 4;
    for (const NoticeLine& line : noticeLayout(small, noticeText, W)) {
        push();
        translate(line.x, noticeY);
        scale(0.65f, 0.65f);
        text(small, line.text, 3);
        pop();
        noticeY -= 0.65f * L;
    }

    switch (state) {
        case MENU:
            menu.alpha = fade;
            push();
            translate(cx - 100, yLast - 21);
            menu.draw(Qor::Vector2<float>(0, 0));
            pop();
            break;
        case NAME_ENTRY:
            glColor4f(MENU_BLUE.x, MENU_BLUE.y, MENU_BLUE.z, fade);
            push();
            translate(0, yLast - 16 - L);
            push();
            translate(cx - 175, 0);
            scale(0.65f, 0.65f);
            text(small, "Enter Replay Name", 3);
            pop();
            nameEntry.draw(Qor::Vector2<float>(cx - 182, -0.65f * L - 32));
            pop();
            break;
        default:
            confirmMenu.alpha = fade;
            push();
            confirmMenu.draw(Qor::Vector2<float>(cx - 100, yLast - 96));
            pop();
            break;
    }
}
