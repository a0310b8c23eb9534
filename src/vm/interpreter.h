// interpreter.h - the stack machine: nucleo_exec, the evaluation stack and the
// removal of processes from the block table and the family tree.
//
// The scheduler prepares id, ip and sp and calls nucleo_exec(), which runs the
// process's code until it (or the chain of processes it created or called)
// reaches a frame or return instruction.  The values on the stack are
// pila[1] .. pila[sp]; an instruction that needs more values than that ends
// the run.  A built-in with k arguments finds them at pila[sp-k+1] ..
// pila[sp].  pila has guard words on either side, so a built-in that reads
// its arguments below the bottom (a malformed program) reads harmless words,
// and the interpreter then ends the run.
//
// Every mem access made by an instruction is checked against mem_words; an
// access outside mem, a stack overflow or underflow and a jump outside mem end
// the run through fatal() with a line naming the address and the instruction.
#pragma once

#include <cstdint>

#include "vm/memory.h"
#include "vm/scheduler.h"

constexpr int pila_size = 2624;
constexpr int pila_guard = 64;       // words of slack below 0 and above pila_size - 1
constexpr int callp_sp_limit = 2048; // CALLP with sp above this: "Stack overflow!"

extern int32_t *const pila; // evaluation stack; pila[sp] is the top, pila[0] unused
extern int32_t sp;
extern int32_t ip;              // word index of the next instruction
extern int32_t id;              // process whose code is running
extern int32_t ide;             // process the scheduler started this turn
extern int32_t inicio_privadas; // where the next private initial values go

// Taken jumps and no-op instructions left before the budget point: there
// exec_poll, when set, runs and sets a new budget; without it the run is cut
// short with a fatal line.  Tests, benchmarks and fuzzing lower the budget to
// bound a program; the run-time sets a poll that looks for a quit request
// every so many jumps, so that a program looping without a frame can be
// closed.
extern int64_t exec_budget;
extern void (*exec_poll)();

// Set by the scheduler between two turns of one frame, when only its own
// bookkeeping (words of process blocks) ran since nucleo_exec last returned:
// the decoded code is then known to be current.  nucleo_exec clears it.
extern bool exec_code_current;

// Runs the current process (id, ip, sp prepared by the scheduler) until it,
// or the chain of processes it called, hands control back.
void nucleo_exec();
// Removes process p from the block table and the family tree.
void elimina_proceso(int32_t p);

// Creates the root block at imem and the main process after it (step 6 of
// inicializacion); resets the saved-stack table.
void init_processes();

// True when p is the index of a process block from id_init to id_end.
// Divisibility by the block length is tested without a division: with
// iloc_len = 2^shift * odd, d is a multiple when its low shift bits are 0 and
// (d >> shift) * odd^-1 (mod 2^32) is at most (2^32 - 1) / odd.
extern int32_t block_len_seen; // iloc_len the three values below were made for
extern uint32_t block_shift, block_inverse, block_quotient_max;
void learn_block_len(int32_t len);
// d, a distance from id_init, is a multiple of the learned block length.
inline bool block_multiple(uint32_t d) {
    return (d & ((1u << block_shift) - 1)) == 0 &&
           (d >> block_shift) * block_inverse <= block_quotient_max;
}
inline bool is_block(int64_t p) {
    if (iloc_len <= 0 || p < id_init || p > id_end) return false;
    if (iloc_len != block_len_seen) learn_block_len(iloc_len);
    return block_multiple(uint32_t(p - id_init)); // below 2^31: both lie in mem
}

// Saved-stack records: a copy of pila[b..t] kept outside mem while a caller
// waits for a function.  Handles are 1-based; 0 means none.
int32_t saved_stack_save(int32_t owner, int32_t b, int32_t t);
// Copies the record back into pila (sp = t) and frees it; false when the
// handle is not a live record of that owner (nothing is changed then).
bool saved_stack_restore(int32_t owner, int32_t handle);
// Writes v into the top slot of the record (the value of the awaited call).
void saved_stack_set_top(int32_t owner, int32_t handle, int32_t v);
// Frees the record, if it is a live record of that owner.
void saved_stack_free(int32_t owner, int32_t handle);
// Records currently held (tests).
int saved_stack_count();
