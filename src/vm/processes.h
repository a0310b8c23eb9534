// processes.h - the machine's registers and evaluation stack, the fault lines
// of the instructions, the budget point, and the process blocks: where a new
// one goes, how one is removed from the table and the family tree, the stacks
// a waiting caller keeps, and the end of a turn.
//
// A built-in reads its k arguments at pila[sp-k+1] .. pila[sp] and leaves one
// result in the slot of the first; id is the block of the process that called
// it, so its locals are mem[id + loc::...]:
//
//     void bi_half() { pila[sp] = pila[sp] / 2; }  // one argument, one result
//     int32_t p = new_block();          // a free block ("Too many process!" if none)
//     if (is_block(v)) ...              // v names a block of the table
//     elimina_proceso(p);               // frees it and mends the family links
//
// The values on the stack are pila[1] .. pila[sp]; pila has guard words on
// either side, so a built-in that reads its arguments below the bottom (a
// malformed program) reads harmless words, and the interpreter then ends the
// run.  The fault lines end the run through fatal() with a line naming the
// address and the instruction; an instruction that needs more values than
// the stack holds, an access outside mem and a jump outside mem end it so.
#pragma once

#include <cstdint>

#include "vm/memory.h"
#include "vm/turn_order.h"

constexpr int pila_size = 2624;
constexpr int pila_guard = 64;       // words of slack below 0 and above pila_size - 1
constexpr int callp_sp_limit = 2048; // CALLP with sp above this: "Stack overflow!"

extern int32_t *const pila; // evaluation stack; pila[sp] is the top, pila[0] unused
extern int32_t sp;
extern int32_t ip;              // word index of the next instruction
extern int32_t id;              // process whose code is running
extern int32_t ide;             // process the scheduler started this turn
extern int32_t inicio_privadas; // where the next private initial values go

// ---------------------------------------------------------------- the budget point
// Taken jumps and no-op instructions left before the budget point: there
// exec_poll, when set, runs and sets a new budget; without it the run is cut
// short with a fatal line.  Tests, benchmarks and fuzzing lower the budget to
// bound a program; the run-time sets a poll that looks for a quit request
// every so many jumps, so that a program looping without a frame can be
// closed.
extern int64_t exec_budget;
extern void (*exec_poll)();
// The budget ran out: the poll refills it, or without one the run ends.
void budget_point();

// Set by the scheduler between two turns of one frame, when only its own
// bookkeeping (words of process blocks) ran since the loop last returned:
// the decoded code is then known to be current.  The loop clears it.
extern bool exec_code_current;

// ---------------------------------------------------------------- faults
// Each names the instruction (op) and its address, found from ip just after
// its operands (after).
int32_t instruction_at(int op, int32_t after);
[[noreturn]] void bad_address(int64_t a, int op, int32_t after);
// An element of the byte view (scale 4) or of the 16-bit view (scale 2).
[[noreturn]] void bad_element(int64_t e, int op, int32_t after, int scale);
[[noreturn]] void bad_string(int32_t a, int op, int32_t after);
[[noreturn]] void underflow(int op, int32_t after);
[[noreturn]] void bad_stack_index(int64_t i, int op, int32_t after);
[[noreturn]] void bad_link(int32_t k, int32_t p, int op, int32_t after);
[[noreturn]] void bad_fetch(int32_t at);

// ---------------------------------------------------------------- blocks
// Creates the root block at imem and the main process after it, on an empty
// stack; resets the saved-stack table.
void init_processes();
// A free block for a new process ("Too many process!" when none fits).
int32_t new_block();
// Removes process p from the block table and the family tree.
void elimina_proceso(int32_t p);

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

// ---------------------------------------------------------------- saved stacks
// A copy of pila[b..t] kept outside mem while a caller waits for a function.
// Handles are 1-based; 0 means none.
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

// ---------------------------------------------------------------- the end of a turn
// By FRAME (mark) or FRAMEP (!mark); true when the caller continues (ip, id
// and sp are then the caller's), false when control goes back to the
// scheduler.
bool end_turn(bool mark, int op);

// The saved stacks in a save state (vm/state_stream.h).
struct StateOut;
struct StateIn;
void saved_stacks_state_out(StateOut &out);
void saved_stacks_state_in(StateIn &in);
