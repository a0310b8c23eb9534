// scheduler.cpp - frames, the game clock, pacing and the process built-ins.
#include "vm/scheduler.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <queue>
#include <vector>

#include "vm/builtins.h"
#include "vm/exit.h"
#include "vm/interpreter.h"
#include "vm/memory.h"
#include "vm/string_ops.h"

int32_t procesos = 0;
int32_t id_end = 0;

int32_t reloj = 0;
int32_t ultimo_reloj = 0;
static uint32_t o_reloj = 0; // tick count / 10 at the last reading
double ireloj = 100.0 / 24;
double freloj = 100.0 / 24;
int dfps = 24;
int game_fps = 24;
int max_saltos = 0;
int saltar_volcado = 0;
int volcados_saltados = 0;
float ffps = 24;

static uint32_t sdl_ticks() { return SDL_GetTicks(); }
static void sdl_delay(uint32_t ms) { SDL_Delay(ms); }
uint32_t (*clock_ticks)() = sdl_ticks;
void (*clock_delay)(uint32_t ms) = sdl_delay;

int32_t get_reloj() {
    uint32_t r = clock_ticks() / 10;
    reloj = int32_t(uint32_t(reloj) + (r - o_reloj));
    o_reloj = r;
    return reloj;
}

void init_timing() {
    ireloj = freloj = 100.0 / 24;
    dfps = game_fps = 24;
    reloj = ultimo_reloj = 0;
    o_reloj = 0;
    max_saltos = saltar_volcado = volcados_saltados = 0;
    ffps = 24;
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

void frame_timing() {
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

// ---------------------------------------------------------------- turn order

int32_t sched_own = 0;
bool sched_reread_all = true;
void (*sched_exec)() = nucleo_exec;

namespace {

// An entry: priority descending in the high half, block ascending in the low,
// so that the smallest key is the next turn.
inline uint64_t turn_key(int32_t priority, int32_t block) {
    return uint64_t(~(uint32_t(priority) ^ 0x80000000u)) << 32 | uint32_t(block);
}
inline int32_t key_block(uint64_t k) { return int32_t(uint32_t(k)); }
inline int32_t key_priority(uint64_t k) { return int32_t(~uint32_t(k >> 32) ^ 0x80000000u); }

std::vector<uint64_t> sorted_turns; // the frame's eligible blocks, in turn order
size_t next_turn = 0;               // first unused entry of sorted_turns
std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<>>
    later_turns;              // entries added since
std::vector<int32_t> touched; // blocks to re-read before the next pick

inline bool block_in_table(int64_t p) {
    return p >= id_start && p <= id_end && (p - id_start) % iloc_len == 0;
}

// True when block p may have the next turn (priority above the lowest value).
inline bool eligible(int32_t p) {
    const int32_t *b = mem + p;
    return b[loc::state] == state_alive && b[loc::ran_this_frame] == 0 &&
           b[loc::priority] != INT32_MIN;
}

// An entry still stands when its block is eligible at the recorded priority.
inline bool stands(uint64_t k) {
    const int32_t p = key_block(k);
    return block_in_table(p) && eligible(p) && mem[p + loc::priority] == key_priority(k);
}

void rebuild_turns() {
    sorted_turns.clear();
    next_turn = 0;
    later_turns = {};
    touched.clear();
    sched_reread_all = false;
    for (int32_t p = id_start; p <= id_end; p += iloc_len)
        if (eligible(p)) sorted_turns.push_back(turn_key(mem[p + loc::priority], p));
    std::sort(sorted_turns.begin(), sorted_turns.end());
}

void read_touched() {
    for (int32_t p : touched)
        if (block_in_table(p) && eligible(p)) later_turns.push(turn_key(mem[p + loc::priority], p));
    touched.clear();
}

// The live process of highest priority that has not had its turn, ties to the
// lower block; 0 when there is none.
int32_t next_process() {
    if (sched_reread_all) rebuild_turns();
    read_touched();
    for (;;) {
        while (next_turn < sorted_turns.size() && !stands(sorted_turns[next_turn])) next_turn++;
        while (!later_turns.empty() && !stands(later_turns.top())) later_turns.pop();
        const bool in_sorted = next_turn < sorted_turns.size();
        if (!in_sorted && later_turns.empty()) return 0;
        if (in_sorted && (later_turns.empty() || sorted_turns[next_turn] <= later_turns.top()))
            return key_block(sorted_turns[next_turn]);
        return key_block(later_turns.top());
    }
}

} // namespace

void sched_record(int64_t p) {
    if (iloc_len <= 0 || p < id_init) return;
    // More records than blocks: re-reading every block is cheaper.
    if (touched.size() > size_t((id_end - id_init) / iloc_len) + 16) {
        sched_reread_all = true;
        touched.clear();
        return;
    }
    touched.push_back(int32_t(id_init + (p - id_init) / iloc_len * iloc_len));
}

void sched_store_range(int64_t a, int64_t n) {
    if (sched_reread_all || n <= 0) return;
    const int64_t end = a + n; // one past the last word
    if (end <= id_init || a >= imem_max) return;
    if (a >= sched_own && end <= int64_t(sched_own) + iloc_len) return;
    if (n == 1) return sched_touch(a);
    sched_reread_all = true;
}

void sched_store_any_string(int32_t d) {
    if (d >= imem_max) return; // beyond the blocks
    const int64_t room = str_room(d);
    if (room < 0) return;
    // room characters and the terminator, from the first byte of word d.
    sched_store_range(d, (room + 1 + 3) / 4);
}

void run_processes() {
    sched_reread_all = true; // the turn marks and states were set outside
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
