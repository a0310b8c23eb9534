// builtins.cpp - the built-in dispatcher, fname, e(n), ignore_error, system.
#include "vm/builtins.h"

#include <cstdio>

#include "vm/builtin_docs.h"
#include "vm/debugger.h"
#include "vm/error_table.h"
#include "vm/exit.h"
#include "vm/image.h"
#include "vm/line_map.h"
#include "vm/memory.h"
#include "vm/messages.h"
#include "vm/processes.h"
#include "vm/trace.h"

// Runs built-ins by number and decides what happens when one reports an error. function() reads
// the operand at ip, records it in v_function and calls through handlers, which starts equal to
// table_handlers and is changed by set_builtin_handler(). A handler reports through e(), which
// takes the built-in's name from v_function; it returns at once for an ignored error and otherwise
// prints the message, lets the debugger stop and ends the run.
const char *const fname[builtin_count] = {
#define RYX_BUILTIN_NAME(n, ident, name, handler) name,
    RYX_BUILTINS(RYX_BUILTIN_NAME)
#undef RYX_BUILTIN_NAME
};

// Filled in the order of RYX_BUILTIN_DOCS, so that list must follow the numbering of the table;
// the assertion below compares the lengths alone.
const int builtin_arguments[builtin_count] = {
#define RYX_BUILTIN_ARGUMENTS(ident, count, arguments, result) count,
    RYX_BUILTIN_DOCS(RYX_BUILTIN_ARGUMENTS)
#undef RYX_BUILTIN_ARGUMENTS
};
#define RYX_ONE_DOC(ident, count, arguments, result) +1
static_assert(0 RYX_BUILTIN_DOCS(RYX_ONE_DOC) == builtin_count, "a line for every built-in");
#undef RYX_ONE_DOC

static const BuiltinHandler table_handlers[builtin_count] = {
#define RYX_BUILTIN_HANDLER(n, ident, name, handler) handler,
    RYX_BUILTINS(RYX_BUILTIN_HANDLER)
#undef RYX_BUILTIN_HANDLER
};
static BuiltinHandler handlers[builtin_count] = {
#define RYX_BUILTIN_HANDLER(n, ident, name, handler) handler,
    RYX_BUILTINS(RYX_BUILTIN_HANDLER)
#undef RYX_BUILTIN_HANDLER
};

int v_function = 0;
int32_t omitidos[max_omitidos];
int nomitidos = 0;

BuiltinHandler set_builtin_handler(int n, BuiltinHandler h) {
    if (n < 0 || n >= builtin_count) return nullptr;
    BuiltinHandler old = handlers[n];
    // A null h puts the table's own handler back.
    handlers[n] = h ? h : table_handlers[n];
    return old;
}

BuiltinHandler table_builtin_handler(int n) {
    return n >= 0 && n < builtin_count ? table_handlers[n] : nullptr;
}

// Error texts indexed by number; the table's numbers rise below 256.
static constexpr auto error_texts = [] {
    struct Texts {
        const char *at[256] = {};
    } t;
#define RYX_ERROR_TEXT(number, ident, message) t.at[number] = message;
    RYX_ERRORS(RYX_ERROR_TEXT)
#undef RYX_ERROR_TEXT
    return t;
}();

const char *builtin_error_text(int n) { return n >= 0 && n < 256 ? error_texts.at[n] : nullptr; }

const char *error_text(int n) {
    // The executable's own text comes first, so a program can carry its messages in another
    // language.
    if (n >= 0 && n < 256 && text[n]) return text[n];
    return builtin_error_text(n);
}

// The do-nothing built-ins: they take nothing off the stack and leave nothing.
void bi_nothing() {}

void function() {
    int n = mem[ip++] & 0xff;
    v_function = n;
    // An operand of 200 still moves ip on and sets v_function, but calls nothing.
    if (n < builtin_count) handlers[n]();
}

bool error_ignored(ErrorNumber n) {
    if (v_function == -1 || ignore_errors) return true;
    for (int i = 0; i < nomitidos; i++)
        if (omitidos[i] == n) return true;
    return false;
}

void e(ErrorNumber n) {
    if (error_ignored(n)) return;
    const char *message = error_text(n);
    const char *name = v_function >= 0 && v_function < builtin_count ? fname[v_function] : "?";
    printf("Error %d (%s) %s\n\n", n, name, message ? message : "(no message for this error)");
    fflush(stdout);
    // For a CALLB at 100 the operand is at 101 and ip is 102 by now, so this notes 100.
    note_code_address(ip - 2); // the built-in's CALLB and its operand lie before ip
    report_code_address();
    debug_stop_at_error();
    ryx_exit(error_status());
}

// ignore_error(n): n joins the list of ignored errors; a full list is error 168.
void bi_ignore_error() {
    int32_t n = pila[sp];
    pila[sp] = 0;
    if (nomitidos >= max_omitidos) {
        e(err_too_many_ignored);
        return;
    }
    // A number already listed is not stored again, so repeats use up no places.
    for (int i = 0; i < nomitidos; i++)
        if (omitidos[i] == n) return;
    omitidos[nomitidos++] = n;
}

// system(command): commands are not run; the argument stays as the result.
void bi_system() { trace("system call not implemented yet"); }
