// debugger.cpp - breakpoints, stepping and the inspecting commands of --debug.
#include "vm/debugger.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vm/exit.h"
#include "vm/line_map.h"
#include "vm/memory.h"
#include "vm/opcodes.h"
#include "vm/processes.h"
#include "vm/scheduler.h"
#include "vm/turn_order.h"

bool debugging = false;

namespace {

enum Mode { run_free, one_step, to_next, to_finish, to_frame };

Mode mode = one_step; // stops before the first instruction
std::set<int32_t> breakpoints;
std::map<int32_t, int32_t> watches;             // address -> the value last seen
int32_t stepping_process = 0, next_address = 0; // to_next, to_finish
int32_t routine_lo = 0, routine_hi = 0;         // to_finish: the routine's words
uint32_t frames = 0, frame_asked = 0;
bool quitting = false;

const char *const local_names[] = {
#define RYX_LOCAL_NAME(ident) #ident,
    RYX_LOCALS(RYX_LOCAL_NAME)
#undef RYX_LOCAL_NAME
};

// The instruction at a: its words (1 + operands).
int32_t instruction_words(int32_t a) {
    if (!mem_ok(a)) return 1;
    return 1 + opcode_info(mem[a] & 0xFF).operands;
}

// The routine (process or function of the line map) holding address a: the
// nearest routine start at or before it, and the next one.
void routine_of(int32_t a, std::string *name, int32_t *lo, int32_t *hi) {
    *lo = 0, *hi = imem;
    name->clear();
    for (const auto &[n, v] : line_map_names()) {
        if (v.routine && v.value <= a && v.value >= *lo) *lo = int32_t(v.value), *name = n;
        if (v.routine && v.value > a && v.value < *hi) *hi = int32_t(v.value);
    }
}

std::string place(int32_t a) {
    std::string file, routine;
    int line = 0;
    int32_t lo, hi;
    routine_of(a, &routine, &lo, &hi);
    std::string s = std::to_string(a);
    if (!routine.empty()) s += " in " + routine;
    if (source_line_of(a, &file, &line)) s += " (" + file + ":" + std::to_string(line) + ")";
    return s;
}

const char *state_name(int32_t s) {
    static const char *const names[] = {"free", "killed", "alive", "asleep", "frozen"};
    return s >= 0 && s <= 4 ? names[s] : "?";
}

bool number(const char *text, int64_t *v) {
    char *end = nullptr;
    *v = strtoll(text, &end, 0);
    return end != text && *end == 0;
}

void show_at(int32_t a) {
    printf("at %s: %s (process %d)\n", place(a).c_str(),
           mem_ok(a) ? opcode_info(mem[a] & 0xFF).name : "?", id);
}
void show_where() { show_at(ip); }

// One command; true when the run goes on.
bool command(const std::vector<std::string> &w) {
    const std::string &c = w[0];
    int64_t v = 0;
    if (c == "continue" || c == "c") {
        mode = run_free;
        return true;
    }
    if (c == "step" || c == "s") {
        mode = one_step;
        return true;
    }
    if (c == "next" || c == "n") {
        mode = to_next;
        stepping_process = id;
        next_address = ip + instruction_words(ip);
        return true;
    }
    if (c == "finish") {
        std::string name;
        routine_of(ip, &name, &routine_lo, &routine_hi);
        mode = to_finish;
        stepping_process = id;
        return true;
    }
    if (c == "frame") {
        mode = to_frame;
        frame_asked = frames + 1;
        return true;
    }
    if (c == "quit" || c == "q") {
        quitting = true;
        return true;
    }
    if (c == "where") {
        show_where();
    } else if ((c == "break" || c == "b" || c == "delete") && w.size() == 2) {
        int32_t a = -1;
        const size_t colon = w[1].rfind(':');
        if (colon != std::string::npos) {
            int64_t line = 0;
            if (number(w[1].c_str() + colon + 1, &line)) a = address_of_line(int(line));
        } else if (number(w[1].c_str(), &v) && v >= 0 && v < imem) {
            a = int32_t(v);
        }
        if (a < 0) {
            printf("no code at %s\n", w[1].c_str());
        } else if (c == "delete") {
            breakpoints.erase(a);
            printf("breakpoint at %s deleted\n", place(a).c_str());
        } else {
            breakpoints.insert(a);
            printf("breakpoint at %s\n", place(a).c_str());
        }
    } else if (c == "watch" && w.size() == 2 && number(w[1].c_str(), &v) && mem_ok(v)) {
        watches[int32_t(v)] = mem[v];
        printf("watching word %lld (now %d)\n", (long long)v, mem[v]);
    } else if (c == "processes") {
        for (int32_t p = id_start; p <= id_end; p += iloc_len) {
            const int32_t *b = mem + p;
            if (b[loc::state] == state_free) continue;
            const int32_t at = p == id ? ip : b[loc::resume_ip];
            printf("%d  %s  priority %d  at %s\n", p, state_name(b[loc::state]), b[loc::priority],
                   place(at).c_str());
        }
    } else if (c == "locals" && w.size() == 2) {
        if (!number(w[1].c_str(), &v) || !is_block(int32_t(v)) || mem[v + loc::state] == state_free)
            printf("no process %s\n", w[1].c_str());
        else
            for (int k = 0; k < loc::count; k++) printf("%-16s %d\n", local_names[k], mem[v + k]);
    } else if (c == "print" && w.size() == 2) {
        const auto &names = line_map_names();
        auto it = names.find(w[1]);
        if (it == names.end() || !mem_ok(it->second.value))
            printf("no name '%s' in the line map\n", w[1].c_str());
        else if (it->second.routine)
            printf("%s: code at %lld\n", w[1].c_str(), (long long)it->second.value);
        else
            printf("%s = %d\n", w[1].c_str(), mem[it->second.value]);
    } else if (c == "mem" && (w.size() == 2 || w.size() == 3) && number(w[1].c_str(), &v)) {
        int64_t n = 1;
        if (w.size() == 3 && (!number(w[2].c_str(), &n) || n < 1 || n > 4096)) n = 1;
        for (int64_t k = 0; k < n; k++)
            if (mem_ok(v + k)) printf("%lld: %d\n", (long long)(v + k), mem[v + k]);
    } else if (c == "stack") {
        for (int32_t k = 1; k <= sp && k < pila_size; k++) printf("%d: %d\n", k, pila[k]);
        if (sp <= 0) printf("(empty)\n");
    } else {
        printf("not a command: %s (break, delete, watch, continue, step, next, finish, frame, "
               "where, processes, locals, print, mem, stack, quit)\n",
               c.c_str());
    }
    return false;
}

// Reads commands until one lets the run go on; the game's clock stands
// still meanwhile.
void prompt() {
    char line[1024];
    for (;;) {
        printf("(ryx) ");
        fflush(stdout);
        if (!fgets(line, sizeof line, stdin)) {
            quitting = true; // the end of the commands ends the run
            break;
        }
        std::vector<std::string> w;
        for (char *t = strtok(line, " \t\r\n"); t; t = strtok(nullptr, " \t\r\n")) w.push_back(t);
        if (w.empty()) continue;
        if (command(w)) break;
    }
    clock_rebase();
    if (quitting) {
        printf("the run ends\n");
        fflush(stdout);
        debugging = false;
        ryx_exit(exit_status);
    }
}

} // namespace

void debug_new_frame() { frames++; }

void debug_instruction() {
    bool stop = false;
    switch (mode) {
    case one_step:
        stop = true;
        break;
    case to_next:
        stop = id == stepping_process && ip == next_address;
        break;
    case to_finish:
        stop = id == stepping_process && (ip < routine_lo || ip >= routine_hi);
        break;
    case to_frame:
        stop = frames >= frame_asked;
        break;
    case run_free:
        break;
    }
    if (breakpoints.count(ip)) stop = true;
    for (auto &[a, last] : watches)
        if (mem[a] != last) {
            printf("word %d changed: %d -> %d\n", a, last, mem[a]);
            last = mem[a];
            stop = true;
        }
    if (!stop) return;
    mode = run_free;
    show_where();
    prompt();
}

void debug_stop_at_error() {
    if (!debugging) return;
    printf("stopped: the run ends on this error\n");
    const int32_t at = reported_code_address();
    show_at(at >= 0 ? at : ip);
    mode = run_free;
    prompt();
}
