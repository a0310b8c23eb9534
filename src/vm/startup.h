// startup.h - the run-time's entry, initialisation, shutdown and fatal exits.
//
// ryx_main() is the whole program: it finds the image (appended to the
// executable behind its trailer, or named by the first argument), loads it,
// loads the message texts, copies the arguments and calls interprete(), which
// initialises every subsystem in a fixed order (inicializacion), runs frames
// while processes live, and fades out.  Every way out of the run goes through
// ryx_exit(), which restores the screen, the keyboard and the working
// directory; the status is 26 except for the program's own `exit` built-in.
#pragma once

#include <cstdint>

#include "vm/error_table.h"

extern char ryxpath[4097]; // working directory at start, restored before every exit
extern long datastartpos;  // file offset of data appended after the image (0: none)
extern char exebin[255];   // path of the executable, set when it carries appended data
extern int vga_an, vga_al; // screen width and height
typedef struct _SDL_Joystick SDL_Joystick;
extern SDL_Joystick *ryxjoy; // joystick 0 when it has a hat, else none

constexpr int exit_status = 26;

// Ends the run: restores video, keyboard and working directory, then exits.
// When exit_hook is set (tests, fuzzing) it is called instead of exit(); it
// must not return (it longjmps back to its caller).
[[noreturn]] void ryx_exit(int status);
extern void (*exit_hook)(int status);
// Prints "Error: " and the text of start-up error n (RYX_STARTUP_ERRORS in
// vm/error_table.h: err_out_of_memory "Out of memory!", ...; "Internal error!"
// for a number it does not list; nothing for 0) and ends the run.
[[noreturn]] void exer(ErrorNumber n);
// Prints "Error: " followed by the formatted text and ends the run with 26.
[[noreturn]] void fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));

int ryx_main(int argc, char **argv);
void interprete();
void inicializacion();
