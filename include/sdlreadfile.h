#pragma once
// Lets the SDL image and sound decoders read any Qor::ReadFile, e.g. an entry of
// the data package.
#include <SDL.h>

#include "readfile.h"

// Allocates an SDL reader over `f` (not owned: keep the stream alive while the
// reader is used). Free the result with SDL_FreeRW after decoding and tell the
// decoders not to close it; closing it releases nothing.
// Seeks are clamped to 0..size: a seek to the end returns the size.
SDL_RWops* SDL_RWFromReadFile(Qor::ReadFile* f);
