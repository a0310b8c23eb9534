// mouse.h - the program's mouse structure and the joystick.
//
// The mouse is a structure of the game program at mem[glob::mouse] (the
// pointer `mouse` of vm/memory.h): tecla() writes the position of every motion
// event and the three button states into it, readmouse() polls and clamps the
// position to the screen, and the frame composition draws the pointer from the
// graphic the program puts into it:
//     mouse[mouse_word::x], mouse[mouse_word::left], ...
// A program may write x and y itself; the platform's pointer is not moved, so
// its position holds until the next motion event.
//
// The joystick (SDL joystick 0, `ryxjoy`, opened at start-up by
// init_joystick) is read on demand by the built-ins get_joy_button and get_joy_position; the
// program's joy structure is never filled.
#pragma once

#include <cstdint>

// Words of the mouse structure (14 words).
namespace mouse_word {
constexpr int x = 0, y = 1, z = 2, file = 3, graph = 4, angle = 5, size = 6, flags = 7, region = 8,
              left = 9, middle = 10, right = 11, count = 14;
} // namespace mouse_word

// The position as readmouse last clamped it (historical names, kept inside a
// namespace so that no reserved name stands at global scope).
namespace input {
extern int32_t _mouse_x, _mouse_y;
} // namespace input
// When set (by the video output of a scaled window), turns a motion event's
// window point into a screen pixel.
extern void (*mouse_from_window)(int &x, int &y);

typedef struct _SDL_Joystick SDL_Joystick;
extern SDL_Joystick *ryxjoy; // joystick 0 when it has a hat, else none
// The variable of sdl12-compat that picks the standard controller layout.
constexpr const char *controller_layout_variable = "SDL12COMPAT_USE_GAME_CONTROLLERS";

// Polls the pending events (tecla) and clamps the pointer to the screen of
// width x height pixels.
void readmouse(int width, int height);
// Start-up: opens joystick 0 and sets mem[glob::joystick_present].  A joystick
// without a hat is closed again but still counts as present.
void init_joystick();
// Called by the frame preparation when a joystick is present; the joystick is
// read by its built-ins instead, so there is nothing to copy.
void read_joy();
// The program moved the pointer: the platform's pointer stays where it is.
void set_mouse(int32_t x, int32_t y);
// The pointer set-up of older platforms, called at start-up; it does nothing
// here.
void check_mouse();
