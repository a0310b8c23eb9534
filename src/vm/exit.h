// exit.h - the common way out of the run: fatal errors and the final exit.
//
// Every way out of the run goes through ryx_exit(), which undoes what the
// subsystems changed (each registers its restore step with at_ryx_exit() when
// it first changes something: the video module leaves full screen, the
// keyboard module resets the keyboard), returns to the working directory of
// the start and ends the process.  The status is 26 except for the program's
// own `exit` built-in.
//
//     at_ryx_exit(rvmode);          // once, when the window first opens
//     if (!buffer) exer(err_out_of_memory); // "Error: Out of memory!", status 26
//     fatal("Cannot open %s", name); // "Error: Cannot open ...", status 26
#pragma once

#include "vm/error_table.h"

extern char ryxpath[4097]; // working directory at start, restored before every exit

constexpr int exit_status = 26;

// --error-status: a run ended by an error (a run-time error, a start-up
// error) exits with 1 instead of 26; a normal end, a quit and the game's own
// exit keep theirs.
extern bool errors_exit_one;
// The status of a run ended by an error.
inline int error_status() { return errors_exit_one ? 1 : exit_status; }

// Adds a restore step to run at every exit; the latest added runs first, a
// step already registered is not added again.  At most 8 steps.
void at_ryx_exit(void (*restore)());

// Set by the game-file module: closes the game's open files, so that what
// they were written is kept.  Run when the process really ends (after
// exit_hook, which tests use to go on after an error report).
extern void (*close_game_files)();

// Ends the run: runs the restore steps, returns to ryxpath, then exits.
// When exit_hook is set (tests, fuzzing) it is called instead of exit(); it
// must not return (it longjmps back to its caller).
[[noreturn]] void ryx_exit(int status);
extern void (*exit_hook)(int status);
// The same from a thread other than the interpreter's, when that one cannot
// get there (it waits on a lock, or in a system call): the restore steps,
// the working directory, then the end of the process at once, without the
// handlers registered with atexit (SDL's shutdown waits for the audio lock).
[[noreturn]] void ryx_exit_now(int status);
// Prints "Error: " and the text of start-up error n (RYX_STARTUP_ERRORS in
// vm/error_table.h: err_out_of_memory "Out of memory!", ...; "Internal error!"
// for a number it does not list; nothing for 0) and ends the run.
[[noreturn]] void exer(ErrorNumber n);
// Prints "Error: " followed by the formatted text and ends the run with
// error_status().
[[noreturn]] void fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));
