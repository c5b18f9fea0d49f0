#include "sdlwrap.h"

#include <GL/gl.h>
#include <SDL/SDL.h>

#include <cstring>
#include <vector>

#include "device.h"
#include "input.h"
#include "keybindings.h"

namespace {

const uint8_t* sdlKeyState(int* count) { return SDL_GetKeyState(count); }
uint8_t sdlMouseState(int* x, int* y) { return SDL_GetMouseState(x, y); }
uint32_t sdlTicks() { return SDL_GetTicks(); }
void glViewportSize(int* w, int* h) {
    GLint v[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, v);
    *w = v[2];
    *h = v[3];
}
void sdlWarp(uint16_t x, uint16_t y) { SDL_WarpMouse(x, y); }

const SdlwrapBackend sdlBackend = {sdlKeyState, sdlMouseState, sdlTicks, glViewportSize, sdlWarp};
const SdlwrapBackend* backend = &sdlBackend;

std::vector<uint8_t> keys;
std::vector<uint8_t> old_keys;
int num_keys = 0;
int buttons = 0;
int old_buttons = 0;
uint32_t last_press_time[10] = {};
bool inited = false;
std::vector<TypedKey> typed;

bool keyInRange(int k) { return k >= 0 && k < (int)keys.size(); }
// Buttons 1..8: the low 8 bits of the mask.
bool buttonInRange(int b) { return b >= 1 && b <= 8; }
int bit(int b) { return 1 << (b - 1); }

Qor::Input* engineInput() {
    Qor::Device* d = Qor::globalDevice();
    return d ? d->input : nullptr;
}

bool shiftIn(const Qor::Input::Press& p) { return p.holds(KEY_LSHIFT) || p.holds(KEY_RSHIFT); }

// The presses the engine input latched since its last frame: a tap shorter
// than a frame is up again at the poll, so the snapshot alone never sees it.
void takeLatchedPresses() {
    typed.clear();
    Qor::Input* in = engineInput();
    if (in) {
        for (const Qor::Input::Press& p : in->framePresses()) {
            if (p.slot >= Qor::Input::MOUSE_LEFT && p.slot <= Qor::Input::MOUSE_RIGHT) {
                const int b = p.slot - Qor::Input::MOUSE_LEFT + 1;
                buttons |= bit(b);
                old_buttons &= ~bit(b);
            } else if (keyInRange(p.slot)) {
                keys[p.slot] = 1;
                old_keys[p.slot] = 0;
                if (p.slot < 256) typed.push_back(TypedKey{p.slot, shiftIn(p)});
            }
        }
    }
    // Presses only the snapshots show, lowest first.
    const bool shifted = key_down(KEY_LSHIFT) || key_down(KEY_RSHIFT);
    for (int k = 0; k < 256 && k < num_keys; ++k) {
        if (!key_pressed(k)) continue;
        bool listed = false;
        for (const TypedKey& t : typed) listed = listed || t.key == k;
        if (!listed) typed.push_back(TypedKey{k, shifted});
    }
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
    num_keys = 0;
    buttons = old_buttons = 0;
    memset(last_press_time, 0, sizeof last_press_time);
    inited = false;
    typed.clear();
}

void init_sdlwrap() {
    int n = 0;
    backend->keyState(&n);
    num_keys = n > 0 ? n : 0;
    int x, y;
    buttons = old_buttons = backend->mouseState(&x, &y) & 0xff;  // a button held now is no press
    keys.assign(num_keys, 0);
    old_keys.assign(num_keys, 0);
    memset(last_press_time, 0, sizeof last_press_time);
}

void shutdown_sdlwrap() {
    keys.clear();
    keys.shrink_to_fit();
    old_keys.clear();
    old_keys.shrink_to_fit();
}

void poll_sdl() {
    if (!inited) {
        init_sdlwrap();
        inited = true;
    }
    // Timed before the snapshots advance: a press is timed at the poll after
    // the one that first showed it.
    for (int b = 1; b <= 9; ++b)
        if ((buttons & (1 << (b - 1))) && !(old_buttons & (1 << (b - 1))))
            last_press_time[b] = backend->ticks();
    old_keys = keys;
    int n = 0;
    const uint8_t* state = backend->keyState(&n);
    if (n < 0) n = 0;
    if (n != num_keys) {
        num_keys = n;
        keys.resize(n, 0);
        old_keys.resize(n, 0);
    }
    if (state && n > 0) memcpy(keys.data(), state, n);
    old_buttons = buttons;
    int x, y;
    buttons = backend->mouseState(&x, &y) & 0xff;
    takeLatchedPresses();
}

const std::vector<TypedKey>& typed_keys() { return typed; }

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
    if (keyInRange(k)) keys[k] = 0;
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
