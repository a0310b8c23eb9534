// exit.cpp - restore steps, exer, fatal and the common exit.
#include "vm/exit.h"
#include "vm/debugger.h"
#include "vm/line_map.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

char ryxpath[4097];
void (*exit_hook)(int status) = nullptr;
void (*close_game_files)() = nullptr;

static void (*restore_steps[8])();
static int restore_count = 0;

// Registering the same function again leaves the list as it is, so a step runs once however often
// its owner registers it.
void at_ryx_exit(void (*restore)()) {
    for (int i = 0; i < restore_count; i++)
        if (restore_steps[i] == restore) return;
    if (restore_count < 8) restore_steps[restore_count++] = restore;
}

// The restore steps, standard output and the working directory of the start
// (which stays the current one when it is gone).
static void restore_all() {
    // The step registered last runs first, so what was set up earlier is still in place while
    // later things are undone.
    for (int i = restore_count - 1; i >= 0; i--) restore_steps[i]();
    fflush(stdout);
    if (ryxpath[0]) (void)!chdir(ryxpath);
}

void ryx_exit(int status) {
    restore_all();
    if (exit_hook) exit_hook(status);
    if (close_game_files) close_game_files();
    exit(status);
}

// Unlike ryx_exit, this skips exit_hook and the atexit handlers. _exit does not flush stdio
// either, hence the two flushes by hand.
void ryx_exit_now(int status) {
    restore_all();
    if (close_game_files) close_game_files();
    fflush(stdout);
    fflush(stderr);
    _exit(status);
}

bool errors_exit_one = false;

void exer(ErrorNumber n) {
    // A number of 100 or more, or one without a text, prints "Internal error!"; 0 prints nothing
    // but still ends the run.
    const char *message = n >= 1 && n < 100 ? builtin_error_text(n) : nullptr;
    if (n != 0) printf("Error: %s\n", message ? message : "Internal error!");
    fflush(stdout);
    report_code_address();
    debug_stop_at_error();
    ryx_exit(error_status());
}

void fatal(const char *format, ...) {
    va_list args;
    va_start(args, format);
    printf("Error: ");
    vprintf(format, args);
    printf("\n");
    va_end(args);
    fflush(stdout);
    report_code_address();
    debug_stop_at_error();
    ryx_exit(error_status());
}
