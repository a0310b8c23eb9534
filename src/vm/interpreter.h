// interpreter.h - nucleo_exec, the instruction loop that runs one process's
// turn.
//
// The scheduler prepares id, ip and sp (vm/processes.h) and calls
// nucleo_exec(), which runs the process's code until it (or the chain of
// processes it created or called) reaches a frame or return instruction.
// Every mem access made by an instruction is checked against mem_words; a
// fault ends the run through the lines of vm/processes.h.
//
//     id = ide = p; ip = mem[p + loc::resume_ip]; sp = 0;
//     nucleo_exec();   // returns when the turn is over
#pragma once

// Runs the current process (id, ip, sp prepared by the scheduler) until it,
// or the chain of processes it called, hands control back.
void nucleo_exec();
