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
// The turn order is kept in a structure rather than rescanned: at the start of
// run_processes the eligible blocks (alive, no turn yet, priority above the
// lowest value) are sorted by priority, then block; each pick takes the first
// entry still eligible at the priority it was recorded with.  Blocks whose
// turn words may have changed since are recorded through sched_store() (a
// store into the process blocks outside the block whose turn it is),
// sched_touch() (a block created, woken or changed) and sched_touch_all() (a
// built-in, which may write anything) and re-read before the next pick, so
// that the choice is the one a scan of every block would make.
#pragma once

#include <cstdint>

#include "vm/memory.h"

extern int32_t procesos; // blocks from id_start to id_end whose state is not 0
extern int32_t id_end;   // last block ever scheduled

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

// Step 16 of inicializacion: clock, frame rate and skipping defaults.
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

// The block whose turn it is: its own words are re-read after its turn, so
// its stores need no record.
extern int32_t sched_own;
// Every block is to be re-read before the next pick (single records are
// then not needed).
extern bool sched_reread_all;
// Records block p (or the block holding word p).
void sched_record(int64_t p);
// Block p (or the block holding word p) is re-read before the next pick.
inline void sched_touch(int64_t p) {
    if (!sched_reread_all) sched_record(p);
}
// Every block is re-read before the next pick.
inline void sched_touch_all() { sched_reread_all = true; }
// A store into word a: recorded when it lands in another process's block.
inline void sched_store(int64_t a) {
    if (!sched_reread_all && uint64_t(a - id_init) < uint64_t(int64_t(imem_max) - id_init) &&
        uint64_t(a - sched_own) >= uint64_t(iloc_len))
        sched_touch(a);
}
// A store into words a .. a+n-1, or into the string at d (its room).
void sched_store_range(int64_t a, int64_t n);
void sched_store_any_string(int32_t d);
inline void sched_store_string(int32_t d) {
    if (sched_reread_all || d >= imem_max) return;
    if (d >= 1) { // a string with a header wholly below the blocks
        const uint32_t h = uint32_t(mem[d - 1]);
        if ((h >> 20) == string_magic && int64_t(d) + ((h & 0xFFFFF) + 5) / 4 <= id_init) return;
    }
    sched_store_any_string(d);
}
// The process part of a frame without input, pacing or drawing:
// remove_killed, clear_turns, run_processes.
void vm_frame();
