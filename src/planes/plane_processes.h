// plane_processes.h - what the scroll and mode-7 planes share about their
// processes: which processes are live, which planes a plane mask admits, and
// the removal of the processes no active plane shows once a plane stops.
//
//     if (!live_process(viewer)) return;                  // a camera's target
//     if (plane_mask_admits(mem[p + loc::plane_mask], n)) // p is drawn in plane n
//     purge_plane_processes();                            // after a plane stops
//
// Each kind of plane tells, through its hook set at start-up, whether one of
// its active planes shows a process of a given mask; a kind whose hook is
// unset shows none.
#pragma once

#include <cstdint>

// Set by init_scroll and init_mode7: true when an active plane of that kind
// admits a process with this plane_mask.
extern bool (*scroll_shows)(int32_t mask);
extern bool (*mode7_shows)(int32_t mask);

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
