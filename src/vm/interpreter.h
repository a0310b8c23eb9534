// interpreter.h - the stack machine: nucleo_exec, the evaluation stack and the
// removal of processes from the block table and the family tree.
#pragma once

#include <cstdint>

constexpr int pila_size = 2624;
extern int32_t pila[pila_size]; // evaluation stack; pila[sp] is the top, pila[0] unused
extern int32_t sp;
extern int32_t ip;              // word index of the next instruction
extern int32_t id;              // process whose code is running
extern int32_t ide;             // process the scheduler started this turn
extern int32_t inicio_privadas; // where the next private initial values go

// Runs the current process (id, ip, sp prepared by the scheduler) until it,
// or the chain of processes it called, hands control back.
void nucleo_exec();
// Removes process p from the block table and the family tree.
void elimina_proceso(int32_t p);
