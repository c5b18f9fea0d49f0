#pragma once
// What may go into the data package. The program lists levels straight out of
// the package and reads user files through it first, so a stray entry either
// shows up in the level browser or hides the player's own file.
#include <string>

// Empty when `name` (a relative path with forward slashes) may be packed;
// otherwise the reason it may not.
std::string packageEntryProblem(const std::string& name);
