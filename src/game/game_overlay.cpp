// The game's 2-D pass on the virtual screen: the ship's heads-up display, the
// level name, the help lines, the timer, the READY-GO countdown and the hint box.
#include <GL/gl.h>

#include <algorithm>
#include <cstdio>

#include "bitmapfont.h"
#include "device.h"
#include "draw2d.h"
#include "game.h"
#include "geomhelpers.h"
#include "renderer.h"
#include "resourcelist.h"
#include "shipmenu.h"
#include "spline.h"
#include "utils.h"

namespace {

// Heights on the virtual screen count upward from its bottom edge.
const float TIMER_Y = 680;
const float NAME_Y = 710;
const float NUMBER_Y = 707;
const float NAME_SCALE = 0.8f;
const float COUNTDOWN_Y = 384;
const float LETTER_SIZE = 190;
const Qor::Vector2<float> SHADOW(3, -3);
// The pause hint's two lines at the top right, clear of the screen's edge.
const float PAUSE_SCROLL_Y = 730;
const float PAUSE_ZOOM_Y = 708;
const float PAUSE_HINT_MARGIN = 15;
const float PAUSE_HINT_PAD = 5;
const float PLATE_PAD = 5;  // font units around a HUD line

// Keyed by readyGoProgress. The first two size the READY picture; the other two give the offset of
// the G from the centre, which the O takes with opposite sign.
struct CountdownCurves {
    Spline readyWidth, readyHeight, goSpread, goRise;
};

const CountdownCurves& countdownCurves() {
    static CountdownCurves c;
    if (c.readyWidth.xs.empty()) {
        // READY springs open to twice its final width, 700, and settles at 350. Its height stays
        // at 280 until 0.3 and then collapses to 0 at 0.5, where drawReadygo stops drawing it.
        for (auto k : {std::pair<float, float>{0, 0}, {0.2f, 700}, {0.4f, 350}, {1.0f, 350}})
            c.readyWidth.add(k.first, k.second);
        for (auto k : {std::pair<float, float>{0, 280}, {0.2f, 280}, {0.3f, 280}, {0.5f, 0}})
            c.readyHeight.add(k.first, k.second);
        // Negative values put the G on the left. At 0.2 on a screen 1024 wide its centre is 512 -
        // 700 = -188, so with half a letter of 95 it is still outside the edge.
        for (auto k : {std::pair<float, float>{0.2f, -700}, {0.6f, -200}, {1.0f, -100}})
            c.goSpread.add(k.first, k.second);
        // The last key sends the letters apart: at 1.0 the G stands 500 above the centre line and
        // the O 500 below it.
        for (auto k : {std::pair<float, float>{0.2f, 0}, {0.4f, -30}, {0.7f, -20}, {0.9f, 0}, {1.0f, 500}})
            c.goRise.add(k.first, k.second);
    }
    return c;
}

void fillCentred(float cx, float cy, float w, float h) {
    drawRectangle(Qor::Vector2<float>(cx - w / 2, cy - h / 2), Qor::Vector2<float>(cx + w / 2, cy + h / 2));
}

// Null without resources or without the font; callers then leave out their text.
Qor::BitmapFont* aircut() {
    ResourceList* r = globalResources();
    return r ? r->aircutFont.get() : nullptr;
}

// The campaign object belongs to the front end; its first member is its
// active flag, the one thing the game reads of it.
bool campaignActive() {
    ResourceList* r = globalResources();
    // This reads raw memory at the start of the object, so moving the flag from first place there
    // would break it without a compile error. Without resources or a campaign the answer is false.
    return r && r->mainGame && *reinterpret_cast<const bool*>(r->mainGame);
}

}  // namespace

void Game::drawOrtho(bool showHelp) {
    Qor::Device* device = Qor::globalDevice();
    if (!device || !device->renderer) return;
    glDisable(GL_DEPTH_TEST);
    const float t = state == STATE_RUNNING ? accumulator : 0;
    // Once the attempt is decided, the ship's display, the help lines, the timer and the countdown
    // all go. The level name stays unless the game is paused.
    const bool over = levelOver || died || won;
    if (!over) ship->drawHUD(frameStep, t);
    else showHelp = false;

    if (state == STATE_PAUSED) {
        if (showHelp) {
            // Both lines start at the same x, set by the wider one, so neither runs past the right
            // margin.
            const float width = std::max(pauseScrollHelp.advance(), pauseZoomHelp.advance());
            const float x = device->fakeWidth - width - PAUSE_HINT_MARGIN;
            // White words over whatever the level shows there: both lines sit
            // on one dark plate.
            drawBacking(Qor::Vector2<float>(x - PAUSE_HINT_PAD, PAUSE_ZOOM_Y - PAUSE_HINT_PAD),
                        Qor::Vector2<float>(x + width + PAUSE_HINT_PAD,
                                            PAUSE_SCROLL_Y + pauseScrollHelp.height() + PAUSE_HINT_PAD),
                        DARK_BACKING, DARK_BACKING_ALPHA);
            pauseScrollHelp.draw(Qor::Vector2<float>(x, PAUSE_SCROLL_Y), 1);
            pauseZoomHelp.draw(Qor::Vector2<float>(x, PAUSE_ZOOM_Y), 1);
        }
    } else {
        // Skipped in a pause, when the hint takes the same top right corner.
        drawLevelName();
        if (mode == MODE_PLAYBACK && showHelp) {
            replaySpeedHelp.draw(Qor::Vector2<float>(10, 45), 1);
            replayPauseHelp.draw(Qor::Vector2<float>(10, 20), 1);
        }
    }
    // The level name leaves its yellow or blue as the current colour, which would otherwise carry
    // over to what follows.
    glColor4f(1, 1, 1, 1);

    const bool timed = state == STATE_RUNNING || state == STATE_RESUMING || state == STATE_READY_GO;
    if (timed && !over) {
        if (Qor::BitmapFont* font = aircut()) {
            // Centred by the width of a fixed sample, not of the current time, so the timer does
            // not shift sideways as its digits change.
            const float w = font->advance("0:10:23");
            const std::string time = timeStr(displayedTimeMs(t));
            Qor::Renderer* r = device->renderer;
            r->pushMatrix(Qor::MODELVIEW);
            r->multMatrix(Qor::MODELVIEW,
                          Qor::Matrix4::makeTranslation(Qor::Vector3(device->fakeWidth / 2 - w / 2, TIMER_Y, 0)));
            // The level's sky can be as light as the white digits.
            drawTextBacking(font, time, DARK_BACKING, DARK_BACKING_ALPHA, PLATE_PAD);
            renderShadowFont(font, time, SHADOW, Qor::Vector3(0, 0, 0));
            r->popMatrix(Qor::MODELVIEW);
        }
    }
    if (!over) drawReadygo();
}

// Draws one moment of the countdown from readyGoProgress alone and keeps no state of its own.
// READY shows below 0.5; the G and O are drawn throughout, though the curves hold them far apart
// at first.
void Game::drawReadygo() {
    if (state != STATE_READY_GO || readyGoProgress < 0.01f) return;
    Qor::Device* device = Qor::globalDevice();
    if (!device || !device->renderer) return;
    const CountdownCurves& curves = countdownCurves();
    const float g = readyGoProgress;
    const float cx = device->fakeWidth / 2, cy = COUNTDOWN_Y;

    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    if (g < 0.5f) {
        if (readyTexture) readyTexture->bind();
        fillCentred(cx, cy, curves.readyWidth.eval(g), curves.readyHeight.eval(g));
    }
    const float a = curves.goSpread.eval(g);
    const float b = curves.goRise.eval(g);

    float f = 0;
    // A short flash of the letters between 0.75 and 0.85. Outside it f stays 0 and they are plain
    // green.
    if (g > 0.75f && g < 0.85f) f = Qor::genericSin(0.08f, 0, 1, g);
    if (f >= 0.05f) {
        glEnable(GL_BLEND);
        // Adds the letters' light to the picture behind them, so f sets how bright the flash is.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glColor3f(f, f, f);
    } else {
        glColor3f(0, 0.75f, 0);
    }
    if (gTexture) gTexture->bind();
    fillCentred(cx + a, cy + b, LETTER_SIZE, LETTER_SIZE);
    if (oTexture) oTexture->bind();
    // Both offsets negated: the O mirrors the G through the centre of the countdown.
    fillCentred(cx - a, cy - b, LETTER_SIZE, LETTER_SIZE);
    glColor4f(1, 1, 1, 1);
    // Puts ordinary blending back, or the flash's additive mode would leak into later drawing.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Laid out leftward from the right edge, since the name's width varies. On a screen 1024 wide, a
// name of 200 font units starts at 1024 - 15 - 160 = 849, and a number of 30 units at 849 - 24 -
// 15 = 810.
void Game::drawLevelName() {
    Qor::Device* device = Qor::globalDevice();
    Qor::BitmapFont* font = aircut();
    if (!device || !device->renderer || !font) return;
    Qor::Renderer* r = device->renderer;

    const bool numbered = campaignActive();
    // Room for the longest 32-bit int, 11 characters with its sign, plus the dot and the
    // terminator.
    char number[16];
    snprintf(number, sizeof number, "%d.", levelNumber);
    const float x = device->fakeWidth - 15 - NAME_SCALE * font->advance(levelName);
    const float x2 = x - NAME_SCALE * font->advance(number) - 15;
    // One plate under the name and its number in the run: the level's sky can
    // be as light as the yellow name.
    const float pad = PLATE_PAD * NAME_SCALE;
    // The plate starts at the number's x in a campaign and at the name's otherwise. Its bottom is
    // taken from NUMBER_Y, the lower of the two baselines, in both cases.
    drawBacking(Qor::Vector2<float>((numbered ? x2 : x) - pad, NUMBER_Y - pad),
                Qor::Vector2<float>(device->fakeWidth - 15 + pad, NAME_Y + NAME_SCALE * font->charset.lineHeight + pad),
                DARK_BACKING, DARK_BACKING_ALPHA);
    glColor3f(1, 1, 0);
    r->pushMatrix(Qor::MODELVIEW);
    r->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Qor::Vector3(x, NAME_Y, 0)));
    // Scaled after the translation, so the text shrinks about its own start and x stays in screen
    // units.
    r->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeScale(Qor::Vector3(NAME_SCALE, NAME_SCALE, NAME_SCALE)));
    renderShadowFont(font, levelName, SHADOW, Qor::Vector3(0, 0, 0));
    r->popMatrix(Qor::MODELVIEW);

    if (!numbered) return;
    glColor3f(MENU_BLUE.x, MENU_BLUE.y, MENU_BLUE.z);
    r->pushMatrix(Qor::MODELVIEW);
    r->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Qor::Vector3(x2, NUMBER_Y, 0)));
    r->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeScale(Qor::Vector3(NAME_SCALE, NAME_SCALE, NAME_SCALE)));
    renderShadowFont(font, number, SHADOW, Qor::Vector3(0, 0, 0));
    r->popMatrix(Qor::MODELVIEW);
}

void Game::drawTextboxes() {
    Qor::Device* device = Qor::globalDevice();
    if (!device || !device->renderer) return;
    glDisable(GL_DEPTH_TEST);
    // The end of the attempt closes the hint for good, not just for this frame, as the box's own
    // flag is cleared.
    if (state == STATE_FINISHED) hintBox.shown = false;
    // Given the device's frame length, not frameStep, so the box is not slowed by playback speed
    // or stopped by a pause.
    hintBox.draw(device->frameLength);
}
