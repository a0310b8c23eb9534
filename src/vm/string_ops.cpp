// string_ops.cpp - bounded string work for the string instructions.
#include "vm/string_ops.h"

#include <cstring>

#include "vm/memory.h"

// Characters a scratch slot holds (its header's capacity + 1).
static constexpr int64_t scratch_room = scratch_capacity + 1;
// SSUB pads only strings shorter than this, and not beyond it.
static constexpr int64_t pad_limit = 1025;
// SSUB of a string longer than this gives the empty string.
static constexpr int64_t sub_limit = 1027;

// Characters the largest string header can state (its capacity + 1): a
// destination without a header holds no more, wherever mem ends.
static constexpr int64_t headerless_room = int64_t(0xFFFFF) + 1;

bool str_too_long = false;

// Bytes from word d to the end of mem.
static int64_t bytes_to_end(int32_t d) { return (int64_t(mem_words) - d) * 4; }

const uint8_t *str_bytes(int32_t v, uint8_t buf[2], size_t *len) {
    if (v >= 0 && v <= 255) {
        buf[0] = uint8_t(v);
        buf[1] = 0;
        *len = 1;
        return buf;
    }
    if (!mem_ok(v)) return nullptr;
    const uint8_t *p = memb + size_t(v) * 4;
    *len = strnlen(reinterpret_cast<const char *>(p), size_t(bytes_to_end(v)));
    return p;
}

// True when the string at word d (inside mem) has a header.
static bool has_header(int32_t d) { return d >= 1 && (uint32_t(mem[d - 1]) >> 20) == string_magic; }

int64_t str_room(int32_t d) {
    if (!mem_ok(d)) return -1;
    int64_t room = bytes_to_end(d) - 1;
    int64_t cap = has_header(d) ? int64_t(mem[d - 1] & 0xFFFFF) + 1 : headerless_room;
    return cap < room ? cap : room;
}

// A write of `want` characters into d that its room can't take: a string with
// a header is cut to its capacity, one without a header ends the run
// (str_too_long) rather than run over whatever follows it.
static bool fits(int32_t d, int64_t want, int64_t room) {
    if (want <= room || has_header(d) || room < headerless_room) return true;
    str_too_long = true;
    return false;
}

int64_t str_length(int32_t v) {
    uint8_t buf[2];
    size_t n;
    return str_bytes(v, buf, &n) ? int64_t(n) : -1;
}

// Current length of destination d, never more than its room.
static int64_t dest_length(int32_t d, int64_t room) {
    const char *p = reinterpret_cast<const char *>(memb + size_t(d) * 4);
    return int64_t(strnlen(p, size_t(room)));
}

// Writes s into d from character `at` on (0, or d's length to append), cut
// to d's room.  s may overlap d.
static bool str_write(int32_t d, int32_t s, bool append) {
    int64_t room = str_room(d);
    uint8_t buf[2];
    size_t n;
    const uint8_t *src = str_bytes(s, buf, &n);
    if (room < 0 || !src) return false;
    int64_t at = append ? dest_length(d, room) : 0;
    if (!fits(d, at + int64_t(n), room)) return false;
    if (int64_t(n) > room - at) n = size_t(room - at);
    uint8_t *dst = memb + size_t(d) * 4 + at;
    memmove(dst, src, n);
    dst[n] = 0;
    return true;
}

bool str_store(int32_t d, int32_t s) { return str_write(d, s, false); }
bool str_append(int32_t d, int32_t s) { return str_write(d, s, true); }

int32_t str_scratch() {
    int32_t slot = nullstring[nstring & 3];
    nstring = (nstring + 1) & 3;
    return slot;
}

// Copies the first n bytes of tmp into the next scratch slot, terminated.
static int32_t to_scratch(const uint8_t *tmp, int64_t n) {
    int32_t slot = str_scratch();
    uint8_t *dst = memb + size_t(slot) * 4;
    memcpy(dst, tmp, size_t(n));
    dst[n] = 0;
    return slot;
}

int32_t str_concat(int32_t a, int32_t b) {
    uint8_t ba[2], bb[2], tmp[scratch_room];
    size_t na, nb;
    const uint8_t *pa = str_bytes(a, ba, &na);
    const uint8_t *pb = str_bytes(b, bb, &nb);
    if (!pa || !pb) return 0;
    // Both operands may lie in the slot that receives the result: build it aside.
    if (int64_t(na) > scratch_room) na = size_t(scratch_room);
    if (int64_t(nb) > scratch_room - int64_t(na)) nb = size_t(scratch_room - int64_t(na));
    memcpy(tmp, pa, na);
    memcpy(tmp + na, pb, nb);
    return to_scratch(tmp, int64_t(na + nb));
}

int32_t str_sub(int32_t s, int32_t n) {
    uint8_t bs[2], tmp[scratch_room];
    size_t len;
    const uint8_t *p = str_bytes(s, bs, &len);
    if (!p) return 0;
    int64_t l = int64_t(len);
    static const uint8_t empty[1] = {0};
    if (l > sub_limit) return to_scratch(empty, 0);
    memcpy(tmp, p, len);
    if (n > 0) {
        l = n >= l ? 0 : l - n;
    } else if (n < 0 && l < pad_limit) {
        int64_t want = l - int64_t(n);
        if (want > pad_limit) want = pad_limit;
        memset(tmp + l, ' ', size_t(want - l));
        l = want;
    }
    return to_scratch(tmp, l);
}

bool str_sub_set(int32_t d, int32_t n) {
    int64_t room = str_room(d);
    if (room < 0) return false;
    uint8_t *dst = memb + size_t(d) * 4;
    int64_t len = dest_length(d, room);
    if (n > 0) {
        dst[n >= len ? 0 : len - n] = 0;
    } else if (n < 0) {
        int64_t want = len - int64_t(n);
        if (!fits(d, want, room)) return false;
        if (want > room) want = room;
        memset(dst + len, ' ', size_t(want - len));
        dst[want] = 0;
    }
    return true;
}

bool str_prepare(int32_t s, int32_t i) {
    int64_t room = str_room(s);
    if (room < 0) return false;
    uint8_t *dst = memb + size_t(s) * 4;
    int64_t len = dest_length(s, room);
    if (i < len) return true;
    if (!fits(s, int64_t(i) + 1, room)) return false;
    int64_t pad_end = i < room ? i : room;
    if (pad_end > len) memset(dst + len, ' ', size_t(pad_end - len));
    dst[int64_t(i) + 1 <= room ? int64_t(i) + 1 : room] = 0;
    return true;
}

int str_compare(int32_t a, int32_t b, bool *ok) {
    *ok = true;
    if (a >= 0 && a <= 255 && b >= 0 && b <= 255) return a - b;
    uint8_t ba[2], bb[2];
    size_t na, nb;
    const uint8_t *pa = str_bytes(a, ba, &na);
    const uint8_t *pb = str_bytes(b, bb, &nb);
    if (!pa || !pb) {
        *ok = false;
        return 0;
    }
    for (size_t k = 0;; k++) {
        int ca = k < na ? pa[k] : 0;
        int cb = k < nb ? pb[k] : 0;
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
}
