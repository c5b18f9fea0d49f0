#pragma once
// The scrolling full-screen background of the menus, the level browser, the
// credits and the campaign end screen, the menus' backdrop drawn over it, and a
// helper that runs a menu list under a translation.
#include "smartptr.h"
#include "vector2.h"

class ShipMenu;
namespace Qor {
class Texture;
}

// Horizontal scroll of the shared background in virtual-screen heights; one
// value for every screen, so the background keeps its place between menus.
extern float texture_offset;

// Advances texture_offset (0.02 screen heights per second, wrapping at the
// aspect ratio) and draws the bound texture over the whole virtual screen with
// square texels. Blending is turned off, the colour left opaque white.
void drawBackground(float dt);
// The scroll step of drawBackground, without drawing.
void advanceTextureOffset(float dt, float aspect);

// The backdrop of the menu screens: `background` drawn by drawBackground, then
// `overlay` blended (source alpha) over the whole virtual screen. Texturing and
// blending are left on. A texture that is not there is not bound.
void drawMenuBackdrop(const Qor::SmartPtr<Qor::Texture>& background,
                      const Qor::SmartPtr<Qor::Texture>& overlay, float dt);

// ShipMenu::update under a translation to `position`; when a row was chosen
// the cursor is made to snap to the selection at the next update.
int updateMenu(const Qor::Vector2<float>& position, ShipMenu& menu, float dt);
