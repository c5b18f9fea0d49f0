#include "sdlwrap.h"

#include <GL/gl.h>
#include <SDL/SDL.h>

#include <bitset>
#include <cstring>
#include <vector>

#include "device.h"
#include "input.h"
#include "keybindings.h"

namespace {

uint8_t sdlMouseState(int* x, int* y) { return SDL_GetMouseState(x, y); }
uint32_t sdlTicks() { return SDL_GetTicks(); }
void glViewportSize(int* w, int* h) {
    GLint v[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, v);
    *w = v[2];
    *h = v[3];
}
void sdlWarp(uint16_t x, uint16_t y) { SDL_WarpMouse(x, y); }

const SdlwrapBackend sdlBackend = {sdlMouseState, sdlTicks, glViewportSize, sdlWarp};
const SdlwrapBackend* backend = &sdlBackend;

constexpr int NUM_KEYS = Qor::Input::NUM_KEYS;
std::vector<uint8_t> keys;
std::vector<uint8_t> old_keys;
std::bitset<NUM_KEYS> unpressed;  // by key_unpress since the last poll
int buttons = 0;
int old_buttons = 0;
uint32_t last_press_time[10] = {};
bool inited = false;
std::vector<KeyPress> presses;

bool keyInRange(int k) { return k >= 0 && k < (int)keys.size(); }
// Buttons 1..8: the low 8 bits of the mask.
bool buttonInRange(int b) { return b >= 1 && b <= 8; }
int bit(int b) { return 1 << (b - 1); }

Qor::Input* engineInput() {
    Qor::Device* d = Qor::globalDevice();
    return d ? d->input : nullptr;
}

// The mask of buttons 1 to 3 in one of the engine's states.
int buttonMask(const unsigned char* state) {
    int mask = 0;
    for (int b = 1; b <= 3; ++b)
        if (state[Qor::Input::MOUSE_LEFT + b - 1]) mask |= bit(b);
    return mask;
}

// This frame's key presses: the engine's, in the order they came, then those
// only this poller counts (every key held at its first poll, a key unpressed
// last frame and still held), lowest first, with the modifiers held now.
void takePresses(const Qor::Input* in) {
    presses.clear();
    std::bitset<NUM_KEYS> listed;
    if (in) {
        for (const Qor::Input::Press& p : in->framePresses()) {
            if (!key_pressed(p.slot)) continue;  // a mouse button, or an edge another reader took
            presses.push_back(
                KeyPress{p.slot, p.holds(KEY_LSHIFT) || p.holds(KEY_RSHIFT), p.holds(KEY_LCTRL)});
            listed.set((size_t)p.slot);
        }
    }
    const bool shifted = key_down(KEY_LSHIFT) || key_down(KEY_RSHIFT);
    for (int k = 0; k < (int)keys.size(); ++k)
        if (key_pressed(k) && !listed[(size_t)k])
            presses.push_back(KeyPress{k, shifted, key_down(KEY_LCTRL)});
}

// The device's virtual screen; the default size before any device exists.
void virtualSize(float* vw, float* vh) {
    Qor::Device* d = Qor::globalDevice();
    *vw = d ? d->fakeWidth : 1023.0f;
    *vh = d ? d->fakeHeight : 767.0f;
}

}  // namespace

void sdlwrap_set_backend(const SdlwrapBackend* b) { backend = b ? b : &sdlBackend; }

void sdlwrap_reset() {
    keys.clear();
    old_keys.clear();
    unpressed.reset();
    buttons = old_buttons = 0;
    memset(last_press_time, 0, sizeof last_press_time);
    inited = false;
    presses.clear();
}

void init_sdlwrap() {
    const Qor::Input* in = engineInput();
    buttons = old_buttons = in ? buttonMask(in->currentState) : 0;  // a button held now is no press
    keys.assign(NUM_KEYS, 0);
    old_keys.assign(NUM_KEYS, 0);
    unpressed.reset();
    memset(last_press_time, 0, sizeof last_press_time);
}

void shutdown_sdlwrap() {
    keys.clear();
    keys.shrink_to_fit();
    old_keys.clear();
    old_keys.shrink_to_fit();
}

void poll_sdl() {
    const bool first = !inited;
    if (first) {
        init_sdlwrap();
        inited = true;
    }
    // Timed before the snapshots advance: a press is timed at the poll after
    // the one that first showed it.
    for (int b = 1; b <= 9; ++b)
        if ((buttons & (1 << (b - 1))) && !(old_buttons & (1 << (b - 1))))
            last_press_time[b] = backend->ticks();
    const Qor::Input* in = engineInput();
    keys.resize(NUM_KEYS, 0);  // allocated again after a shutdown
    old_keys.resize(NUM_KEYS, 0);
    // The engine's edges, so that a key held since another screen is no
    // press here, and a key tapped between two frames is.
    for (int k = 0; k < NUM_KEYS; ++k) {
        keys[k] = in && in->currentState[k] ? 1 : 0;
        old_keys[k] = !first && !unpressed[(size_t)k] && in && in->previousState[k] ? 1 : 0;
    }
    unpressed.reset();
    old_buttons = first ? buttons : (in ? buttonMask(in->previousState) : 0);
    buttons = in ? buttonMask(in->currentState) : 0;
    takePresses(in);
}

const std::vector<KeyPress>& key_presses() { return presses; }

bool key_down(int k) { return keyInRange(k) && keys[k] != 0; }
bool key_up(int k) { return !key_down(k); }
bool key_pressed(int k) { return keyInRange(k) && keys[k] && !old_keys[k]; }
bool key_released(int k) { return keyInRange(k) && !keys[k] && old_keys[k]; }

bool button_down(int b) { return buttonInRange(b) && (buttons & bit(b)); }
bool button_up(int b) { return !button_down(b); }
bool button_pressed(int b) { return buttonInRange(b) && (buttons & bit(b)) && !(old_buttons & bit(b)); }
bool button_released(int b) { return buttonInRange(b) && !(buttons & bit(b)) && (old_buttons & bit(b)); }

bool double_click(int b) {
    if (!button_pressed(b)) return false;
    uint32_t elapsed = backend->ticks() - last_press_time[b];
    return elapsed <= 499;
}

void key_unpress(int k) {
    if (!keyInRange(k)) return;
    keys[k] = 0;
    unpressed.set((size_t)k);
}

void button_unpress(int b) {
    if (buttonInRange(b)) old_buttons |= bit(b);
}

void get_mouse_pos(int* x, int* y) {
    int mx = 0, my = 0, w = 0, h = 0;
    backend->mouseState(&mx, &my);
    backend->viewportSize(&w, &h);
    float vw, vh;
    virtualSize(&vw, &vh);
    if (w <= 0 || h <= 0) {  // no viewport yet: nothing sensible to map
        *x = *y = 0;
        return;
    }
    *x = (int)((float)mx * vw / (float)w);
    *y = (int)((float)(h - my) * vh / (float)h);
}

void set_mouse_pos(int x, int y) {
    int w = 0, h = 0;
    backend->viewportSize(&w, &h);
    float vw, vh;
    virtualSize(&vw, &vh);
    int px = (int)((float)x * (float)w / vw);
    int py = (int)((float)y * (float)h / vh);
    backend->warpMouse((uint16_t)px, (uint16_t)(h - py));
}

int get_wheel_state() {
    Qor::Device* d = Qor::globalDevice();
    Qor::Input* in = d ? d->input : nullptr;
    if (!in) return -100;
    if (in->keyDown(Qor::Input::WHEEL_DOWN)) return 2;
    if (in->keyDown(Qor::Input::WHEEL_UP)) return 1;
    return -100;
}

uint32_t sdlwrap_ticks() { return backend->ticks(); }

void get_mouse_pixels(int* x, int* y) { backend->mouseState(x, y); }
