// keyboard.h - key flags by PC key code, the quit request and the event poll.
//
// Games see the keyboard as a PC text-mode program did: kbdFLAGS holds one
// flag per key code of the PC scan-code set 1 (1 while held), and three
// global words of mem hold the last key of the frame and the modifiers:
//     mem[glob::key_code]       code of the last key pressed this frame, or 0
//     mem[glob::key_char]       its character, or 0
//     mem[glob::modifier_keys]  1 right Shift, 2 left Shift, 4 Ctrl, 8 Alt,
//                               32 Num Lock, 64 Caps Lock, 128 Insert
// tecla() drains the SDL event queue once per frame (and from the splash and
// the screen output's wait loops): keys (each press and release seen by the
// player's chords, input/chords.h, too), mouse motion and buttons, the
// window's focus and its close request.  Alt+X and closing the window set alt_x, which ends
// the run at the scheduler's next check (so does holding Esc with Ctrl).
#pragma once

#include <cstdint>

extern uint8_t kbdFLAGS[128]; // 1 while the key with that code is held; [0] keys without code
extern uint8_t sdl2key[2048]; // key code by SDL key symbol, 0 for keys without code
extern int alt_x;             // quit request: Alt+X or the window's close button
extern bool window_unfocused; // the window lost the keyboard focus (and has not had it back)

// Bits of mem[glob::modifier_keys].
constexpr int32_t mod_right_shift = 1, mod_left_shift = 2, mod_ctrl = 4, mod_alt = 8,
                  mod_num_lock = 32, mod_caps_lock = 64, mod_insert = 128;

void kbdInit();    // start-up: runs sdlkeyinit, kbdReset made a restore step of every exit
void sdlkeyinit(); // character translation on, key repeat 500/30 ms, fills sdl2key
void kbdReset();   // at every way out of the run; nothing to undo
// A game key pressed (down) or released by something other than the
// keyboard (a pad button mapped to it): flags, last key and character.
void game_key(int sym, bool down);
void tecla(); // polls and handles every pending input event
// Keeps of the key flags and the modifier word only what the player holds
// now (after a save state brought back those of another moment).
void keys_as_held_now();
