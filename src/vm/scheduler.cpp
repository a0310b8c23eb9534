// scheduler.cpp - frames, the game clock, pacing and the process built-ins.
#include "vm/scheduler.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "vm/builtins.h"
#include "vm/debugger.h"
#include "vm/exit.h"
#include "vm/interpreter.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/string_ops.h"

int32_t reloj = 0;
int32_t ultimo_reloj = 0;
// Tick count of the last whole hundredth the clock counted: hundredths fall
// on tick counts that are multiples of 10, unless a restored state carried
// another phase.
static uint32_t o_ticks = 0;
double ireloj = 100.0 / 24;
double freloj = 100.0 / 24;
int dfps = 24;
int game_fps = 24;
int max_saltos = 0;
int saltar_volcado = 0;
int volcados_saltados = 0;
float ffps = 24;
double game_speed = 1.0;
static bool stepping = false; // the last frame ran at a speed other than 1

static uint32_t sdl_ticks() { return SDL_GetTicks(); }
static void sdl_delay(uint32_t ms) { SDL_Delay(ms); }
uint32_t (*clock_ticks)() = sdl_ticks;
void (*clock_delay)(uint32_t ms) = sdl_delay;

void clock_rebase() {
    const uint32_t t = clock_ticks();
    o_ticks = t - t % 10;
}

uint32_t clock_since_hundredth() { return clock_ticks() - o_ticks; }
// At most a second of the saved run's time since its last hundredth is taken
// back into the game's clock.
void clock_resume(uint32_t since) { o_ticks = clock_ticks() - std::min<uint32_t>(since, 1000); }

int32_t get_reloj() {
    const uint32_t hundredths = (clock_ticks() - o_ticks) / 10;
    reloj = int32_t(uint32_t(reloj) + hundredths);
    o_ticks += hundredths * 10;
    return reloj;
}

void init_timing() {
    ireloj = freloj = 100.0 / 24;
    dfps = game_fps = 24;
    reloj = ultimo_reloj = 0;
    o_ticks = 0;
    max_saltos = saltar_volcado = volcados_saltados = 0;
    ffps = 24;
    stepping = false;
    nomitidos = 0;
}

// ---------------------------------------------------------------- one frame

void remove_killed() {
    for (int32_t p = id_start; p <= id_end; p += iloc_len)
        if (mem[p + loc::state] == state_killed) elimina_proceso(p);
}

// Waits until the clock reaches due: sleeps while more than two hundredths
// remain, then naps a millisecond at a time, so that the frame starts at the
// first clock value >= due, as a busy wait would.
static void wait_for(int32_t due) {
    for (;;) {
        int32_t left = due - get_reloj();
        if (left <= 0) return;
        clock_delay(left > 2 ? uint32_t(left - 2) * 10 : 1);
    }
}

// Timers by one frame period, pacing by the wall clock at game_speed times
// the game's rate (none at 0).
static void stepped_timing() {
    static double rest = 0, wall_due = 0;
    const double now = clock_ticks();
    if (!stepping) {
        stepping = true;
        rest = 0;
        wall_due = now;
    }
    rest += ireloj;
    const int32_t step = int32_t(rest);
    rest -= step;
    reloj = int32_t(uint32_t(reloj) + uint32_t(step));
    for (int i = 0; i < 10; i++)
        mem[glob::timer + i] = int32_t(uint32_t(mem[glob::timer + i]) + uint32_t(step));
    ffps = (9.0f * ffps + float(100.0 / ireloj)) / 10.0f;
    mem[glob::frames_per_second] = int32_t(ffps);
    ultimo_reloj = reloj;
    freloj = reloj + ireloj;
    saltar_volcado = volcados_saltados = 0;
    if (game_speed > 0) {
        const double period = ireloj * 10 / game_speed;
        // A machine that cannot keep up does not catch up in a burst later.
        wall_due = std::max(wall_due + period, now - 2 * period);
        for (double t = now; t < wall_due; t = clock_ticks())
            clock_delay(wall_due - t > 2 ? uint32_t(wall_due - t - 1) : 1);
    }
    // The wall clock's time stays out of the game's.
    clock_rebase();
}

void frame_timing() {
    if (game_speed != 1.0) {
        stepped_timing();
        return;
    }
    if (stepping) {
        // Back at the game's speed: its next frame is due now.
        stepping = false;
        clock_rebase();
        freloj = reloj;
    }
    uint32_t elapsed = uint32_t(get_reloj()) - uint32_t(ultimo_reloj);
    for (int i = 0; i < 10; i++)
        mem[glob::timer + i] = int32_t(uint32_t(mem[glob::timer + i]) + elapsed);
    if (get_reloj() > ultimo_reloj) {
        ffps = (9.0f * ffps + 100.0f / float(get_reloj() - ultimo_reloj)) / 10.0f;
        mem[glob::frames_per_second] = int32_t(ffps);
    }
    ultimo_reloj = get_reloj();

    int32_t t = get_reloj();
    if (t > freloj + ireloj / 3) {
        // Late by more than a third of a period.
        if (volcados_saltados < max_saltos) {
            saltar_volcado = 1;
            volcados_saltados++;
            freloj += ireloj;
        } else {
            saltar_volcado = 0;
            volcados_saltados = 0;
            freloj = double(float(get_reloj())) + ireloj;
        }
    } else {
        wait_for(freloj < INT_MAX ? int32_t(freloj) : INT_MAX);
        freloj += ireloj;
        saltar_volcado = 0;
        volcados_saltados = 0;
    }
}

void clear_turns() {
    for (int32_t p = id_start; p <= id_end; p += iloc_len) mem[p + loc::ran_this_frame] = 0;
}

void (*sched_exec)() = nucleo_exec;

// ---------------------------------------------------------------- the turns

void run_processes() {
    if (debugging) debug_new_frame();
    sched_reread_all = true;   // the turn marks and states were set outside
    exec_code_current = false; // and anything may have written mem
    for (;;) {
        ide = next_process();
        if (ide == 0) {
            exec_code_current = false;
            return;
        }
        int32_t *b = mem + ide;
        if (b[loc::frame_credit] >= 100) { // frame percentage credit: skips this frame
            b[loc::frame_credit] -= 100;
            b[loc::ran_this_frame] = 1;
            continue;
        }
        id = ide;
        ip = b[loc::resume_ip];
        sp = 0;
        if (b[loc::saved_stack] != 0) {
            saved_stack_restore(ide, b[loc::saved_stack]);
            b[loc::saved_stack] = 0;
        }
        sched_own = ide;
        sched_exec();
        exec_code_current = true; // until the next turn only process words change
        sched_own = 0;
        sched_touch(ide);
        id = ide;
    }
}

void vm_frame() {
    remove_killed();
    clear_turns();
    run_processes();
}

// ---------------------------------------------------------------- built-ins

// True when v names a live or killed process block (word 0 holds its index).
static bool names_process(int32_t v) { return (v & 1) && is_block(v) && mem[v] == v; }

// Gives state s to p and to all its descendants (child and older_sibling
// links).  The walk visits at most twice the number of blocks, so damaged
// links cannot make it loop.
static void set_family_state(int32_t p, int32_t s) {
    static std::vector<int32_t> pending;
    pending.clear();
    mem[p + loc::state] = s;
    pending.push_back(mem[p + loc::child]);
    int64_t steps = 2 * int64_t((id_end - id_init) / iloc_len + 1);
    while (!pending.empty() && steps-- > 0) {
        int32_t c = pending.back();
        pending.pop_back();
        if (!is_block(c) || c == id_init || mem[c + loc::state] == state_free) continue;
        mem[c + loc::state] = s;
        pending.push_back(mem[c + loc::older_sibling]);
        pending.push_back(mem[c + loc::child]);
    }
}

static void give_state(int32_t p, int32_t value) {
    int32_t s = value < 100 ? value + 1 : value - 99;
    // Values that give no state a process can have change nothing.
    if (s < state_killed || s > state_frozen) return;
    if (value < 100)
        mem[p + loc::state] = s;
    else
        set_family_state(p, s);
}

void bi_signal() {
    int32_t target = pila[sp - 1], value = pila[sp];
    sp--;
    if (names_process(target)) {
        if (mem[target + loc::state] == state_free) {
            pila[sp] = 0;
            return;
        }
        give_state(target, value);
        pila[sp] = target;
        return;
    }
    for (int32_t p = id_start; p <= id_end; p += iloc_len)
        if (mem[p + loc::state] != state_free && mem[p + loc::type_code] == target)
            give_state(p, value);
    pila[sp] = 0;
}

void bi_let_me_alone() {
    for (int32_t p = id_start; p <= id_end; p += iloc_len)
        if (p != id && mem[p + loc::state] != state_free) mem[p + loc::state] = state_killed;
    pila[++sp] = 0;
}

void bi_get_id() {
    int32_t type = pila[sp];
    int32_t *me = mem + id;
    int32_t neg = int32_t(0u - uint32_t(type));
    int64_t p = me[loc::scan_next];
    // A scan continues only where a block (or the end of the table) is.
    bool resumable = p != 0 && me[loc::scan_filter] == neg && p >= id_init &&
                     (p > id_end || (p - id_init) % iloc_len == 0);
    if (!resumable) {
        me[loc::scan_filter] = neg;
        p = id_init;
    }
    for (; p <= id_end; p += iloc_len) {
        const int32_t *b = mem + p;
        if (p != id && b[loc::type_code] == type &&
            (b[loc::state] == state_alive || b[loc::state] == state_frozen)) {
            me[loc::scan_next] = int32_t(p + iloc_len);
            pila[sp] = int32_t(p);
            return;
        }
    }
    me[loc::scan_next] = id_end + iloc_len;
    pila[sp] = 0;
}

void bi_set_fps() {
    int32_t fps = pila[sp - 1], skip = pila[sp];
    sp--;
    max_saltos = skip < 0 ? 0 : skip > 10 ? 10 : skip;
    if (fps <= 3) {
        fps = 4;
        ireloj = 25;
    } else if (fps > 100) {
        fps = 100;
        ireloj = 1;
    } else {
        ireloj = 100.0 / fps;
    }
    dfps = fps;
    pila[sp] = fps;
}

void bi_exit() {
    int32_t message = pila[sp - 1], status = pila[sp];
    uint8_t buf[2];
    size_t n = 0;
    const uint8_t *text = str_bytes(message, buf, &n);
    if (text) fwrite(text, 1, strnlen(reinterpret_cast<const char *>(text), n), stdout);
    fputc('\n', stdout);
    ryx_exit(status);
}
