#pragma once
// The current player's name at the top right of the menu screens.
namespace Qor {
class BitmapFont;
class Renderer;
}  // namespace Qor

void drawProfileLabel(Qor::BitmapFont* font, Qor::Renderer* r, float virtualWidth);
