#pragma once
// The vertical text menu of the menu screens: an optional title row above the
// items, the ship model beside the list as the cursor (gliding to the selected
// row and tilting as it moves), smooth scrolling once the selection passes a
// given row, rows fading out above a band, and disabled rows drawn grey. The
// owner adds items, calls update once per frame to read Up, Down and Return, and
// draw once per frame in the 2-D pass (virtual screen, y up).
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "inputdelay.h"
#include "vector2.h"
#include "vector3.h"

namespace Qor {
class BitmapFont;
}

// The scale the rows are drawn at.
extern float fontScale;

// The rows' colours on the menus' dark glass: blue for what a row does, red
// for the way out. Light enough to read at the four fifths of their strength
// an unlit row is drawn at, and each still plainly its hue.
const Qor::Vector3 MENU_BLUE(0.5f, 0.65f, 1.0f);
const Qor::Vector3 MENU_RED(1.0f, 0.5f, 0.45f);

class ShipMenu {
public:
    struct MenuItem {
        std::string text;  // may hold colour codes
        int32_t id;        // returned when the row is chosen
        Qor::Vector3 color;
    };

    // Vertical distance between rows.
    static constexpr float ROW_PITCH = 70;
    // An id that stands for the new row's index.
    static constexpr int32_t INDEX_ID = -99;

    // The resource list's basic font; empty; cursor snaps at the first update.
    ShipMenu();

    void addMenuItem(const std::string& text, int32_t id, const Qor::Vector3& color);
    // After the first row with id `afterId`; nothing when no row has it.
    void insertItemAfter(int32_t afterId, const std::string& text, int32_t id, const Qor::Vector3& color);

    // Reads Up, Down and Return once inputDelay has run out (inputdelay.h).
    // The chosen row's id in the frame Return is pressed on an enabled row,
    // else -1.
    int update(float dt);
    // Moves the drawn cursor, tilt and scroll by the device's frame time, then
    // draws cursor, title and rows at `position`.
    void draw(const Qor::Vector2<float>& position);

    // For a menu being (re)opened: selection 0, cursor snaps at the next update.
    void reset();
    // Places cursor and scroll on `selection` at once.
    void jumpToSelection();
    // Height of the item block (the title row not counted).
    float getHeight() const;

    // The animation step of draw: glides shipY, tilt and scroll toward their
    // targets over dt seconds.
    void glide(float dt);
    // Cursor height, relative to the menu position, of the middle of row r.
    float cursorHeight(int row) const;
    // Opacity factor (0..1) of a row whose baseline is at `baseline` before
    // scrolling.
    float fadeFactor(float baseline) const;
    // The font's line height at the row scale.
    float rowHeight() const;

    // The sound call (menu sound id, volume); replaceable so tests can listen.
    static void (*playSound)(int id, float volume);

    InputDelay inputDelay;  // holds Up, Down and Return
    float alpha = 1;
    std::vector<MenuItem> items;
    int32_t selection = 0;
    float shipY = 0;
    float shipTargetY = 0;
    float scroll = 0;
    float scrollTarget = 0;
    float tilt = 0;
    float tiltTarget = 0;
    bool snapToSelection = true;
    Qor::BitmapFont* font;  // not owned
    std::string title;
    // A question above the rows (Yes / No): the rows' own blue, at full strength.
    Qor::Vector3 titleColor = MENU_BLUE;
    float fadeStart = 998;
    float fadeEnd = 999;
    int32_t visibleRows = 7;
    std::set<int> disabled;

private:
    void add(MenuItem item);
    void insertAfter(int32_t afterId, MenuItem item);
    void placeTargets();
    void drawCursor(const Qor::Vector2<float>& position);
    void drawRows(const Qor::Vector2<float>& position);
};
