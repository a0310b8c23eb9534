// quit_watch.cpp - the quit filter and the interpreter's poll.
#include "runtime/quit_watch.h"

#include <SDL.h>

#include <csignal>

#include "vm/exit.h"
#include "vm/processes.h"

// Set by the filter, which may run inside SDL's signal handler (Ctrl+C).
static volatile sig_atomic_t quit_seen = 0;
static uint32_t quit_at = 0;   // tick count when the poll first saw it (0: not yet)
static uint32_t last_pump = 0; // tick count of the poll's last SDL_PumpEvents

// Notes a quit request; every event stays in the queue.
static int quit_filter(const SDL_Event *event) {
    if (event->type == SDL_QUIT) quit_seen = 1;
    return 1;
}

static void quit_poll() {
    exec_budget = quit_poll_jumps;
    uint32_t now = SDL_GetTicks();
    if (now - last_pump >= quit_pump_ms) {
        last_pump = now;
        SDL_PumpEvents();
    }
    if (!quit_seen) return;
    if (quit_at == 0) {
        quit_at = now ? now : 1;
        return;
    }
    if (now - quit_at >= quit_grace_ms) ryx_exit(exit_status);
}

void watch_for_quit() {
    SDL_SetEventFilter(quit_filter);
    exec_poll = quit_poll;
    exec_budget = quit_poll_jumps;
    last_pump = SDL_GetTicks();
}
