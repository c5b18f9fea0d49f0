#pragma once
// The shell's key bindings (SDL 1.2 key numbers from "config.ini") that the
// front end reads.
extern int KEY_ESCAPE;
extern int KEY_RETURN;
extern int KEY_BACKSPACE;
extern int KEY_DELETE;
extern int KEY_RSHIFT;
extern int KEY_LSHIFT;
extern int KEY_LEFT;
extern int KEY_RIGHT;
extern int KEY_UP;
extern int KEY_DOWN;
extern int KEY_SPACE;
extern int KEY_TAB;
