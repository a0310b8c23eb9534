// mainloop.h - one frame of the run: input, the processes, the composition.
//
// interprete() calls mainloop() once per frame while procesos != 0.  A frame
// is frame_start() (the frame's key cleared, input polled, killed processes
// removed, timers, measured rate and pacing, turn marks cleared, mouse and
// joystick), then run_processes() (vm/scheduler.h), then frame_end()
// (render/frame.h).  While the start-up picture shows, a frame only serves the
// input.
#pragma once

#include <cstdint>

// Runs one frame: splash wait, frame_start, every live process, frame_end.
void mainloop();
// First phase of a frame.
void frame_start();

// Frames begun since the start (the quit watch tells a stuck program by it).
extern uint32_t frames_begun;
