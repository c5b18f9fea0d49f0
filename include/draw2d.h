#pragma once
// Helpers of the 2-D pass and overlays. They draw through the device's renderer
// with whatever colour, texture, blending and matrices the caller has set; only
// the text helpers touch the colour, and they restore it.
#include <string>

#include "vector2.h"
#include "vector3.h"
#include "vertex.h"

namespace Qor {
class BitmapFont;
class Texture;
}  // namespace Qor

// The two triangles of a rectangle given lower-left, upper-left, upper-right,
// lower-right.
extern int rectIndices[6];

// Filled rectangle at z 0, uv 0..1; the third argument has no effect.
void drawRectangle(const Qor::Vector2<float>& min, const Qor::Vector2<float>& max, float unused = 0);
void drawRectangleAtZ(const Qor::Vector2<float>& min, const Qor::Vector2<float>& max, float z);
void drawRectangle(const Qor::Vector2<float>& min, const Qor::Vector2<float>& max,
                   const Qor::Vector2<float>& uvMin, const Qor::Vector2<float>& uvMax);
// Four prepared vertices: lower-left, upper-left, upper-right, lower-right.
void drawRectangle(Qor::VertexUVs* quad);
// The rectangle uv 0..1 of `texture` (bound by the caller), blended by its
// alpha with GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, without the cells where the
// texture is fully transparent: there it would change no pixel. Null or a
// texture without such cells: the whole rectangle.
void drawBlendedLayer(const Qor::Texture* texture, const Qor::Vector2<float>& min,
                      const Qor::Vector2<float>& max);
// One unit beyond every edge of the virtual screen.
void drawFullScreenRectangle();
// drawBlendedLayer over the rectangle of drawFullScreenRectangle.
void drawFullScreenBlendedLayer(const Qor::Texture* texture);
void drawWireRectangle(const Qor::Vector2<float>& min, const Qor::Vector2<float>& max);
void drawLine(const Qor::Vector2<float>& a, const Qor::Vector2<float>& b);

// The one plate put under light text that lies over a level or the menus'
// backdrop rather than on a panel (the pause hint, the HUD's lines, the
// player's name): dark glass like the panels', enough of it that white over
// the brightest sky reads, and blue at 4.5:1 or more.
const Qor::Vector3 DARK_BACKING(0.05f, 0.06f, 0.09f);
const float DARK_BACKING_ALPHA = 0.85f;
// A plate of `colour` over the rectangle min..max, blended at `alpha`. The
// current colour and texturing are kept; blending is left on.
void drawBacking(const Qor::Vector2<float>& min, const Qor::Vector2<float>& max, const Qor::Vector3& colour,
                 float alpha);
// The plate under one line of `text` (colour codes take no room) drawn at the
// origin of the current matrices: its advance and line height, and `pad` units
// more on every side, which also covers the text's shadow.
void drawTextBacking(Qor::BitmapFont* font, const std::string& text, const Qor::Vector3& colour, float alpha,
                     float pad);

// Text over a soft shadow; the current colour is kept.
void renderShadowFont(Qor::BitmapFont* font, const std::string& text, const Qor::Vector2<float>& shadowOffset,
                      const Qor::Vector3& position);
// Scaled and centred horizontally on `position`.
void renderCenteredShadowFont(Qor::BitmapFont* font, const std::string& text,
                              const Qor::Vector2<float>& shadowOffset, const Qor::Vector3& position,
                              float scale);
// Obeys the inline colour codes; the shadow is drawn from the text without them.
void renderShadowFontColored(Qor::BitmapFont* font, const std::string& text,
                             const Qor::Vector2<float>& shadowOffset, const Qor::Vector3& position);

// Window pixels (from the lower-left corner) of a point in the current matrices.
Qor::Vector2<float> pointToWindow(const Qor::Vector3& point);

// Saves the frame buffer as an upright BMP, atomically (temporary file renamed
// over the old one). False when the file could not be written; an old file at
// `path` is then left as it was.
bool glBufferToBMP(const std::string& path);
