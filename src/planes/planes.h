// planes.h - what scroll and mode-7 planes share: start-up, the stop of every
// plane at a mode change, and the removal of processes no plane can show.
//
//     init_planes();            // inicializacion: records' defaults and hooks
//     purge_plane_processes();  // after a plane stops
#pragma once

#include <cstdint>

// Start-up: the scroll and mode-7 records get their defaults, every plane is
// inactive, and frame composition and set_mode get their hooks.
void init_planes();

// Stops every active plane; when any was active, removes the processes no
// plane can show (set_mode).
void stop_all_planes();

// Removes the live processes of scrolls (coord_type 1) and of mode-7 planes
// (coord_type 2) that no active plane of their kind shows.  A process that is
// running, or waiting for a function it called, is marked killed instead and
// goes at the next frame start, so no block is freed under running code.
void purge_plane_processes();

// A plane_mask admits plane n when it is 0 or has bit n set.
inline bool plane_mask_admits(int32_t mask, int n) {
    return mask == 0 || ((uint32_t(mask) >> n) & 1u) != 0;
}

// A process is live when its block's self_id names it and its state is alive,
// asleep or frozen (a freed block keeps its self_id).
bool live_process(int64_t id);
