// turn_reference.h - the turn order as a scan of every block before each
// pick, kept as the reference the scheduler's kept order is tested against.
#pragma once

#include <climits>
#include <cstdint>

#include "vm/interpreter.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/scheduler.h"

// The choice a scan makes: the live process of highest priority without its
// turn, ties to the lower block, the lowest priority value never chosen.
inline void run_processes_by_rescan() {
    for (;;) {
        ide = 0;
        int32_t best = INT32_MIN;
        for (int32_t p = id_start; p <= id_end; p += iloc_len) {
            const int32_t *b = mem + p;
            if (b[loc::state] == state_alive && b[loc::ran_this_frame] == 0 &&
                b[loc::priority] > best) {
                best = b[loc::priority];
                ide = p;
            }
        }
        if (ide == 0) return;
        int32_t *b = mem + ide;
        if (b[loc::frame_credit] >= 100) {
            b[loc::frame_credit] -= 100;
            b[loc::ran_this_frame] = 1;
            continue;
        }
        id = ide;
        ip = b[loc::resume_ip];
        sp = 0;
        if (b[loc::saved_stack] != 0) {
            saved_stack_restore(ide, b[loc::saved_stack]);
            b[loc::saved_stack] = 0;
        }
        nucleo_exec();
        id = ide;
    }
}
