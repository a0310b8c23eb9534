// quit_watch.cpp - the quit filter and the interpreter's poll.
#include "runtime/quit_watch.h"

#include <SDL.h>
#include <semaphore.h>
#include <time.h>

#include <csignal>
#include <thread>

#include "runtime/mainloop.h"
#include "vm/exit.h"
#include "vm/processes.h"

// Set by the filter, which may run inside SDL's signal handler (Ctrl+C).
static volatile sig_atomic_t quit_seen = 0;
static uint32_t quit_at = 0;   // tick count when the poll first saw it (0: not yet)
static uint32_t last_pump = 0; // tick count of the poll's last SDL_PumpEvents

// The keys of the quit chords as the filter saw them go down and up.
static bool held_alt_left = false, held_alt_right = false, held_ctrl_left = false,
            held_ctrl_right = false, held_x = false, held_escape = false;
static uint32_t chord_at = 0;    // tick count when the poll first saw a chord held (0: none)
static uint32_t chord_frame = 0; // frames_begun then

static void follow_key(SDLKey key, bool down) {
    switch (key) {
    case SDLK_LALT:
        held_alt_left = down;
        break;
    case SDLK_RALT:
        held_alt_right = down;
        break;
    case SDLK_LCTRL:
        held_ctrl_left = down;
        break;
    case SDLK_RCTRL:
        held_ctrl_right = down;
        break;
    case SDLK_x:
        held_x = down;
        break;
    case SDLK_ESCAPE:
        held_escape = down;
        break;
    default:
        break;
    }
}

// Notes a quit request and the chords' keys; every event stays in the queue.
static int quit_filter(const SDL_Event *event) {
    if (event->type == SDL_QUIT) quit_seen = 1;
    if (event->type == SDL_KEYDOWN || event->type == SDL_KEYUP)
        follow_key(event->key.keysym.sym, event->type == SDL_KEYDOWN);
    return 1;
}

// Alt+X or Ctrl+Esc held for quit_chord_ms while no frame began: the run ends
// as the chord would end it at a frame.
static void watch_chords(uint32_t now) {
    const bool held = ((held_alt_left || held_alt_right) && held_x) ||
                      ((held_ctrl_left || held_ctrl_right) && held_escape);
    if (!held || chord_frame != frames_begun) {
        chord_at = held ? (now ? now : 1) : 0;
        chord_frame = frames_begun;
        return;
    }
    if (chord_at == 0)
        chord_at = now ? now : 1;
    else if (now - chord_at >= quit_chord_ms)
        ryx_exit(exit_status);
}

static void quit_poll() {
    exec_budget = quit_poll_jumps;
    uint32_t now = SDL_GetTicks();
    if (now - last_pump >= quit_pump_ms) {
        last_pump = now;
        SDL_PumpEvents();
    }
    watch_chords(now);
    if (!quit_seen) return;
    if (quit_at == 0) {
        quit_at = now ? now : 1;
        return;
    }
    if (now - quit_at >= quit_grace_ms) ryx_exit(exit_status);
}

// SIGINT or SIGTERM came: the watchdog is woken (sem_post may be called in a
// signal handler), then the handler that was there before runs (SDL's, which
// queues a quit event).
static sem_t signalled;
static struct sigaction before_int, before_term;

static void on_signal(int n) {
    sem_post(&signalled);
    const struct sigaction &was = n == SIGINT ? before_int : before_term;
    if (was.sa_handler != SIG_DFL && was.sa_handler != SIG_IGN && was.sa_handler)
        was.sa_handler(n);
    else if (was.sa_handler == SIG_DFL)
        ryx_exit_now(exit_status);
}

// Waits for a signal, then gives the run quit_signal_ms to end by itself.
static void watchdog() {
    while (sem_wait(&signalled) != 0) continue; // interrupted: wait again
    const timespec grace{quit_signal_ms / 1000, long(quit_signal_ms % 1000) * 1000 * 1000};
    nanosleep(&grace, nullptr);
    ryx_exit_now(exit_status);
}

static void catch_signal(int n, struct sigaction *was) {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(n, &action, was);
}

void watch_for_quit() {
    sem_init(&signalled, 0, 0);
    catch_signal(SIGINT, &before_int);
    catch_signal(SIGTERM, &before_term);
    std::thread(watchdog).detach();
    SDL_SetEventFilter(quit_filter);
    exec_poll = quit_poll;
    exec_budget = quit_poll_jumps;
    last_pump = SDL_GetTicks();
}
