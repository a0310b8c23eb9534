// player_keys.h - the player's own keys, acted on between two frames: pause,
// mute and volume, speed, the frame counter and the save-state slots (the
// chords and their keys: input/chords.h).
//
//     after_frame(work_ms);   // in the frame loop, after each frame
//
// Pause (Ctrl+Alt+H, or the Pause key; with pause_when_unfocused also the
// window's loss of the keyboard focus) stops the game where it stands: no
// frame runs, sound and song are paused, and the window shows the last frame
// with a "PAUSED" sign drawn on the output only (never into the game's
// buffers, snapshots or recordings).  The same keys (or the focus coming
// back) resume; the game's clock and its timers stood still meanwhile, so
// its time does not jump.  Alt+X, Ctrl+Esc and the close button still end
// the run.
//
// Ctrl+Alt+M mutes and unmutes; Ctrl+Alt+Plus and Ctrl+Alt+Minus (main keys
// or keypad) step the master volume by 10 (0..100).  Each shows the level
// briefly over the picture.
//
// While Ctrl+Alt+F is held the game runs at fast_speed (0: as fast as the
// machine allows) with its sound silent; Ctrl+Alt+V turns half speed on and
// off.  Either way its clock steps one frame period a frame (game_speed,
// vm/scheduler.h).  Ctrl+Alt+C shows frames per second and the time a frame
// takes at the top left of the window.
#pragma once

extern bool pause_when_unfocused; // --pause-unfocused
extern double fast_speed;         // speed while the fast keys are held (0: unlimited)
extern int state_slot;            // the chosen save-state slot, 1..8

// Acts on the player's keys pressed since the last frame; work_ms is the
// time the frame took, its wait for its due time left out.
void after_frame(double work_ms);
