// builtins.h - the built-in dispatcher and run-time error reports.
//
// CALLB n runs function(): the handler of built-in n from RYX_BUILTINS.  A
// handler with k arguments finds them at pila[sp-k+1] .. pila[sp] (first
// argument deepest), removes them and leaves one result in the first
// argument's slot.  Errors go through e(n), which ends the run unless the
// error is ignored; the handler then returns its fallback result.
#pragma once

#include <cstdint>

#include "vm/builtin_table.h"

extern const char *const fname[builtin_count]; // names as programs know them
extern int v_function;                         // built-in being run; -1: ignore errors
extern int32_t omitidos[127];                  // errors the program asked to ignore
extern int nomitidos;

// Runs the built-in whose number is the low 8 bits of mem[ip]; advances ip.
void function();
// Reports run-time error n: "Error %d (%s) %s", then the run ends with 26,
// unless errors are ignored.
void e(int n);
