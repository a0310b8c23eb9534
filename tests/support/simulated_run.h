// simulated_run.h - a whole game run in-process on a simulated clock, for the
// tests, benchmarks and fuzz targets that need every subsystem (the window
// and sound through SDL's dummy drivers) but not the wall clock.
//
//     simulated_run::use_clock();             // the game's clock reads now_ms
//     simulated_run::set_up();                // every subsystem, as a run starts
//     simulated_run::next_frame();            // a frame period passes...
//     mainloop();                             // ...and one whole frame runs
//
// set_up() follows an image already loaded into mem (ryx_load_assembled).
#pragma once

#include <cstdint>
#include <cstdlib>

#include "render/video.h"
#include "runtime/startup.h"
#include "vm/scheduler.h"

namespace simulated_run {

inline uint32_t now_ms = 0;
inline uint32_t ticks() { return now_ms; }
inline void sleep(uint32_t ms) { now_ms += ms; }

// The game's clock and its waits go by now_ms.
inline void use_clock() {
    clock_ticks = ticks;
    clock_delay = sleep;
}
// Every subsystem set up as a run starts, on SDL's dummy drivers unless
// others are chosen, without the start-up picture's wait.
inline void set_up() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    use_clock();
    inicializacion();
    splashtime = 0;
}
// One frame period (42 ms at 24 frames a second) on the clock.
inline void next_frame() { now_ms += 42; }

} // namespace simulated_run
