// player_keys.h - the player's own keys: pause, mute and volume.
//
// Pause: Ctrl+Alt+H, or the Pause key.
//
// Between two frames, a pause stops the game where it stands: no frame runs,
// sound and song are paused, and the window shows the last frame with a
// "PAUSED" sign drawn on the output only (never into the game's buffers,
// snapshots or recordings).  The same keys resume; the game's clock and its
// timers stood still meanwhile, so its time does not jump.  Alt+X, Ctrl+Esc
// and the close button still end the run.
//
//     if (pause_asked()) run_paused();     // in the frame loop, after a frame
//     volume_keys();                       // the same place
//
// Ctrl+Alt+M mutes and unmutes; Ctrl+Alt+Plus and Ctrl+Alt+Minus (main keys
// or keypad) step the master volume by 10 (0..100).  Each shows the level
// briefly over the picture.
#pragma once

// True when the pause keys are held, or the Pause key was pressed.
bool pause_asked();
// Holds the run until the keys are pressed again or the run is to end.
void run_paused();
// Acts on a mute or volume key that went down since the last frame.
void volume_keys();
