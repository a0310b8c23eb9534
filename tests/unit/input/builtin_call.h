// builtin_call.h - runs one built-in handler on a small mem, as CALLB would.
//
//     using namespace bi_test;
//     BuiltinMem m;                                  // mem of 64k words, SDL video up
//     Call c = call_builtin(bi_key, {30});           // c.result, c.error (0: none)
//     Call f = call_builtin(bi_key, {0}, 101);       // error 101 ignored: fallback result
//
// An error report ends the run through ryx_exit; the exit hook jumps back here
// and the error's number is read from what e() printed.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "vm/builtins.h"
#include "vm/exit.h"
#include "vm/interpreter.h"
#include "vm/memory.h"

namespace bi_test {

struct Call {
    int32_t result = 0;
    int error = 0;      // number of the error reported, 0 when none
    std::string output; // what the built-in printed
};

inline jmp_buf &builtin_call_jump() {
    static jmp_buf jump;
    return jump;
}

inline void builtin_call_exit(int) { longjmp(builtin_call_jump(), 1); }

// Calls handler with args on pila; `ignored` (when not 0) is listed as an
// ignored error for the call, so that the handler returns its fallback.
inline Call call_builtin(void (*handler)(), std::initializer_list<int32_t> args, int ignored = 0) {
    Call c;
    sp = 10;
    for (int32_t a : args) pila[++sp] = a;
    int32_t first = sp - int32_t(args.size()) + 1;
    nomitidos = 0;
    if (ignored) omitidos[nomitidos++] = ignored;
    v_function = 0;
    exit_hook = builtin_call_exit;
    testing::internal::CaptureStdout();
    volatile bool ended = false;
    if (setjmp(builtin_call_jump()) == 0) {
        handler();
    } else {
        ended = true;
    }
    fflush(stdout);
    c.output = testing::internal::GetCapturedStdout();
    exit_hook = nullptr;
    nomitidos = 0;
    if (ended) {
        size_t at = c.output.find("Error ");
        if (at == std::string::npos || sscanf(c.output.c_str() + at, "Error %d", &c.error) != 1)
            c.error = -1;
        return c;
    }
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
