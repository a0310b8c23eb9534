// ceiling.cpp - counting resource memory against one ceiling.
#include "vm/ceiling.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>

// Keeps one running total of held memory and tests it against a limit. Buffers are counted by
// malloc_usable_size rather than by the size asked for, so held_free can subtract what was added
// without a size being stored. The total is a plain variable, updated without a lock.
uint64_t held_bytes = 0;
uint64_t memory_ceiling = UINT64_MAX;

bool can_hold(uint64_t bytes) {
    // Subtracting from the ceiling avoids the wrap that held_bytes + bytes could have, and the
    // first test keeps the subtraction from going below zero. With a ceiling of 100 and 70 held,
    // 30 passes and 31 does not.
    return bytes <= memory_ceiling && held_bytes <= memory_ceiling - bytes;
}

void *held_alloc(size_t bytes, bool zeroed) {
    if (!can_hold(bytes)) return nullptr;
    void *p = zeroed ? calloc(bytes ? bytes : 1, 1) : malloc(bytes ? bytes : 1);
    // The usable size can exceed the request, so a block that passed the first test may still fail
    // here.
    if (p && !hold(p)) {
        free(p);
        return nullptr;
    }
    return p;
}

bool hold(void *p) { return !p || hold_bytes(malloc_usable_size(p)); }

void held_free(void *p) {
    if (!p) return;
    // The size must be read before free, while the block is still valid.
    release_bytes(malloc_usable_size(p));
    free(p);
}

bool hold_bytes(uint64_t bytes) {
    if (!can_hold(bytes)) return false;
    held_bytes += bytes;
    return true;
}

void release_bytes(uint64_t bytes) { held_bytes = bytes < held_bytes ? held_bytes - bytes : 0; }

bool parse_memory_size(const char *text, uint64_t *bytes) {
    if (!text || *text < '0' || *text > '9') return false;
    char *end;
    unsigned long long n = strtoull(text, &end, 10);
    uint64_t unit = 1;
    switch (*end) {
    case 'k':
    case 'K':
        unit = uint64_t(1) << 10;
        end++;
        break;
    case 'm':
    case 'M':
        unit = uint64_t(1) << 20;
        end++;
        break;
    case 'g':
    case 'G':
        unit = uint64_t(1) << 30;
        end++;
        break;
    case 't':
    case 'T':
        unit = uint64_t(1) << 40;
        end++;
        break;
    default:
        break;
    }
    // Dividing first catches a product that would not fit in 64 bits: 17179869183G passes,
    // 17179869184G does not.
    if (*end != 0 || n == 0 || n > UINT64_MAX / unit) return false;
    *bytes = n * unit;
    return true;
}

bool init_memory_ceiling(const char *setting) {
    if (setting && parse_memory_size(setting, &memory_ceiling)) return true;
    long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    memory_ceiling = pages > 0 && page > 0 ? uint64_t(pages) * uint64_t(page) / 2 : UINT64_MAX;
    return !setting;
}
