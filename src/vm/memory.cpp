// memory.cpp - allocation of mem and its scratch string slots.
#include "vm/memory.h"

#include <sys/mman.h>

#include <cstring>

int32_t *mem = nullptr;
uint8_t *memb = nullptr;
uint16_t *memw = nullptr;
uint32_t mem_words = 0;

int32_t imem_max = 0;
int32_t iloc = 0;
int32_t iloc_len = 0;
int32_t iloc_pub_len = 0;
int32_t imem = 0;
int32_t id_init = 0;
int32_t id_start = 0;

int32_t nullstring[4] = {0, 0, 0, 0};
int32_t nstring = 0;

int32_t *mouse, *scroll, *m7, *joy, *setup, *net, *m8, *dirinfo, *fileinfo, *video_modes;

static size_t mem_mapped_bytes = 0;

int32_t arena_start() { return imem_max + mem_extra_words; }

bool mem_allocate(int32_t image_words) {
    mem_release();
    if (image_words <= 0) return false;
    uint64_t words = uint64_t(image_words) + mem_extra_words + arena_words;
    if (words > 0x7fffffffu) return false; // word indices are signed 32-bit values
    size_t bytes = size_t(words) * 4;
    // Anonymous pages are zero and committed lazily, so the arena costs nothing
    // until the program asks for memory blocks.
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    mem = static_cast<int32_t *>(p);
    memb = static_cast<uint8_t *>(p);
    memw = static_cast<uint16_t *>(p);
    mem_words = uint32_t(words);
    mem_mapped_bytes = bytes;
    imem_max = image_words;
    return true;
}

void mem_release() {
    if (mem) munmap(mem, mem_mapped_bytes);
    mem = nullptr;
    memb = nullptr;
    memw = nullptr;
    mem_words = 0;
    mem_mapped_bytes = 0;
}

void mem_init_scratch() {
    for (int k = 0; k < 4; k++) {
        int32_t h = imem_max + extra_scratch + k * scratch_stride;
        mem[h] = int32_t((string_magic << 20) | scratch_capacity);
        nullstring[k] = h + 1;
    }
    nstring = 0;
}
