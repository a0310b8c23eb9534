// screen_mode.h - the set_mode built-in, which changes the screen's size and
// with it everything drawn for the old one: the frame buffers and the window,
// the areas to erase, region 0, the planes' windows, and a fade from black.
//
// The planes live above this layer; they hand in their stop when they
// initialise:
//
//     stop_planes = stop_all_planes;   // planes/planes.cpp
//     // a program's set_mode(640480) then stops every scroll and mode-7 plane
#pragma once

// Set by the plane modules: stops every scroll and mode-7 plane when set_mode
// changes the screen (none while no plane module is linked in).
extern void (*stop_planes)();
