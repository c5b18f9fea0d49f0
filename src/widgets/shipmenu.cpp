/*
 * Runs a vertical list menu with a ship model as its cursor. update() reads the keys, changes the
 * selection and sets target positions for ship and scroll; draw() glides the current positions
 * towards those targets by the frame's length, then paints ship and rows. With update() first in a
 * frame, a key press shows at once. While inputDelay holds the keys back, drawing goes on.
 */
#include "shipmenu.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "device.h"
#include "draw2d.h"
#include "geomhelpers.h"
#include "input.h"
#include "inputdelay.h"
#include "keybindings.h"
#include "matrix4.h"
#include "renderer.h"
#include "soundregistry.h"
#include "widgetresources.h"

float fontScale = 1.5f;

void (*ShipMenu::playSound)(int id, float volume) = playMenuSound;

namespace {

const int SOUND_MOVE = 0;
const int SOUND_ENTER = 1;
const float MAX_TILT = 30;

// value += (target - value) * rate * dt, then `speed` * dt further; never past
// the target, so short and long moves both end crisply.
void glideTowards(float& value, float target, float dt, float rate, float speed) {
    const float start = value;
    value += (target - value) * dt * rate;
    // A frame longer than 1 / rate overshoots: at rate 5 and dt 0.3 the step is 1.5 times the
    // distance, so it is cut back to the target.
    if ((start <= target && value > target) || (start >= target && value < target)) value = target;
    Qor::moveTowards(value, target, speed * dt);
}

// Rotation by `degrees` about the x axis.
Qor::Matrix4 rotationX(float degrees) {
    const float a = degrees * Qor::PI / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    const float m[16] = {1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1};
    return Qor::Matrix4(m);
}

}  // namespace

ShipMenu::ShipMenu() : font(widgets::basicFont()) {}

void ShipMenu::add(MenuItem item) {
    if (item.id == INDEX_ID) item.id = (int32_t)items.size();
    items.push_back(std::move(item));
}

// Does nothing when no row has afterId; the first match wins.
void ShipMenu::insertAfter(int32_t afterId, MenuItem item) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].id != afterId) continue;
        if (item.id == INDEX_ID) item.id = (int32_t)items.size();
        items.insert(items.begin() + (long)i + 1, std::move(item));
        return;
    }
}

void ShipMenu::addMenuItem(const std::string& text, int32_t id, const Qor::Vector3& color) {
    add(MenuItem{text, id, color});
}

void ShipMenu::insertItemAfter(int32_t afterId, const std::string& text, int32_t id,
                               const Qor::Vector3& color) {
    insertAfter(afterId, MenuItem{text, id, color});
}

float ShipMenu::rowHeight() const { return widgets::lineHeight(font) * fontScale; }

// Middle of the row relative to the menu's position: with a row height of 30 and a pitch of 40,
// row 2 has its baseline at -110 and its middle at -95.
float ShipMenu::cursorHeight(int row) const {
    const float h = rowHeight();
    return -h - ROW_PITCH * (float)row + h / 2;
}

float ShipMenu::getHeight() const { return ((float)items.size() - 1) * ROW_PITCH + rowHeight(); }

// The ship stops at row visibleRows and the list moves instead: with visibleRows 5 and selection
// 7, the ship aims at row 5 and the list scrolls up two pitches.
void ShipMenu::placeTargets() {
    shipTargetY = cursorHeight(std::min(selection, visibleRows));
    scrollTarget = selection > visibleRows ? (float)(selection - visibleRows) * ROW_PITCH : 0;
}

void ShipMenu::reset() {
    // The next update() places the ship, from the selection and font scale it finds then.
    snapToSelection = true;
    selection = 0;
    scroll = scrollTarget = 0;
    tilt = tiltTarget = 0;
}

void ShipMenu::jumpToSelection() {
    placeTargets();
    shipY = shipTargetY;
    scroll = scrollTarget;
}

int ShipMenu::update(float dt) {
    if (items.empty()) return -1;
    if (snapToSelection) {
        snapToSelection = false;
        shipY = shipTargetY = cursorHeight(std::min(selection, visibleRows));
    }
    // Runs once per update, even without a key press, because each call counts one frame of the
    // delay.
    const bool keysAct = inputDelay.over(dt);

    Qor::Input* in = Qor::globalDevice()->input;
    if (keysAct) {
        if (in->keyPressed(KEY_DOWN)) {
            ++selection;
            playSound(SOUND_MOVE, 1);
        }
        if (in->keyPressed(KEY_UP)) {
            --selection;
            playSound(SOUND_MOVE, 1);
        }
    }
    const int32_t count = (int32_t)items.size();
    // In C++ -1 % 4 is -1, so going up from the first row needs its own step.
    if (selection < 0) selection = count - 1;
    selection %= count;  // wraps at both ends

    if (keysAct && in->keyPressed(KEY_RETURN)) {
        // The set holds row positions, not ids; such a row can be selected, but Return does
        // nothing on it.
        if (disabled.count(selection)) return -1;
        playSound(SOUND_ENTER, 1);
        return items[(size_t)selection].id;
    }
    placeTargets();
    return -1;
}

void ShipMenu::glide(float dt) {
    const float oldY = shipY;
    glideTowards(shipY, shipTargetY, dt, 5, 40);
    // The tilt follows the ship's speed: falling 20 units in 0.1 s is 200 a second, which gives 20
    // degrees. A zero dt keeps the old target, avoiding a division by zero.
    if (dt != 0) tiltTarget = std::clamp((oldY - shipY) / dt / 10, -MAX_TILT, MAX_TILT);  // up tilts negative
    Qor::moveTowards(tilt, tiltTarget, 100 * dt);
    tilt = std::clamp(tilt, -MAX_TILT, MAX_TILT);
    glideTowards(scroll, scrollTarget, dt, 4, 38);
}

// Full strength up to fadeStart, nothing from fadeEnd on, judged at the scrolled height: with a
// band from 400 to 440, a baseline scrolled to 410 gives 0.75. fadeEnd must lie above fadeStart.
float ShipMenu::fadeFactor(float baseline) const {
    const float f = std::max(0.0f, baseline + scroll - fadeStart) / (fadeEnd - fadeStart);
    return f >= 1 ? 0 : 1 - f;
}

void ShipMenu::draw(const Qor::Vector2<float>& position) {
    glide(Qor::globalDevice()->frameLength);

    // A point light in front of the list for the cursor.
    const float ambient[4] = {0.3f, 0.3f, 0.3f, 1};
    const float diffuse[4] = {0.9f, 0.9f, 0.9f, 1};
    const float lightPos[4] = {position.x + 80, position.y, 50, 1};
    glLightfv(GL_LIGHT3, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT3, GL_DIFFUSE, diffuse);
    // OpenGL transforms this by the model-view matrix in force now, so it is set before
    // drawCursor() moves and tilts that matrix for the ship.
    glLightfv(GL_LIGHT3, GL_POSITION, lightPos);

    drawCursor(position);
    drawRows(position);
}

void ShipMenu::drawCursor(const Qor::Vector2<float>& position) {
    ResourceList* resources = globalResources();
    if (!resources) return;
    Qor::Renderer* r = Qor::globalDevice()->renderer;
    glColor4f(1, 1, 1, 1);
    r->pushMatrix(Qor::MODELVIEW);
    r->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Qor::Vector3(position.x - 60, position.y + shipY, 0)));
    r->multMatrix(Qor::MODELVIEW, rotationX(tilt));
    r->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeScale(Qor::Vector3(200, 200, 200)));
    glDisable(GL_LIGHT1);
    glEnable(GL_LIGHT3);
    // The scale of 200 would shrink the normals and darken the ship; this restores their length.
    glEnable(GL_RESCALE_NORMAL);
    glEnable(GL_LIGHTING);
    Qor::BasicModel& ship = resources->halfshipModel;
    ship.alpha = alpha;
    ship.draw();
    ship.alpha = 1;
    glDisable(GL_LIGHTING);
    glDisable(GL_RESCALE_NORMAL);
    glDisable(GL_LIGHT3);
    r->popMatrix(Qor::MODELVIEW);
}

void ShipMenu::drawRows(const Qor::Vector2<float>& position) {
    if (!font) return;
    Qor::Renderer* r = Qor::globalDevice()->renderer;
    const float h = rowHeight();
    r->pushMatrix(Qor::MODELVIEW);
    r->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Qor::Vector3(0, scroll, 0)));
    glEnable(GL_TEXTURE_2D);
    // Only the rows that can show: none below the window of visibleRows + 1
    // rows the selection scrolls (one more while it scrolls), none faded out
    // above the band. A list of every profile would otherwise cost a line of
    // text per profile each frame.
    const int last = std::min((int)items.size() - 1, (int)std::ceil(scroll / ROW_PITCH) + visibleRows);
    // The title counts as row -1, so it sits one pitch above the first item and scrolls like the
    // rows.
    for (int i = title.empty() ? 0 : -1; i <= last; ++i) {
        const float b = position.y - h - ROW_PITCH * (float)i;
        const float shown = fadeFactor(b);
        if (shown == 0) continue;
        const float fade = shown * alpha;
        const std::string& text = i < 0 ? title : items[(size_t)i].text;
        if (disabled.count(i)) {
            glColor4f(0.5f, 0.5f, 0.5f, alpha);
        } else if (i < 0) {
            glColor4f(titleColor.x, titleColor.y, titleColor.z, fade);
        } else {
            Qor::Vector3 c = items[(size_t)i].color;
            if (i != selection) c *= 0.8f;
            glColor4f(c.x, c.y, c.z, fade);
        }
        r->pushMatrix(Qor::MODELVIEW);
        r->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Qor::Vector3(position.x, b, 0)));
        r->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeScale(Qor::Vector3(fontScale, fontScale, 0)));
        renderShadowFontColored(font, text, Qor::Vector2<float>(2, -2), Qor::Vector3(0, 0, 0));
        r->popMatrix(Qor::MODELVIEW);
    }
    r->popMatrix(Qor::MODELVIEW);
}
