// planes.h - the front of the scroll and mode-7 planes: start-up of both and
// the stop of every plane at a mode change.  What the two kinds share about
// their processes is in planes/plane_processes.h.
//
//     init_planes();            // inicializacion: records' defaults and hooks
//     stop_all_planes();        // set_mode, through its hook
#pragma once

#include <cstdint>

// Start-up: the scroll and mode-7 records get their defaults, every plane is
// inactive, and frame composition and set_mode get their hooks.
void init_planes();

// Stops every active plane; when any was active, removes the processes no
// plane can show (set_mode).
void stop_all_planes();
