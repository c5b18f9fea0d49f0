#pragma once
// The level editor's view of the keyboard and mouse buttons. It reads the
// engine input (Qor::Input, advanced by the device's frame), so the whole
// program has one source of presses: each editor frame keeps the engine's key
// and button state of this frame and the one before, answers level and edge
// queries on them without consuming anything (unlike Qor::Input::keyPressed),
// lists the frame's key presses in the order they came with the modifiers held
// as each went down, times button presses for double clicks and maps the
// pointer between window pixels and the virtual screen (y up).
//
// Keys are SDL 1.2 key numbers, buttons SDL button numbers 1 to 8 (the engine
// has slots for 1 to 3). A key or button outside the poller's tables (a
// binding from a hand-edited config.ini, say) reads as up and is never written.
#include <cstdint>
#include <vector>

bool key_down(int k);
bool key_up(int k);
bool key_pressed(int k);   // down now, up at the poll before
bool key_released(int k);  // up now, down at the poll before
bool button_down(int b);
bool button_up(int b);
bool button_pressed(int b);
bool button_released(int b);
// A new press of b within 499 ms of the poll that timed the previous press.
bool double_click(int b);

// The key reads as up for the rest of this frame.
void key_unpress(int k);
// The press of b no longer counts as new this frame and is never timed.
void button_unpress(int b);

// Takes the engine input's state; once at the start of every editor frame,
// after the engine's frame. The first call initialises the poller, and every
// key held then reads as pressed. A key or button that went down since the
// engine's last frame (latched from the event queue) reads as down and
// pressed, even when it is already up again.
void poll_sdl();

// A key that went down in this frame, and whether Shift and Ctrl (the
// KEY_LCTRL binding) were held as it went down: a Ctrl that came up again
// before the frame still made the press a Ctrl press.
struct KeyPress {
    int key;
    bool shifted;
    bool ctrl;
};
// This frame's key presses in the order they came; each key at most once.
// Unchanged by the queries.
const std::vector<KeyPress>& key_presses();
void init_sdlwrap();
void shutdown_sdlwrap();

// Pointer in virtual-screen units, origin bottom left; read at the call.
void get_mouse_pos(int* x, int* y);
void set_mouse_pos(int x, int y);
// 2 for a wheel step down this frame, else 1 for a step up, else -100.
int get_wheel_state();
// Pointer in window pixels, origin top left, as SDL reports it.
void get_mouse_pixels(int* x, int* y);
// The SDL timer in milliseconds, through the backend below.
uint32_t sdlwrap_ticks();

// Where the poller reads the pointer, the clock and GL; tests replace it.
struct SdlwrapBackend {
    uint8_t (*mouseState)(int* x, int* y);  // like SDL_GetMouseState (pixels, origin top left)
    uint32_t (*ticks)();                    // like SDL_GetTicks
    void (*viewportSize)(int* w, int* h);   // the GL viewport's width and height
    void (*warpMouse)(uint16_t x, uint16_t y);
};
// Null restores SDL and GL.
void sdlwrap_set_backend(const SdlwrapBackend* backend);
// Forgets everything, so that the next poll initialises again (tests).
void sdlwrap_reset();
