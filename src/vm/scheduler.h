// scheduler.h - frames: mainloop, frame_start, the game clock, pacing and the
// process-level built-ins.
#pragma once

#include <cstdint>

extern int32_t procesos; // blocks from id_start to id_end whose state is not 0
extern int32_t id_end;   // last block ever scheduled

// Runs one frame: frame_start, every live process by priority, frame_end.
void mainloop();
// Step 16 of inicializacion: clock, frame rate and skipping defaults.
void init_timing();
