#pragma once
// The hints of the tutorial levels, built into the program and keyed by the
// level's file name in "lev/Tutorials".
#include <string>

#include "textwithimages.h"

// The hint of a level file path, key pictures included; an empty run for every
// path without one (other folders, other names, other letter case).
TextWithImages getText(const std::string& path);
