// builtin_call.h - runs one built-in handler (or any call) as CALLB would, and
// catches the end of the run that an error report causes.
//
//     using namespace bi_test;
//     BuiltinMem m;                              // mem of 64k words, SDL video up
//     Call c = call_builtin(bi_key, {30});       // c.result, c.error (0: none)
//     Call f = call_builtin(bi_key, {0}, 101);   // error 101 ignored: fallback result
//     c.output                                   // what it printed (trace lines aside)
//     c.trace                                    // its trace lines
//     Ran r = run_catching([] { pinta_sprite(); });   // r.error, r.output, r.trace
//
// An error report ends the run through ryx_exit; the exit hook jumps back here
// and the error's number is read from what e() printed.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "trace_capture.h"
#include "vm/builtins.h"
#include "vm/exit.h"
#include "vm/memory.h"
#include "vm/processes.h"

namespace bi_test {

// What a call left behind.
struct Ran {
    bool ended = false;             // the run ended (an error report, fatal, exit)
    int status = -1;                // the exit status it ended with
    int error = 0;                  // number of the error reported, 0 when none, -1 another end
    std::string output;             // what it printed on standard output
    std::vector<std::string> trace; // its trace lines
};

struct Call : Ran {
    int32_t result = 0; // the built-in's result (0 when the run ended)
};

inline jmp_buf &builtin_call_jump() {
    static jmp_buf jump;
    return jump;
}

inline int &builtin_call_status() {
    static int status = -1;
    return status;
}

inline void builtin_call_exit(int status) {
    builtin_call_status() = status;
    longjmp(builtin_call_jump(), 1);
}

// Runs f with standard output and the trace lines captured; an end of the run
// jumps back here.
inline Ran run_catching(const std::function<void()> &f) {
    Ran r;
    exit_hook = builtin_call_exit;
    volatile bool ended = false;
    {
        TraceCapture trace;
        testing::internal::CaptureStdout();
        if (setjmp(builtin_call_jump()) == 0) {
            f();
        } else {
            ended = true;
        }
        fflush(stdout);
        r.output = testing::internal::GetCapturedStdout();
        r.trace = trace.lines;
    }
    exit_hook = nullptr;
    r.ended = ended;
    if (ended) {
        r.status = builtin_call_status();
        size_t at = r.output.find("Error ");
        if (at == std::string::npos || sscanf(r.output.c_str() + at, "Error %d", &r.error) != 1)
            r.error = -1;
    }
    return r;
}

// Calls handler with args on pila; `ignored` (when not 0) is added to the
// ignored errors for this call only, so that the handler returns its fallback.
inline Call call_builtin(void (*handler)(), std::initializer_list<int32_t> args, int ignored = 0) {
    Call c;
    sp = 10;
    for (int32_t a : args) pila[++sp] = a;
    int32_t first = sp - int32_t(args.size()) + 1;
    int listed = nomitidos;
    if (ignored) omitidos[nomitidos++] = ignored;
    v_function = 0;
    static_cast<Ran &>(c) = run_catching(handler);
    nomitidos = listed;
    if (c.ended) return c;
    EXPECT_EQ(sp, first) << "the built-in must leave exactly one result";
    c.result = pila[first];
    return c;
}

// A fresh mem of 64k image words with the predefined structure pointers, and
// SDL's video subsystem (dummy driver) for its event queue.
struct BuiltinMem {
    BuiltinMem() {
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        mem_allocate(65536);
        mem_init_scratch();
        mouse = mem + glob::mouse;
        joy = mem + glob::joy;
    }
    ~BuiltinMem() {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
        }
        mem_release();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

} // namespace bi_test
