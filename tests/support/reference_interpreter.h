// reference_interpreter.h - the plain dispatch loop, kept for the tests alone:
// one computed goto per instruction word, operands read from mem as it runs,
// nothing decoded in advance.  The differential tests and their fuzz target
// run a program through it and through nucleo_exec and compare memory, stack
// and faults.  Its handlers are the run-time's own (vm/plain_handlers.h), so
// what the comparison tests is what the run-time adds to them: decoding,
// fused sequences and stale entries.
//
//     nucleo_exec_reference();   // in place of nucleo_exec(): same globals
#pragma once

#include <cstring>

#include "vm/builtins.h"
#include "vm/exec_parts.h"
#include "vm/exit.h"
#include "vm/image.h"
#include "vm/memory.h"
#include "vm/opcodes.h"
#include "vm/processes.h"
#include "vm/scheduler.h"
#include "vm/string_ops.h"
#include "vm/trace.h"

// ---------------------------------------------------------------- dispatch
// What this loop defines for the shared handlers (vm/handler_pieces.h): each
// instruction is fetched from mem through the plain table, and a store is
// recorded for the scheduler alone.

#define SYNC() (sp = lsp, ip = lip, id = lid, exec_budget = budget)
#define STORED(a) sched_store(a)
#define STORED_RANGE(a, n) sched_store_range(a, n)
#define STORED_STRING(d) sched_store_string(d)
#define OWN(b) (sched_own = (b), sched_touch(b))
// Fuzz builds count every instruction against the execution limit, so no
// input can run long on straight-line code; other builds count jumps only.
#ifdef RYX_COUNT_EVERY_INSTRUCTION
#define COUNT_INSTRUCTION()                                                                        \
    if (--budget < 0) {                                                                            \
        SYNC();                                                                                    \
        budget_point();                                                                            \
        budget = exec_budget;                                                                      \
    }
#else
#define COUNT_INSTRUCTION()
#endif
#define NEXT                                                                                       \
    do {                                                                                           \
        if (uint32_t(lip) >= fetch_lim) {                                                          \
            SYNC();                                                                                \
            bad_fetch(lip);                                                                        \
        }                                                                                          \
        COUNT_INSTRUCTION()                                                                        \
        goto *table[m[lip++] & 0xFF];                                                              \
    } while (0)
#define JUMP(target)                                                                               \
    do {                                                                                           \
        lip = (target);                                                                            \
        if (--budget < 0) {                                                                        \
            SYNC();                                                                                \
            budget_point();                                                                        \
            budget = exec_budget;                                                                  \
        }                                                                                          \
    } while (0)
// Nothing decoded goes stale when code outside the loop runs.
#define OUTSIDE_RAN() ((void)0)

#include "vm/handler_pieces.h"

inline void nucleo_exec_reference() {
    static void *table[opcode_limit];
    if (!table[0]) {
        for (auto &t : table) t = &&L_NOP;
#define RYX_LABEL(code, name, operands) table[code] = &&L_##name;
        RYX_OPCODES(RYX_LABEL)
#undef RYX_LABEL
    }

    int32_t *const m = mem;
    uint8_t *const mb = reinterpret_cast<uint8_t *>(m); // memb and memw alias mem
    uint16_t *const mw = reinterpret_cast<uint16_t *>(m);
    int32_t *const S = pila;
    const uint64_t lim = mem_words;
    const uint32_t fetch_lim = mem_words - 8; // room for the operands of any instruction
    int32_t lsp = sp, lip = ip, lid = id;
    OWN(lid);
    int64_t budget = exec_budget;

    NEXT;

#include "vm/plain_handlers.h"

#undef SYNC
#undef NEXT
#undef JUMP
#undef STORED
#undef STORED_RANGE
#undef STORED_STRING
#undef OWN
#undef OUTSIDE_RAN
#undef COUNT_INSTRUCTION
}
