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
// The overlay alone, blended over the whole screen by its alpha.
void drawMenuOverlay(const Qor::SmartPtr<Qor::Texture>& overlay);

// The level browser's backdrop around its preview window (x, y, width and
// height in window pixels, as glViewport takes them): the background and the
// overlay as drawMenuBackdrop draws them outside the window, the background
// alone inside it. drawOverlayInside then blends the overlay over whatever was
// drawn in the window, so the screen shows what the background, the window's
// contents and the overlay drawn one over the other show. False, with nothing
// drawn, when it cannot (a texture missing, one texture unit only).
bool drawMenuBackdropAround(const Qor::SmartPtr<Qor::Texture>& background,
                            const Qor::SmartPtr<Qor::Texture>& overlay, float dt, const int window[4]);
void drawOverlayInside(const Qor::SmartPtr<Qor::Texture>& overlay, const int window[4]);

// ShipMenu::update under a translation to `position`; when a row was chosen
// the cursor is made to snap to the selection at the next update.
int updateMenu(const Qor::Vector2<float>& position, ShipMenu& menu, float dt);
