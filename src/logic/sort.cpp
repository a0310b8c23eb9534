// sort.cpp - sort and shuffle of record tables.
#include "logic/sort.h"

#include <cstring>
#include <new>
#include <vector>

#include "logic/blocks.h"
#include "logic/random.h"
#include "vm/builtins.h"
#include "vm/ceiling.h"
#include "vm/memory.h"
#include "vm/processes.h"

int32_t offset_clave = 0;
uint8_t xlat_rnd[256];

namespace {

// A record's integer key (or shuffle hash) and its index in the table.
struct IntKey {
    int32_t key;
    uint32_t rec;
};

// A record's string key: its bytes (without the terminator) and its index.
// A record's string key: its first 8 bytes as one big-endian number (zeros
// after the end), all its bytes (without the terminator) and its index.
struct StrKey {
    uint64_t head;
    const uint8_t *p;
    uint32_t len;
    uint32_t rec;
};

// The first 8 bytes of a string as a number that orders like the bytes.
inline uint64_t string_head(const uint8_t *p, uint32_t len) {
    uint64_t h = 0;
    for (uint32_t k = 0; k < 8; k++) h = h << 8 | (k < len ? p[k] : 0);
    return h;
}

// Insertion sort; stays inside a[0..n) for any answer of less.
template <class T, class Less> void insertion_sort(T *a, size_t n, Less less) {
    for (size_t i = 1; i < n; i++) {
        T x = a[i];
        size_t j = i;
        for (; j > 0 && less(x, a[j - 1]); j--) a[j] = a[j - 1];
        a[j] = x;
    }
}

// Merge sort of a[0..n) with scratch b[0..n/2]; each merge reads its two runs
// once and writes a[] behind its reads, whatever less answers.
template <class T, class Less> void merge_sort(T *a, T *b, size_t n, Less less) {
    if (n <= 16) {
        insertion_sort(a, n, less);
        return;
    }
    size_t h = n / 2;
    merge_sort(a, b, h, less);
    merge_sort(a + h, b, n - h, less);
    if (!less(a[h], a[h - 1])) return; // the runs are already in order
    memcpy(static_cast<void *>(b), a, h * sizeof(T));
    size_t i = 0, j = h, k = 0;
    while (i < h && j < n) a[k++] = less(a[j], b[i]) ? a[j++] : b[i++];
    while (i < h) a[k++] = b[i++];
}

template <class T, class Less> void sort_keys(std::vector<T> &keys, Less less) {
    std::vector<T> scratch(keys.size() / 2 + 1);
    merge_sort(keys.data(), scratch.data(), keys.size(), less);
}

// Byte-wise unsigned comparison of two string keys: the heads decide unless
// they are equal, when both strings hold at least the same 8 bytes (a string
// holds no zero byte, so an equal head with a shorter string is the same
// string).
inline int compare_str(const StrKey &x, const StrKey &y) {
    if (x.head != y.head) return x.head < y.head ? -1 : 1;
    uint32_t n = x.len < y.len ? x.len : y.len;
    if (n > 8) {
        int c = memcmp(x.p + 8, y.p + 8, n - 8);
        if (c) return c;
    }
    return x.len < y.len ? -1 : x.len > y.len ? 1 : 0;
}

// One-character strings for key words 1..255 of type 2.
struct OneChars {
    uint8_t c[256];
    constexpr OneChars() : c() {
        for (int i = 0; i < 256; i++) c[i] = uint8_t(i);
    }
};
constexpr OneChars one_chars;

// Moves the records into the order of keys (their indices), through a copy.
template <class T> void apply_order(int32_t t, int32_t size, const std::vector<T> &keys) {
    if (keys.size() < 2) return;
    std::vector<int32_t> out(keys.size() * size_t(size));
    size_t bytes = size_t(size) * 4;
    for (size_t k = 0; k < keys.size(); k++)
        memcpy(out.data() + k * size_t(size), mem + t + int64_t(keys[k].rec) * size, bytes);
    memcpy(mem + t, out.data(), out.size() * 4);
}

// Records by an integer key, ascending or descending by wrap-around difference.
void sort_int(int32_t t, int32_t size, uint32_t count, int32_t key, bool descending) {
    std::vector<IntKey> keys(count);
    for (uint32_t r = 0; r < count; r++) keys[r] = {mem[t + int64_t(r) * size + key], r};
    auto diff = [](int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); };
    if (descending)
        sort_keys(keys, [&](const IntKey &x, const IntKey &y) { return diff(y.key, x.key) < 0; });
    else
        sort_keys(keys, [&](const IntKey &x, const IntKey &y) { return diff(x.key, y.key) < 0; });
    apply_order(t, size, keys);
}

// Records by a string key: inline in the record (type 1) or named by the key
// word (type 2).
void sort_str(int32_t t, int32_t size, uint32_t count, int32_t key, bool by_index,
              bool descending) {
    std::vector<StrKey> keys(count);
    for (uint32_t r = 0; r < count; r++) {
        int64_t w = t + int64_t(r) * size + key;
        const uint8_t *p;
        size_t n;
        if (!by_index) {
            // An inline key ends with the record at the latest.
            p = memb + w * 4;
            n = strnlen(reinterpret_cast<const char *>(p), size_t(size - key) * 4);
        } else {
            int32_t v = mem[w];
            if (v >= 0 && v <= 255) {
                p = one_chars.c + v;
                n = v != 0;
            } else if (mem_ok(v)) {
                p = memb + size_t(v) * 4;
                n = strnlen(reinterpret_cast<const char *>(p), (size_t(mem_words) - size_t(v)) * 4);
            } else {
                // Not a string: sorts as the empty string.
                p = one_chars.c;
                n = 0;
            }
        }
        keys[r] = {string_head(p, uint32_t(n)), p, uint32_t(n), r};
    }
    if (descending)
        sort_keys(keys, [](const StrKey &x, const StrKey &y) { return compare_str(y, x) < 0; });
    else
        sort_keys(keys, [](const StrKey &x, const StrKey &y) { return compare_str(x, y) < 0; });
    apply_order(t, size, keys);
}

// Records in the order of a hash of their key word through 256 random bytes.
void shuffle(int32_t t, int32_t size, uint32_t count, int32_t key) {
    for (auto &b : xlat_rnd) b = rnd();
    std::vector<IntKey> keys(count);
    for (uint32_t r = 0; r < count; r++) {
        uint32_t k = uint32_t(mem[t + int64_t(r) * size + key]);
        int32_t h = xlat_rnd[k & 255] ^ (xlat_rnd[(k >> 8) & 255] >> 1) ^
                    (xlat_rnd[(k >> 16) & 255] >> 2) ^ (xlat_rnd[k >> 24] >> 3);
        keys[r] = {h, r};
    }
    sort_keys(keys, [](const IntKey &x, const IntKey &y) { return x.key < y.key; });
    apply_order(t, size, keys);
}

} // namespace

// sort(table, record size, count, key offset, key type, order): the table.
void bi_sort() {
    int32_t t = pila[sp - 5], size = pila[sp - 4], count = pila[sp - 3], key = pila[sp - 2];
    int32_t type = pila[sp - 1];
    uint32_t order = uint32_t(pila[sp]);
    sp -= 5;
    pila[sp] = t;
    if (type < 0 || type > 2) return;
    if (size <= 0 || count < 0 || key < 0 || key >= size ||
        !capar_range(t, int64_t(size) * count)) {
        e(err_range_outside_data);
        return;
    }
    offset_clave = key;
    // The keys, their scratch and the reordered copy count against the
    // memory ceiling while the sort runs.
    const uint64_t scratch = uint64_t(count) * (sizeof(StrKey) * 3 / 2 + 8 + uint64_t(size) * 4);
    if (!hold_bytes(scratch)) {
        e(err_no_memory);
        return;
    }
    try {
        if (order > 1)
            shuffle(t, size, uint32_t(count), key);
        else if (type == 0)
            sort_int(t, size, uint32_t(count), key, order == 1);
        else
            sort_str(t, size, uint32_t(count), key, type == 2, order == 1);
    } catch (const std::bad_alloc &) {
        e(err_no_memory);
    }
    release_bytes(scratch);
}
