// mouse.cpp - the mouse structure's upkeep and the joystick built-ins.
#include "input/mouse.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "input/keyboard.h"
#include "input/mapping.h"
#include "platform/sdl_library.h"
#include "vm/builtins.h"
#include "vm/memory.h"
#include "vm/processes.h"

int32_t input::_mouse_x = 0, input::_mouse_y = 0;
SDL_Joystick *ryxjoy = nullptr;
static SDL_Joystick *pad = nullptr; // joystick 0 as the player's mapping reads it
void (*mouse_from_window)(int &x, int &y) = nullptr;

// v clamped to 0 .. limit-1.
static int32_t clamp_to(int32_t v, int limit) {
    if (v < 0) return 0;
    if (v >= limit) return limit - 1;
    return v;
}

void readmouse(int width, int height) {
    tecla();
    input::_mouse_x = mouse[mouse_word::x] = clamp_to(mouse[mouse_word::x], width);
    input::_mouse_y = mouse[mouse_word::y] = clamp_to(mouse[mouse_word::y], height);
}

// Opens joystick 0 in the layout that `layout` ("1": the standard controller
// layout, "0": the raw joystick) gives on SDL 2 (null: as the library is);
// the joystick, or null.
static SDL_Joystick *open_first_joystick(const char *layout) {
    if (layout) {
        setenv(controller_layout_variable, layout, 1);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    // SDL_Init gives up at the first subsystem that fails (no audio device,
    // say), leaving the joystick's uninitialised: start it on its own.
    if (!SDL_WasInit(SDL_INIT_JOYSTICK)) SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    return SDL_NumJoysticks() >= 1 ? SDL_JoystickOpen(0) : nullptr;
}

void init_joystick() {
    mem[glob::joystick_present] = 0;
    ryxjoy = nullptr;
    // On SDL 2 every known pad has one standard layout, but only a joystick
    // with a hat is read: the layout is kept when the pad still has one
    // there, else the raw joystick is opened.  A layout the player chose
    // stays.
    const bool choose = sdl12_over_sdl2() && !getenv(controller_layout_variable);
    SDL_Joystick *j = open_first_joystick(choose ? "1" : nullptr);
    if (choose && j && SDL_JoystickNumHats(j) == 0) {
        SDL_JoystickClose(j);
        j = open_first_joystick("0");
    }
    if (SDL_NumJoysticks() >= 1) mem[glob::joystick_present] = 1;
    // A pad the player mapped is read whatever it has.
    pad = pad_mapped ? j : nullptr;
    if (j && SDL_JoystickNumHats(j) == 0 && !pad) {
        SDL_JoystickClose(j);
        j = nullptr;
    }
    ryxjoy = j;
}

// The frame's poll brings the joystick's state up to date: SDL 2 under the
// 1.2 interface does not update it while pumping events.
void read_joy() {
    if (!ryxjoy && !pad) return;
    SDL_JoystickUpdate();
    if (!pad) return;
    // Mapped buttons and axes press and release their game keys.
    static bool held[pad_buttons + 2 * pad_axes];
    const int buttons = std::min(SDL_JoystickNumButtons(pad), pad_buttons);
    const int axes = std::min(SDL_JoystickNumAxes(pad), pad_axes);
    for (int b = 0; b < buttons; b++) {
        const bool now = SDL_JoystickGetButton(pad, b);
        if (pad_button_key[b] && now != held[b]) game_key(pad_button_key[b], now);
        held[b] = now;
    }
    for (int a = 0; a < axes; a++) {
        const int v = SDL_JoystickGetAxis(pad, a);
        for (int side = 0; side < 2; side++) {
            const bool now = side ? v > axis_pushed : v < -axis_pushed;
            bool &was = held[pad_buttons + 2 * a + side];
            if (pad_axis_key[a][side] && now != was) game_key(pad_axis_key[a][side], now);
            was = now;
        }
    }
}

// The joystick the game's built-ins read, and which of its parts.
static SDL_Joystick *game_joystick() { return ryxjoy ? ryxjoy : pad; }
void set_mouse(int32_t, int32_t) {}
void check_mouse() {}

// get_joy_button(button): 1 while that button of the joystick is held.
void bi_get_joy_button() {
    int32_t button = pila[sp];
    int32_t held = 0;
    // SDL reads its button array without a lower bound check.
    SDL_Joystick *j = game_joystick();
    if (j && button >= 0 && button < pad_buttons && joy_button_from[button] >= 0)
        button = joy_button_from[button];
    if (j && mem[glob::joystick_present] && button >= 0 && button < SDL_JoystickNumButtons(j))
        held = SDL_JoystickGetButton(j, button) ? 1 : 0;
    pila[sp] = held;
}

// get_joy_position(axis): axis 0..3 of the joystick, -327 .. 327.
void bi_get_joy_position() {
    uint32_t axis = uint32_t(pila[sp]);
    pila[sp] = 0;
    if (axis > 3) {
        e(err_joy_axis);
        return;
    }
    SDL_Joystick *j = game_joystick();
    const int from = joy_axis_from[axis] >= 0 ? joy_axis_from[axis] : int(axis);
    if (j && from < SDL_JoystickNumAxes(j)) pila[sp] = SDL_JoystickGetAxis(j, from) / 100;
}
