// strings.cpp - the string built-ins.
#include "logic/strings.h"

#include <cstdio>
#include <cstring>

#include "vm/builtins.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/string_ops.h"

// ---------------------------------------------------------------- case tables

static constexpr std::array<uint8_t, 256> make_case_table(bool upper) {
    std::array<uint8_t, 256> t{};
    for (auto &c : t) c = ' ';
    for (int c = 0; c < 26; c++) {
        uint8_t to = uint8_t((upper ? 'A' : 'a') + c);
        t[size_t('A' + c)] = to;
        t[size_t('a' + c)] = to;
    }
    if (upper) {
        // Accented small letters of code page 437 and their plain capitals.
        const struct {
            uint8_t from, to;
        } accents[] = {{131, 'A'}, {133, 'A'}, {134, 'A'}, {143, 'A'}, {136, 'E'},
                       {137, 'E'}, {138, 'E'}, {139, 'I'}, {140, 'I'}, {141, 'I'},
                       {147, 'O'}, {149, 'O'}, {150, 'U'}, {151, 'U'}, {152, 'Y'},
                       {160, 'A'}, {161, 'I'}, {162, 'O'}, {163, 'U'}};
        for (auto a : accents) t[a.from] = a.to;
    }
    return t;
}

extern constexpr std::array<uint8_t, 256> strupper = make_case_table(true);
extern constexpr std::array<uint8_t, 256> strlower = make_case_table(false);

// ---------------------------------------------------------------- helpers

// Bytes from word d to the end of mem.
static int64_t bytes_to_end(int32_t d) { return (int64_t(mem_words) - d) * 4; }

// A destination string variable: its bytes, and how many characters it may
// hold (cap + 1, cut at the end of mem).
struct Dest {
    uint8_t *p;
    int64_t room;
};

// Checks the header of destination d; err_not_string when it has none.
static bool dest(int32_t d, Dest *out) {
    if (d < 1 || !mem_ok(d) || (uint32_t(mem[d - 1]) >> 20) != string_magic) {
        e(err_not_string);
        return false;
    }
    int64_t room = int64_t(uint32_t(mem[d - 1]) & 0xFFFFF) + 1;
    if (room > bytes_to_end(d) - 1) room = bytes_to_end(d) - 1;
    out->p = memb + size_t(d) * 4;
    out->room = room;
    return true;
}

// Current length of a destination, at most its room.
static int64_t dest_len(const Dest &d) {
    return int64_t(strnlen(reinterpret_cast<const char *>(d.p), size_t(d.room)));
}

// A source operand (character or string); err_range_outside_data when v is
// neither.
static const uint8_t *source(int32_t v, uint8_t buf[2], size_t *n) {
    const uint8_t *s = str_bytes(v, buf, n);
    if (!s) e(err_range_outside_data);
    return s;
}

// ---------------------------------------------------------------- built-ins

// char(v): v itself for 0..255, else the first byte of string v.
void bi_char() {
    int32_t v = pila[sp];
    if (v >= 0 && v <= 255) return;
    pila[sp] = 0;
    uint8_t buf[2];
    size_t n;
    const uint8_t *s = source(v, buf, &n);
    if (s) pila[sp] = n ? s[0] : 0;
}

// strcpy(d, s): d = s; a character is stored as a whole word.
void bi_strcpy() {
    int32_t d = pila[sp - 1], s = pila[sp];
    sp--;
    Dest to;
    if (!dest(d, &to)) return;
    if (s >= 0 && s <= 255) {
        mem[d] = s;
        return;
    }
    uint8_t buf[2];
    size_t n;
    const uint8_t *from = source(s, buf, &n);
    if (!from) return;
    if (int64_t(n) > to.room) {
        e(err_string_overflow);
        return;
    }
    memmove(to.p, from, n);
    to.p[n] = 0;
}

// strcat(d, s): appends s to d.
void bi_strcat() {
    int32_t d = pila[sp - 1], s = pila[sp];
    sp--;
    Dest to;
    if (!dest(d, &to)) return;
    uint8_t buf[2];
    size_t n;
    const uint8_t *from = source(s, buf, &n);
    if (!from) return;
    int64_t len = dest_len(to);
    if (len + int64_t(n) > to.room) {
        e(err_string_overflow);
        return;
    }
    memmove(to.p + len, from, n);
    to.p[len + int64_t(n)] = 0;
}

// strlen(s): the length; a character counts 1.
void bi_strlen() {
    uint8_t buf[2];
    size_t n;
    const uint8_t *s = source(pila[sp], buf, &n);
    pila[sp] = s ? int32_t(n) : 0;
}

// strcmp(a, b): byte-wise unsigned comparison.
void bi_strcmp() {
    int32_t a = pila[sp - 1], b = pila[sp];
    sp--;
    pila[sp] = 0;
    uint8_t ba[2], bb[2];
    size_t na, nb;
    const uint8_t *pa = source(a, ba, &na);
    if (!pa) return;
    const uint8_t *pb = source(b, bb, &nb);
    if (!pb) return;
    size_t n = na < nb ? na : nb;
    for (size_t k = 0; k < n; k++)
        if (pa[k] != pb[k]) {
            pila[sp] = int32_t(pa[k]) - int32_t(pb[k]);
            return;
        }
    pila[sp] = na == nb ? 0 : na < nb ? -int32_t(pb[n]) : int32_t(pa[n]);
}

// Position of character c in s[0..n] (the terminator included), or -1.
static int32_t find_char(const uint8_t *s, size_t n, uint8_t c) {
    if (c == 0) return int32_t(n);
    const void *at = memchr(s, c, n);
    return at ? int32_t(static_cast<const uint8_t *>(at) - s) : -1;
}

// The string and the character or second string of strchr and strstr; false
// (result -1) when either is not a string.
static bool search_operands(const uint8_t **s, size_t *ns, const uint8_t **x, size_t *nx,
                            uint8_t bs[2], uint8_t bx[2]) {
    int32_t sv = pila[sp - 1], xv = pila[sp];
    sp--;
    pila[sp] = -1;
    *s = source(sv, bs, ns);
    if (!*s) return false;
    *x = source(xv, bx, nx);
    return *x != nullptr;
}

// strchr(s, x): position of character x in s; for a string x, the position
// of the first character of s that occurs in x.
void bi_strchr() {
    int32_t xv = pila[sp];
    const uint8_t *s, *x;
    size_t ns, nx;
    uint8_t bs[2], bx[2];
    if (!search_operands(&s, &ns, &x, &nx, bs, bx)) return;
    if (xv >= 0 && xv <= 255) {
        pila[sp] = find_char(s, ns, uint8_t(xv));
        return;
    }
    bool in_set[256] = {};
    for (size_t k = 0; k < nx; k++) in_set[x[k]] = true;
    for (size_t k = 0; k < ns; k++)
        if (in_set[s[k]]) {
            pila[sp] = int32_t(k);
            return;
        }
}

// strstr(s, x): position of character x, or of the first occurrence of string x.
void bi_strstr() {
    int32_t xv = pila[sp];
    const uint8_t *s, *x;
    size_t ns, nx;
    uint8_t bs[2], bx[2];
    if (!search_operands(&s, &ns, &x, &nx, bs, bx)) return;
    if (xv >= 0 && xv <= 255) {
        pila[sp] = find_char(s, ns, uint8_t(xv));
        return;
    }
    const void *at = memmem(s, ns, x, nx);
    if (at) pila[sp] = int32_t(static_cast<const uint8_t *>(at) - s);
}

// strset(d, x): every one of d's cap + 1 positions becomes character x (the
// first character of a string x).
void bi_strset() {
    int32_t d = pila[sp - 1], x = pila[sp];
    sp--;
    Dest to;
    if (!dest(d, &to)) return;
    uint8_t buf[2];
    size_t n;
    const uint8_t *c = source(x, buf, &n);
    if (c) memset(to.p, n ? c[0] : 0, size_t(to.room));
}

// strupr / strlwr: a character converted through the table, or the string
// converted in place.
static void convert_case(const std::array<uint8_t, 256> &table) {
    int32_t v = pila[sp];
    if (v >= 0 && v <= 255) {
        if (table[size_t(v)] != ' ') pila[sp] = table[size_t(v)];
        return;
    }
    uint8_t buf[2];
    size_t n;
    const uint8_t *s = source(v, buf, &n);
    if (!s) return;
    uint8_t *p = memb + size_t(v) * 4;
    for (size_t k = 0; k < n; k++)
        if (table[p[k]] != ' ') p[k] = table[p[k]];
}

void bi_strupr() { convert_case(strupper); }
void bi_strlwr() { convert_case(strlower); }

// Length after removing n characters (n > 0) or adding -n spaces (n < 0).
static int64_t after_del(int64_t len, int32_t n) {
    if (n > 0) return n >= len ? 0 : len - n;
    return len - int64_t(n);
}

// n characters off the start (n > 0) or -n spaces in front (n < 0).
static int64_t del_start(uint8_t *p, int64_t len, int32_t n) {
    if (n > 0) {
        if (n >= len) return 0;
        memmove(p, p + n, size_t(len - n));
        return len - n;
    }
    int64_t m = -int64_t(n);
    memmove(p + m, p, size_t(len));
    memset(p, ' ', size_t(m));
    return len + m;
}

// n characters off the end (n > 0) or -n spaces after it (n < 0).
static int64_t del_end(uint8_t *p, int64_t len, int32_t n) {
    if (n > 0) return n >= len ? 0 : len - n;
    memset(p + len, ' ', size_t(-int64_t(n)));
    return len - int64_t(n);
}

// strdel(s, b, e): b characters off the start and e off the end; negative
// counts add spaces.  The removal is done before the padding.
void bi_strdel() {
    int32_t s = pila[sp - 2], b = pila[sp - 1], en = pila[sp];
    sp -= 2;
    pila[sp] = s;
    Dest to;
    if (!dest(s, &to)) return;
    int64_t len = dest_len(to);
    int64_t want = len - int64_t(b) - int64_t(en);
    bool start_first = en < b;
    // A removal that takes more than the string holds leaves the padding
    // longer than b + e predicts: every step must stay within the room.
    int64_t mid = start_first ? after_del(len, b) : after_del(len, en);
    int64_t last = start_first ? after_del(mid, en) : after_del(mid, b);
    if (want < 0 || want > to.room || mid > to.room || last > to.room) {
        e(err_string_overflow);
        return;
    }
    if (b == 0 && en == 0) return;
    if (start_first)
        len = del_end(to.p, del_start(to.p, len, b), en);
    else
        len = del_start(to.p, del_end(to.p, len, en), b);
    to.p[len] = 0;
}

// itoa(v): a scratch string holding v in decimal.
void bi_itoa() {
    int32_t slot = str_scratch();
    snprintf(reinterpret_cast<char *>(memb + size_t(slot) * 4), 12, "%d", pila[sp]);
    pila[sp] = slot;
}
