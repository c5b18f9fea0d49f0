// What the level browser shows around its wheel: the background, the preview
// box and its frame, the help line, the notice over an empty box, the arrow
// beside the selection, and the download popup.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "device.h"
#include "draw2d.h"
#include "frontendtextures.h"
#include "levelselect.h"
#include "matrix4.h"
#include "menubackground.h"
#include "renderer.h"
#include "resourcelist.h"
#include "utils.h"

float LevelSelect::helpSwitcher = 0;

int LevelSelect::helpLineAt(float switcher, int lines, float& alpha) {
    alpha = 1;
    // A single line never takes turns, so it stays fully opaque. The return also keeps a count of
    // 0 away from the division below.
    if (lines <= 1) return 0;
    const float t = std::max(0.0f, std::min(1.0f, switcher));
    const float s = 1.0f / lines;
    for (int k = 0; k < lines; ++k) {
        const float e = (k + 1) * s;
        // Slot k runs from e - s to e. The last slot is accepted regardless, since rounding may
        // leave its end just under 1 while t is 1.
        if (e >= t || k == lines - 1) {
            // The nearer end of the slot sets the fade. With two lines, t = 0.25 is far from both
            // ends of 0 to 0.5 and gives 1; t = 0.49 gives 0.01 / 0.03, about 0.33; at t = 0.5 the
            // line is gone just as the next one starts.
            alpha = std::min(1.0f, std::min((e - t) / 0.03f, (t - (e - s)) / 0.03f));
            alpha = std::max(0.0f, alpha);
            return k;
        }
    }
    return 0;
}

void LevelSelect::drawHelpLine(float dt) {
    // With dt in seconds a full cycle takes 1 / 0.13, about 7.7 seconds, so each of two lines gets
    // roughly 3.8.
    helpSwitcher += 0.13f * dt;
    if (helpSwitcher > 1) helpSwitcher = 0;
    int lines = 1;
    if (selectedIndex >= 0 && (size_t)selectedIndex < items.size()) {
        const SelectItem& item = items[selectedIndex];
        // The exact comparison leaves out locked levels, so they are not offered the replay hint.
        if (item.flags == SelectItem::FILE_ITEM && getExtension(removePath(item.path)) == "quib") lines = 2;
    }
    float alpha = 1;
    const int k = helpLineAt(helpSwitcher, lines, alpha);
    if (k >= (int)helpLines.size()) return;
    const float w = Qor::globalDevice()->fakeWidth;
    helpLines[k].draw(Qor::Vector2<float>(w * 250 / 1024 - helpLines[k].advance() / 2, 10), alpha);
}

void LevelSelect::drawNotice() {
    Qor::BitmapFont* caps = frontend::allcapsFont();
    if (!caps) return;
    Qor::Renderer* renderer = Qor::globalDevice()->renderer;
    const float w = Qor::globalDevice()->fakeWidth;
    // The horizontal middle of the preview box, 498 + 250 = 748, scaled to the screen's width. At
    // a width of 767 * 4 / 3 the factor is exactly 1 and the result stays 748.
    const float cx = (levelBoxCorner.x + levelBoxSize.x * 0.5f) * (w / 767) * 0.75f;
    const Qor::Vector2<float> shadow(5, -5);
    auto translate = [&](float x, float y) {
        renderer->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Qor::Vector3(x, y, 0)));
    };
    auto scale = [&](float s) {
        renderer->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeScale(Qor::Vector3(s, s, 1)));
    };
    const char* top = nullptr;
    const char* bottom = nullptr;
    if (previewState == PREVIEW_NONE || previewState == PREVIEW_LOCKED || previewState == PREVIEW_BAD_LEVEL ||
        previewState == PREVIEW_BAD_REPLAY) {
        // With nothing to preview the window would show the stars behind the
        // red words: it is filled with the panels' dark glass instead.
        const float sx = w / 1024, sy = 767.0f / 768;
        // The second argument is the opposite corner, not a size. The box is given in a 1024 x 768
        // frame, so x is scaled by the real width and y by 767 / 768.
        drawBacking(Qor::Vector2<float>(levelBoxCorner.x * sx, levelBoxCorner.y * sy),
                    Qor::Vector2<float>((levelBoxCorner.x + levelBoxSize.x) * sx,
                                        (levelBoxCorner.y + levelBoxSize.y) * sy),
                    DARK_BACKING, 0.96f);
    }
    switch (previewState) {
    case PREVIEW_NONE:
        renderer->pushMatrix(Qor::MODELVIEW);
        glColor4f(1, 0, 0, 1);
        translate(cx - 220 + 8, 510);
        scale(0.75f);
        renderShadowFont(caps, "SELECT", shadow, Qor::Vector3(0, 0, 0));
        // This offset comes after the scale, so it moves the second word by 150 across and 112.5
        // down in screen units.
        translate(200, -150);
        renderShadowFont(caps, "LEVEL", shadow, Qor::Vector3(0, 0, 0));
        renderer->popMatrix(Qor::MODELVIEW);
        return;
    case PREVIEW_LOCKED: {
        renderer->pushMatrix(Qor::MODELVIEW);
        glColor4f(1, 0, 0, 1);
        // The move to the left is applied before the scale, so the 0.75 has to be part of the half
        // width for the word to be centred.
        const float half = -0.5f * 0.75f * caps->advance("LOCKED");
        translate(cx + half, 440);
        scale(0.75f);
        renderShadowFont(caps, "LOCKED", shadow, Qor::Vector3(0, 0, 0));
        renderer->popMatrix(Qor::MODELVIEW);
        return;
    }
    // The two bad-file cases just choose their words and share the drawing after the switch; the
    // cases above pop their own matrix and return.
    case PREVIEW_BAD_LEVEL: top = "CANT OPEN"; bottom = "LEVEL"; break;
    case PREVIEW_BAD_REPLAY: top = "BAD"; bottom = "REPLAY"; break;
    default: return;
    }
    renderer->pushMatrix(Qor::MODELVIEW);
    glColor4f(1, 0, 0, 1);
    translate(cx, 510);
    renderCenteredShadowFont(caps, top, shadow, Qor::Vector3(0, 0, 0), 0.6f);
    renderCenteredShadowFont(caps, bottom, shadow, Qor::Vector3(0, -100, 0), 0.6f);
    renderer->popMatrix(Qor::MODELVIEW);
}

void LevelSelect::draw(float dt) {
    Qor::Device* device = Qor::globalDevice();
    Qor::Renderer* renderer = device->renderer;

    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
    // The background, the preview and the foreground over them. Outside the
    // preview's window the two layers go in one pass; without a preview the
    // backdrop is the menus' own.
    int window[4];
    // The layers go from back to front, and window is read just in the branches where
    // previewWindow has returned true.
    if (!previewWindow(window)) {
        drawMenuBackdrop(backgroundTexture, foregroundTexture, dt);
    } else if (drawMenuBackdropAround(backgroundTexture, foregroundTexture, dt, window)) {
        renderLevelToScreen();
        drawOverlayInside(foregroundTexture, window);
    } else {
        // Taken when the one-pass backdrop reports false: the whole background, then the preview,
        // then the whole foreground, so that the frame still covers the preview's edges.
        frontend::bind(backgroundTexture);
        drawBackground(dt);
        renderLevelToScreen();
        drawMenuOverlay(foregroundTexture);
    }
    // The help line fades in and out, so it is drawn blended too.
    drawHelpLine(dt);
    drawNotice();

    drawSelectionWheel();
    drawItemInfo();

    if (ResourceList* r = globalResources()) {
        // Milliseconds become seconds. The arrow swings between x = 34 and x = 50, once in 2 * pi
        // / 4, about 1.6 seconds.
        const float t = device->getTime() / 1000.0f;
        renderer->pushMatrix(Qor::MODELVIEW);
        renderer->multMatrix(Qor::MODELVIEW,
                             Qor::Matrix4::makeTranslation(Qor::Vector3(42 + 8 * std::sin(4 * t), 384, 0)));
        renderer->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeScale(Qor::Vector3(250, 250, 250)));
        glColor4f(1, 1, 1, 1);
        r->arrowModel.draw();
        renderer->popMatrix(Qor::MODELVIEW);
    }

    // Comes after everything else so the popup lies on top. Once it closes, the rebuild checks the
    // files again, so replays that have arrived and match move from the queue into the list. The
    // wheel was drawn already and shows the new list from the next frame.
    if (state == DOWNLOAD) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if (statusPopup.draw("Downloading Replays", dt)) {
            state = IDLE;
            updateItemList();
            computeAllSelectionData();
        }
    }
    glColor4f(1, 1, 1, 1);
}
