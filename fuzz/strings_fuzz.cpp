// strings_fuzz.cpp - the string built-ins, sort, encode and the memory blocks
// on random tables and operands.
//
// Input: a stream of operations, each one byte choosing the built-in followed
// by its operands; every operand is drawn by a selector byte as a raw word, a
// character, an address in the program's memory, one near its end or near
// the end of mem, an address inside a live block, or a small negative value.
// Other operations write string headers and bytes into mem, so that
// destinations and strings exist.  Guard pages around mem turn any access
// beyond it into a crash; for addresses in the program's memory the target
// also checks that a built-in changed nothing outside what it may write: a
// destination's cap + 1 characters and terminator (its first word at least),
// a sorted table's words, an encoded range.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "logic/blocks.h"
#include "vm/builtins.h"
#include "vm/memory.h"
#include "vm/processes.h"

namespace {

constexpr int32_t image_words = 4096;
size_t checked_words = 0; // the program's memory and the area after it

// Maps a page without access just before and just after mem.
void guard_pages() {
    size_t page = size_t(sysconf(_SC_PAGESIZE));
    uintptr_t lo = uintptr_t(mem) - page;
    uintptr_t hi = (uintptr_t(mem) + size_t(mem_words) * 4 + page - 1) & ~(page - 1);
    for (uintptr_t at : {lo, hi})
        mmap(reinterpret_cast<void *>(at), page, PROT_NONE,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
}

bool set_up() {
    if (!mem_allocate(image_words)) abort();
    mem_init_scratch();
    guard_pages();
    checked_words = size_t(arena_start());
    v_function = -1; // errors are the expected answer to most inputs
    return true;
}

struct Reader {
    const uint8_t *p;
    size_t left;
    uint8_t u8() {
        if (!left) return 0;
        left--;
        return *p++;
    }
    uint16_t u16() { return uint16_t(u8() | u8() << 8); }
    int32_t i32() { return int32_t(uint32_t(u16()) | uint32_t(u16()) << 16); }

    // An operand, drawn the way the selector byte says.
    int32_t operand() {
        switch (u8() % 8) {
        case 0:
            return i32();
        case 1:
            return u8();
        case 2:
            return 1 + u16() % (image_words - 1);
        case 3:
            return image_words - 16 + u8() % 32;
        case 4:
            return int32_t(mem_words) - 1 - u8() % 64;
        case 5: {
            // The k-th block in use, and a word in it or just after it.
            int k = blocks_in_use() ? u8() % blocks_in_use() : -1;
            for (const MemBlock &m : ryxmalloc)
                if (m.start && k-- == 0) return m.start + u16() % (m.end - m.start + 8);
            return u16();
        }
        case 6:
            return -int32_t(u8());
        default:
            return 1000 + u8() * 4; // the area the text operations fill
        }
    }
};

// Runs handler with args as CALLB would.
int32_t call(void (*handler)(), std::initializer_list<int32_t> args) {
    sp = 10;
    for (int32_t a : args) pila[++sp] = a;
    handler();
    return pila[sp];
}

// Bytes from word d that a destination may hold: cap + 1 and the terminator,
// at least the whole first word (strcpy stores a character as a word), never
// past mem.
int64_t dest_bytes(int32_t d) {
    if (d < 1 || !mem_ok(d)) return 0;
    int64_t room = std::max<int64_t>(int64_t(uint32_t(mem[d - 1]) & 0xFFFFF) + 2, 4);
    int64_t to_end = (int64_t(mem_words) - d) * 4;
    return room < to_end ? room : to_end;
}

// True when every byte outside [from, to) of the checked area is as in before.
bool only_changed(const std::vector<uint8_t> &before, int64_t from, int64_t to) {
    int64_t n = int64_t(checked_words) * 4;
    from = std::clamp<int64_t>(from, 0, n);
    to = std::clamp<int64_t>(to, from, n);
    return memcmp(memb, before.data(), size_t(from)) == 0 &&
           memcmp(memb + to, before.data() + to, size_t(n - to)) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = set_up();
    (void)ready;
    memset(mem, 0, checked_words * 4);
    mem_init_scratch();
    init_blocks();
    Reader in{data, size};
    std::vector<uint8_t> before(checked_words * 4);
    for (int ops = 0; in.left && ops < 64; ops++) {
        uint8_t op = in.u8() % 20;
        if (op == 18) { // a string header with a capacity
            int32_t a = in.operand(), cap = in.u16() % 300;
            if (a >= 1 && mem_ok(a)) mem[a - 1] = int32_t((0xDADu << 20) | uint32_t(cap));
            continue;
        }
        if (op == 19) { // bytes of text
            int32_t a = in.operand();
            int n = in.u8() % 40;
            for (int k = 0; k < n; k++) {
                uint8_t c = in.u8();
                if (a >= 0 && memb_ok(int64_t(a) * 4 + k)) memb[size_t(a) * 4 + size_t(k)] = c;
            }
            continue;
        }
        int32_t a = in.operand(), b = in.operand(), c = in.operand();
        memcpy(before.data(), memb, before.size());
        int64_t from = 0, to = 0; // bytes the call may change
        switch (op) {
        case 0:
            call(bi_char, {a});
            break;
        case 1:
            from = int64_t(a) * 4, to = from + dest_bytes(a);
            call(bi_strcpy, {a, b});
            break;
        case 2:
            from = int64_t(a) * 4, to = from + dest_bytes(a);
            call(bi_strcat, {a, b});
            break;
        case 3:
            call(bi_strlen, {a});
            break;
        case 4:
            call(bi_strcmp, {a, b});
            break;
        case 5:
            call(bi_strchr, {a, b});
            break;
        case 6:
            call(bi_strstr, {a, b});
            break;
        case 7:
            from = int64_t(a) * 4, to = from + dest_bytes(a);
            call(bi_strset, {a, b});
            break;
        case 8:
            from = int64_t(a) * 4, to = (int64_t(mem_words)) * 4;
            call(bi_strupr, {a});
            break;
        case 9:
            from = int64_t(a) * 4, to = (int64_t(mem_words)) * 4;
            call(bi_strlwr, {a});
            break;
        case 10:
            from = int64_t(a) * 4, to = from + dest_bytes(a);
            call(bi_strdel, {a, b, c});
            break;
        case 11: {
            int32_t slot = call(bi_itoa, {a});
            from = int64_t(slot) * 4, to = from + 12;
            break;
        }
        case 12: {
            // Tables stay small enough to sort quickly; the operands stay raw.
            int32_t rec_size = in.u8() % 2 ? int32_t(in.u8() % 8) : in.operand();
            int32_t count = in.u8() % 2 ? int32_t(in.u16() % 600) : in.operand();
            int32_t key = in.u8() % 2 ? int32_t(in.u8() % 8) : in.operand();
            int32_t type = in.u8() % 4, order = in.u8() % 3;
            int64_t words = int64_t(rec_size) * count;
            if (words > 100000 && in.u8() != 0) break;
            from = int64_t(a) * 4;
            to = words > 0 && words <= int64_t(mem_words) ? from + words * 4 : from;
            call(bi_sort, {a, rec_size, count, key, type, order});
            break;
        }
        case 13:
            call(bi_malloc, {int32_t(int16_t(in.u16()))});
            break;
        case 14:
            call(bi_free, {a});
            break;
        case 15: {
            int32_t n = int32_t(in.u16() % 2000) - 10;
            from = int64_t(a) * 4, to = from + int64_t(n) * 4;
            call(bi_encode, {a, n, b});
            break;
        }
        default:
            call(bi_strcmp, {b, c});
            break;
        }
        if (!only_changed(before, from, to)) abort();
    }
    return 0;
}
