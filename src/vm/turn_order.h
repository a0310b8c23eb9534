// turn_order.h - who has the next turn of a frame: the count of live blocks,
// the last block in use, and the kept order of the turns with the record of
// what may have changed it.
//
// The order is kept rather than rescanned: when a frame's turns begin
// (sched_reread_all set) the eligible blocks (alive, no turn yet, priority
// above the lowest value) are sorted by priority, then block; each pick takes
// the first entry still eligible at the priority it was recorded with.  A
// block whose turn words may have changed since is recorded, and re-read
// before the next pick, so that the choice is the one a scan of every block
// would make:
//
//     sched_reread_all = true;         // turn marks were set outside
//     sched_own = p;                   // p runs: its own words are re-read after
//     mem[q + loc::priority] = 5;      // a store into another block q ...
//     sched_store(q + loc::priority);  // ... is recorded
//     sched_touch_all();               // a built-in ran: it may have written anything
//     int32_t next = next_process();   // 0 when no block has a turn left
//
// Whoever stores into the process blocks outside the block whose turn it is
// records it: the loop through sched_store*, the block code through
// sched_touch.  Recording too much costs time, never a wrong choice.
#pragma once

#include <cstdint>

#include "vm/memory.h"

extern int32_t procesos; // blocks from id_start to id_end whose state is not 0
extern int32_t id_end;   // last block ever scheduled

// The live process of highest priority that has not had its turn, ties to the
// lower block; 0 when there is none.
int32_t next_process();

// The block whose turn it is: its own words are re-read after its turn, so
// its stores need no record.
extern int32_t sched_own;
// Every block is to be re-read before the next pick (single records are
// then not needed).
extern bool sched_reread_all;
// Records block p (or the block holding word p).
void sched_record(int64_t p);
// Block p (or the block holding word p) is re-read before the next pick.
inline void sched_touch(int64_t p) {
    if (!sched_reread_all) sched_record(p);
}
// Every block is re-read before the next pick.
inline void sched_touch_all() { sched_reread_all = true; }
// A store into word a: recorded when it lands in another process's block.
inline void sched_store(int64_t a) {
    if (!sched_reread_all && uint64_t(a - id_init) < uint64_t(int64_t(imem_max) - id_init) &&
        uint64_t(a - sched_own) >= uint64_t(iloc_len))
        sched_touch(a);
}
// A store into words a .. a+n-1, or into the string at d (its room).
void sched_store_range(int64_t a, int64_t n);
void sched_store_any_string(int32_t d);
inline void sched_store_string(int32_t d) {
    if (sched_reread_all || d >= imem_max) return;
    if (d >= 1) { // a string with a header wholly below the blocks
        const uint32_t h = uint32_t(mem[d - 1]);
        if ((h >> 20) == string_magic && int64_t(d) + ((h & 0xFFFFF) + 5) / 4 <= id_init) return;
    }
    sched_store_any_string(d);
}
