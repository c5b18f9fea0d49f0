#pragma once
// The shell's key bindings (SDL 1.2 key numbers from "config.ini") that the
// front end reads.
#include "keybindings.h"
