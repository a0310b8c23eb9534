// blocks.cpp - memory blocks in mem's arena: first fit over the blocks kept in
// address order, at most 256 of them.
#include "logic/blocks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "vm/builtins.h"
#include "vm/ceiling.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/state_stream.h"

MemBlock ryxmalloc[max_blocks];

static int order[max_blocks]; // entries of ryxmalloc in use, by rising start
static int nlive = 0;         // entries in order

// Blocks of a megabyte or more are zeroed by giving their pages back to the
// system (freed, they no longer hold memory); smaller ones are cleared in place
// and keep their pages warm for the next blocks, as a heap would.
static constexpr size_t page_release_bytes = size_t(1) << 20;

void init_blocks() {
    for (const MemBlock &b : ryxmalloc)
        if (b.start) release_bytes(uint64_t(b.end - b.start) * 4);
    memset(ryxmalloc, 0, sizeof ryxmalloc);
    nlive = 0;
}

int blocks_in_use() { return nlive; }

// Position in order of the last block whose start is <= i; -1 when none.
static int block_before(int64_t i) {
    int lo = 0, hi = nlive; // answer in [lo - 1, hi - 1]
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (ryxmalloc[order[mid]].start <= i)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - 1;
}

int32_t capar(int64_t i) {
    if (i >= 1 && i <= imem_max) return int32_t(i);
    int k = block_before(i);
    if (k >= 0 && i <= ryxmalloc[order[k]].end) return int32_t(i);
    return 0;
}

bool capar_range(int64_t i, int64_t n) {
    if (n < 0) return false;
    if (i >= 1 && i + n <= imem_max) return true;
    int k = block_before(i);
    return k >= 0 && i + n <= ryxmalloc[order[k]].end;
}

// Zeroes words a .. a+n-1; large ranges give their whole pages back to the
// system, which reads them as zero again.
static void zero_words(int64_t a, int64_t n) {
    uint8_t *p = memb + a * 4, *q = p + n * 4;
    if (size_t(q - p) >= page_release_bytes) {
        uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
        uint8_t *pa = reinterpret_cast<uint8_t *>((uintptr_t(p) + page - 1) & ~(page - 1));
        uint8_t *qa = reinterpret_cast<uint8_t *>(uintptr_t(q) & ~(page - 1));
        if (qa > pa && madvise(pa, size_t(qa - pa), MADV_DONTNEED) == 0) {
            memset(p, 0, size_t(pa - p));
            memset(qa, 0, size_t(q - qa));
            return;
        }
    }
    memset(p, 0, size_t(q - p));
}

// Smallest odd word index above e.
static int64_t odd_after(int64_t e) { return (e + 1) | 1; }

int32_t block_alloc(int32_t n, ErrorNumber *err) {
    if (nlive == max_blocks) {
        *err = err_too_many_blocks;
        return 0;
    }
    if (n <= 0) {
        *err = err_block_size;
        return 0;
    }
    // First gap that holds n words and the unused word after them.
    int64_t start = int64_t(arena_start()) | 1;
    int k = 0;
    for (; k <= nlive; k++) {
        int64_t next = k < nlive ? ryxmalloc[order[k]].start : int64_t(mem_words);
        if (start + n + 1 <= next) break;
        if (k < nlive) start = odd_after(ryxmalloc[order[k]].end);
    }
    // The block's words count against the resource memory ceiling.
    if (k > nlive || !hold_bytes(uint64_t(n) * 4)) {
        *err = err_no_memory;
        return 0;
    }
    int slot = 0;
    while (ryxmalloc[slot].start != 0) slot++;
    ryxmalloc[slot].start = int32_t(start);
    ryxmalloc[slot].end = int32_t(start + n);
    memmove(order + k + 1, order + k, sizeof(int) * size_t(nlive - k));
    order[k] = slot;
    nlive++;
    zero_words(start, int64_t(n) + 1);
    return int32_t(start);
}

bool block_free(int32_t i) {
    if (i == 0) return false;
    int k = block_before(i);
    if (k < 0 || ryxmalloc[order[k]].start != i) return false;
    MemBlock &b = ryxmalloc[order[k]];
    // A large block's pages go back to the system now rather than at exit.
    if (size_t(b.end - b.start) * 4 >= page_release_bytes) zero_words(b.start, b.end - b.start);
    release_bytes(uint64_t(b.end - b.start) * 4);
    b = MemBlock{0, 0};
    memmove(order + k, order + k + 1, sizeof(int) * size_t(nlive - k - 1));
    nlive--;
    return true;
}

// malloc(size): the first word index of a new zeroed block, or 0.
void bi_malloc() {
    int32_t n = pila[sp];
    ErrorNumber err{};
    pila[sp] = block_alloc(n, &err);
    if (err) e(err);
}

// free(start): 1 when start names a block, which is released; else 0.
void bi_free() {
    int32_t i = pila[sp];
    pila[sp] = block_free(i) ? 1 : 0;
    if (!pila[sp]) e(err_not_block);
}

// ---------------------------------------------------------------- save states

void blocks_state_out(StateOut &out) {
    out.pod(ryxmalloc);
    for (const MemBlock &b : ryxmalloc)
        if (b.start) out.raw(mem + b.start, size_t(b.end - b.start) * 4);
}

void blocks_state_in(StateIn &in) {
    static MemBlock table[max_blocks];
    in.pod(table);
    const int64_t lo = arena_start(), hi = int64_t(mem_words);
    uint64_t bytes = 0;
    std::vector<const uint8_t *> words(max_blocks, nullptr);
    for (int k = 0; in.ok && k < max_blocks; k++) {
        const MemBlock &b = table[k];
        if (!b.start) continue;
        if (!in.check(b.start >= lo && b.end > b.start && b.end <= hi)) break;
        const size_t n = size_t(b.end - b.start) * 4;
        if (!in.check(n <= size_t(in.end - in.at))) break;
        words[size_t(k)] = in.at;
        in.at += n;
        bytes += n;
    }
    // Blocks may not overlap.
    std::vector<MemBlock> sorted;
    for (const MemBlock &b : table)
        if (b.start) sorted.push_back(b);
    std::sort(sorted.begin(), sorted.end(),
              [](const MemBlock &a, const MemBlock &b) { return a.start < b.start; });
    for (size_t k = 1; k < sorted.size(); k++) in.check(sorted[k - 1].end <= sorted[k].start);
    if (!in.apply || !in.ok) return;
    // The arena is zero outside blocks: the blocks in use now are cleared.
    for (const MemBlock &b : ryxmalloc)
        if (b.start) zero_words(b.start, b.end - b.start);
    init_blocks();
    memcpy(ryxmalloc, table, sizeof ryxmalloc);
    for (int k = 0; k < max_blocks; k++) {
        const MemBlock &b = ryxmalloc[k];
        if (!b.start) continue;
        memcpy(mem + b.start, words[size_t(k)], size_t(b.end - b.start) * 4);
        order[nlive++] = k;
    }
    std::sort(order, order + nlive,
              [](int a, int b) { return ryxmalloc[a].start < ryxmalloc[b].start; });
    // Counted against the memory ceiling as when they were made; a restore is
    // not refused for it, the state held them already.
    hold_bytes(bytes);
}
