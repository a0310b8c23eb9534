// scheduler.h - frames: mainloop, frame_start, the game clock, pacing and the
// process-level built-ins (signal, get_id, set_fps, let_me_alone, exit).
//
// The frame loop (runtime/mainloop.h) runs, once per frame while
// procesos != 0: input, then remove_killed(), frame_timing() (timers, measured
// rate, pacing) and clear_turns(), then run_processes() (every live process
// once, highest priority first, ties to the lower block), then the frame's
// composition.
//
// The clock: reloj counts hundredths of a second, advanced by get_reloj()
// from the tick source (SDL_GetTicks).  Frame n is due when reloj reaches
// freloj; ireloj is the period.  When the game runs late, up to max_saltos
// consecutive frames skip their screen output (saltar_volcado = 1).
//
// Harnesses without a window (benchmarks, fuzzing, unit tests) call
// vm_frame(), the process part of a frame alone, and may replace the tick
// source and the sleep with a simulated clock.
//
// The turns are taken in the kept order of vm/turn_order.h.
//
//     init_timing();                    // at start-up
//     while (procesos != 0) {           // the frame loop, much shortened
//         remove_killed(); frame_timing(); clear_turns();
//         run_processes();              // every process's turn
//     }
//     vm_frame();                       // a harness: the process part alone
#pragma once

#include <cstdint>

#include "vm/memory.h"
#include "vm/turn_order.h"

// ---------------------------------------------------------------- clock and pacing
extern int32_t reloj;         // game clock, hundredths of a second
extern int32_t ultimo_reloj;  // clock at the previous frame start
extern double ireloj;         // frame period in hundredths
extern double freloj;         // clock value at which the next frame is due
extern int dfps;              // requested frame rate
extern int game_fps;          // frame rate set at start-up
extern int max_saltos;        // at most this many consecutive frames skip their output (0..10)
extern int saltar_volcado;    // 1: this frame is not shown
extern int volcados_saltados; // consecutive frames skipped so far
extern float ffps;            // smoothed measured frame rate

// Tick source in milliseconds and the sleep used while waiting for a frame;
// SDL_GetTicks and SDL_Delay unless a test substitutes a simulated clock.
extern uint32_t (*clock_ticks)();
extern void (*clock_delay)(uint32_t ms);

// Advances reloj by the hundredths elapsed since the last call; returns it.
int32_t get_reloj();
// Forgets the time passed since the last reading (a pause): the clock goes on
// from the value it had.
void clock_rebase();
// A save state keeps how far past its last whole hundredth the clock was;
// a restore resumes at that phase, so the hundredths that follow fall after
// the same frames (what lies between the save and the restore never counts).
uint32_t clock_since_hundredth();
void clock_resume(uint32_t since);

// The player's speed: 1 as the game asks; 0 as fast as the machine allows;
// any other value that many times the game's frame rate.  Away from 1 the
// game's clock and timers advance by one frame period a frame, so the game
// sees the frames and times it sees at its own speed; back at 1 the clock
// takes up from where it stands.
extern double game_speed;

// Start-up: clock, frame rate and skipping defaults.
void init_timing();

// Removes the killed processes (state 1).
void remove_killed();
// Timers, measured frame rate and pacing (waits for the frame's due time).
void frame_timing();
// Clears the turn marks of every block.
void clear_turns();
// Runs every process that has a turn this frame (the scheduling loop).
void run_processes();
// The dispatch loop run_processes runs each turn with: nucleo_exec, or a test's reference loop.
extern void (*sched_exec)();

// The process part of a frame without input, pacing or drawing:
// remove_killed, clear_turns, run_processes.
void vm_frame();
