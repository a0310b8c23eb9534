// blocks.h - the program's memory blocks (`malloc`, `free`) and `capar`, the
// check that a word index lies in the program's memory or in a block.
//
// Blocks live in the arena at the end of mem (see vm/memory.h), so a program
// reaches them by word index exactly like any other word of mem, through the
// same bounds checks.  The table `ryxmalloc` is kept outside mem: nothing a
// program writes can corrupt it.  A block occupies the words start .. end - 1
// (start odd, end = start + size); at least one unused word separates two
// blocks, and a new block is always zero.
//
//     ErrorNumber err{};
//     int32_t t = block_alloc(256, &err);    // 0 and err set on failure
//     if (capar_range(t, 256)) use(mem + t);
//     block_free(t);
#pragma once

#include <cstdint>

#include "vm/error_table.h"

constexpr int max_blocks = 256;

struct MemBlock {
    int32_t start; // first word index; 0 when the entry is free
    int32_t end;   // start + size in words
};
extern MemBlock ryxmalloc[max_blocks];

// Empties the block table (start-up).  Blocks still in use are zeroed so that
// the arena holds only zero words outside blocks.
void init_blocks();

// i when it lies from 1 to imem_max or from the start to the end of a block,
// else 0.
int32_t capar(int64_t i);
// True when words i .. i+n-1 (n >= 0) lie inside one region: 1 .. imem_max - 1,
// or one block's start .. end - 1.
bool capar_range(int64_t i, int64_t n);

// A new zeroed block of n words: its start, or 0 with *err set to the error
// (err_too_many_blocks, err_block_size, err_no_memory: no gap in the arena).
int32_t block_alloc(int32_t n, ErrorNumber *err);
// Releases the block that starts at i; false when there is none.
bool block_free(int32_t i);
// Number of blocks in use.
int blocks_in_use();

// The block table and the blocks' words in a save state (vm/state_stream.h).
struct StateOut;
struct StateIn;
void blocks_state_out(StateOut &out);
void blocks_state_in(StateIn &in);
