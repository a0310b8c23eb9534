// x11_window.h - what the window needs of the X server itself.
//
// SDL 2 under the 1.2 interface (sdl12-compat) goes full screen by asking
// the window manager; with none running, the window only grows to the
// desktop's size where it stood.  SDL 1.2 itself covers the screen with a
// window of its own.  After a change to full screen:
//
//     cover_screen_without_window_manager();   // nothing to do on SDL 1.2
//     ...
//     restore_window_place();                  // back in a window: where it was
#pragma once

// On SDL 2 under the 1.2 interface, on X11 with no window manager running,
// moves the (full-screen sized) window to the screen's top left and raises
// it; true when it did.
bool cover_screen_without_window_manager();
// Back in a window: moves it back where it stood before it covered the screen.
void restore_window_place();
