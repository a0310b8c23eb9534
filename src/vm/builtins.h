// builtins.h - the built-in dispatcher and run-time error reports.
//
// CALLB n runs function(): the handler of built-in n from RYX_BUILTINS.  A
// handler with k arguments finds them at pila[sp-k+1] .. pila[sp] (first
// argument deepest), removes them and leaves one result in the first
// argument's slot (sp -= k-1; a built-in without arguments pushes its result).
// Errors go through e(n), which ends the run unless the error is ignored; the
// handler then returns its fallback result:
//
//     void bi_example() {
//         int32_t graph = pila[sp];
//         pila[sp] = 0;                       // the fallback result
//         if (graph < 1) { e(err_graph_code); return; }
//         ...
//     }
#pragma once

#include <cstdint>

#include "vm/builtin_table.h"
#include "vm/error_table.h"

extern const char *const fname[builtin_count]; // names as programs know them
// How many arguments each built-in takes off the stack (builtin_docs.h); it
// leaves one result, except the do-nothing ones (bi_nothing).
extern const int builtin_arguments[builtin_count];
extern int v_function; // built-in being run; -1: ignore errors
constexpr int max_omitidos = 127;
extern int32_t omitidos[max_omitidos]; // errors the program asked to ignore
extern int nomitidos;

// Runs the built-in whose number is the low 8 bits of mem[ip]; advances ip.
// Numbers above 165 do nothing.
void function();
// Reports run-time error n (an `err_` constant of vm/error_table.h): "Error %d (%s) %s", then the
// run ends with 26, unless errors are ignored (v_function == -1, n listed by ignore_error, or the
// image flag 0x200).
void e(ErrorNumber n);
// True when e(n) would return instead of ending the run.
bool error_ignored(ErrorNumber n);
// Message text of error n: the executable's text block, else the built-in
// English text, else nullptr.
const char *error_text(int n);

// Replaces the handler of built-in n (tests and fuzzing use it to stand in
// for subsystems); returns the previous one.
using BuiltinHandler = void (*)();
BuiltinHandler set_builtin_handler(int n, BuiltinHandler h);
// The handler the table gives built-in n.
BuiltinHandler table_builtin_handler(int n);
