// quit_watch.h - closing a program that loops without reaching a frame.
//
// The frame loop reads the quit request (the window's close button, Ctrl+C in
// the terminal, both an SDL quit event) at every frame.  A program stuck in a
// loop never gets there, so watch_for_quit() also installs an event filter
// that notes every quit request as SDL receives it (before its queue, which a
// flood of mouse motion may have filled) and the interpreter's poll
// (exec_poll), which every quit_poll_jumps jumps lets SDL read pending window
// events (at most every quit_pump_ms; no event is taken out of the queue) and
// ends the run when a quit request has waited quit_grace_ms without a frame
// taking it.
//
// The quit chords (Alt+X, Ctrl+Esc) are read at every frame as well; the
// filter follows their keys too, and the poll ends the run when one has been
// held for quit_chord_ms without a frame beginning.
//
// SIGINT and SIGTERM are quit requests too (SDL turns them into quit events);
// when the interpreter's thread cannot take one at all (it waits on a lock
// held by the audio thread, or in a system call), a watchdog thread ends the
// run quit_signal_ms after the signal, through ryx_exit_now.
#pragma once

#include <cstdint>

constexpr int64_t quit_poll_jumps = 1 << 16;
constexpr uint32_t quit_pump_ms = 50;
constexpr uint32_t quit_grace_ms = 300;
constexpr uint32_t quit_signal_ms = 700;
constexpr uint32_t quit_chord_ms = 1000;

// Installs the filter and the poll (after SDL_Init).
void watch_for_quit();
