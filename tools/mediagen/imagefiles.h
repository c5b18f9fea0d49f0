#pragma once
// Writers for the three picture formats the game reads. Each returns false
// (after printing why) when the file cannot be written.
#include <string>

#include "canvas.h"

enum class PngKind { RGB, RGBA, GreyAlpha };

bool writePng(const std::string& path, const Canvas& c, PngKind kind);
// Baseline RGB JPEG; alpha is dropped.
bool writeJpeg(const std::string& path, const Canvas& c, int quality = 92);
// Uncompressed 32-bit true-colour TGA, rows stored bottom-up with the origin
// flag saying so.
bool writeTga(const std::string& path, const Canvas& c);
