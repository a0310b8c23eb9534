// sdl_library.h - which SDL 1.2 the run-time was loaded with: the classic
// library, or sdl12-compat (the 1.2 interface over SDL 2, which current
// systems ship).  The two differ in a few behaviours the run-time answers
// for (full screen without a window manager, game-pad layouts).
//
//     if (sdl12_over_sdl2()) ...
#pragma once

// True on sdl12-compat, which reports 1.2.50 and later; the classic library
// stopped at 1.2.15.
bool sdl12_over_sdl2();
