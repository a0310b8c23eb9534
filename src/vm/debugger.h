// debugger.h - `ryx --debug game.img`: the run stops before its first
// instruction and takes commands on standard input; answers go to standard
// output.
//
//     break ADDR | FILE:LINE   stop there (the line map gives a line's address)
//     delete ADDR              forget a breakpoint
//     watch ADDR               stop when the word at ADDR changes
//     continue | c             run to a breakpoint, a watch or the end
//     step | s                 one instruction, of whichever process runs
//     next | n                 until this process reaches the instruction after
//                              this one (a call's callee returned or yielded)
//     finish                   until this process leaves the routine it is in
//     frame                    run to the first instruction of the next frame
//     where                    the instruction about to run, its process and line
//     processes                every live process: id, code, state, priority, place
//     locals ID                the predefined locals of process ID
//     print NAME               a name of the source (line map): its word
//     mem ADDR [N]             N words (default 1) from ADDR
//     stack                    the evaluation stack of the running process
//     quit                     end the run
//
// While it waits for a command the game's clock and timers stand still and
// the window keeps its last frame.  An error or fault that would end the run
// stops first, with a prompt (the run then ends).  Errors the game ignores
// neither print nor stop.
//
//     debugging = true;           // --debug: the dispatch loop takes every
//                                 // instruction through debug_instruction()
#pragma once

#include <cstdint>

extern bool debugging;

// At every instruction, with ip, id and sp synced: stops when asked to.
void debug_instruction();
// A frame begins (the scheduler's turns start again).
void debug_new_frame();
// The run is about to end on an error or fault: a last prompt.
void debug_stop_at_error();
// --dap PORT: listens on 127.0.0.1 only, waits for one editor and answers
// its Debug Adapter Protocol requests (initialize, setBreakpoints by source
// line, configurationDone, threads, stackTrace, scopes, variables of the
// globals and the running process's locals, continue, next, stepIn,
// stepOut, disconnect) until it lets the run start; false when the port
// cannot be had.  Stops are told as "stopped" events.
bool debug_adapter_listen(int port);
// The run ends: an editor is told so.
void debug_run_ended();
