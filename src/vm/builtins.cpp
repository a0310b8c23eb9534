// builtins.cpp - the built-in dispatcher, fname, e(n) and the fallback texts.
#include "vm/builtins.h"

#include <cstdio>

#include "vm/error_table.h"
#include "vm/image.h"
#include "vm/interpreter.h"
#include "vm/memory.h"
#include "vm/messages.h"
#include "vm/startup.h"

const char *const fname[builtin_count] = {
#define RYX_BUILTIN_NAME(n, ident, name, handler) name,
    RYX_BUILTINS(RYX_BUILTIN_NAME)
#undef RYX_BUILTIN_NAME
};

using Handler = void (*)();
static const Handler handlers[builtin_count] = {
#define RYX_BUILTIN_HANDLER(n, ident, name, handler) handler,
    RYX_BUILTINS(RYX_BUILTIN_HANDLER)
#undef RYX_BUILTIN_HANDLER
};

int v_function = 0;
int32_t omitidos[127];
int nomitidos = 0;

const char *builtin_error_text(int n) {
    switch (n) {
#define RYX_ERROR_CASE(number, message)                                                            \
    case number:                                                                                   \
        return message;
        RYX_ERRORS(RYX_ERROR_CASE)
#undef RYX_ERROR_CASE
    }
    return nullptr;
}

void bi_nothing() {}

void unbuilt() {
    fatal("Built-in function %s (%d) is not available in this run-time.", fname[v_function],
          v_function);
}

void function() {
    int n = mem[ip++] & 0xff;
    v_function = n;
    if (n < builtin_count) handlers[n]();
}

void e(int n) {
    if (v_function == -1) return;
    for (int i = 0; i < nomitidos; i++)
        if (omitidos[i] == n) return;
    if (ignore_errors) return;
    const char *message = n >= 0 && n < 256 && text[n] ? text[n] : builtin_error_text(n);
    const char *name = v_function >= 0 && v_function < builtin_count ? fname[v_function] : "?";
    printf("Error %d (%s) %s\n\n", n, name, message ? message : "Unknown error.");
    ryx_exit(exit_status);
}
