#pragma once
// The window icon is a small picture compiled into the program; SDL 1.2 wants it
// set before the video mode.
#include <SDL.h>

namespace Qor {

// The icon surface made at start-up (null until then).
extern SDL_Surface* icon;
// Builds the icon surface (32-bit with alpha); null when SDL cannot make it.
SDL_Surface* createWindowIcon();

}  // namespace Qor
