// interpreter.cpp - nucleo_exec: the decoded code, the fused sequences and
// the dispatch loop.
//
// The loop keeps sp, ip and id in locals and writes them back to the globals
// before anything that may look at them (a built-in, a fatal exit) and when it
// returns.  Dispatch goes through the decoded entry of each word (see
// "decoded code" below): a computed goto to the handler of the instruction,
// or of the fused sequence, that starts there.  The plain handlers are those
// of vm/plain_handlers.h, reached through a table generated from RYX_OPCODES;
// codes without an entry land on a label that does nothing.
#include "vm/interpreter.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "vm/builtins.h"
#include "vm/ceiling.h"
#include "vm/debugger.h"
#include "vm/exec_parts.h"
#include "vm/exit.h"
#include "vm/image.h"
#include "vm/memory.h"
#include "vm/opcodes.h"
#include "vm/processes.h"
#include "vm/string_ops.h"
#include "vm/trace.h"
#include "vm/turn_order.h"

// ---------------------------------------------------------------- decoded code
// Words of the image below the first process block are decoded once into
// code_entries[]: the handler of the instruction at that word, or of a fused
// sequence of instructions starting there, with the sequence's operands.  An
// entry holds a copy of the words it was decoded from and is used only while
// its stamp equals code_epoch.  The epoch moves on whenever mem may have
// changed where code was decoded: at every entry to nucleo_exec, after every
// built-in and budget poll, and on a store of the loop into a decoded word
// (code_covered).  A stale entry is checked against mem word by word and
// decoded again if anything differs, so a store into code takes effect on
// the next fetch.  Every word has its own entry: a jump may land anywhere,
// including inside a fused sequence.  Words above the decoded area run
// through the plain table, as do the fallbacks of fused handlers.

constexpr int fused_words_max = 7;              // CMPJ
constexpr uint32_t code_entries_max = 1u << 20; // words decoded at most

struct CodeEntry {
    const void *h;  // handler label
    uint64_t stamp; // code_epoch when raw[] last matched mem
    int32_t k[4];   // operands of a fused sequence
    uint8_t words;  // words covered; 0: never decoded
    uint16_t kind;  // fused kind, 0 for a plain instruction
    int32_t raw[fused_words_max];
};

static_assert(sizeof(CodeEntry) == 64, "an entry fills one cache line");

static CodeEntry *code_entries = nullptr;
static uint8_t *code_covered = nullptr; // 1: the word is part of some entry
static uint32_t code_words = 0;         // words with an entry
static int32_t code_block_len = 0;      // iloc_len the entries were decoded for
static uint64_t code_epoch = 1;
static int64_t covered_lo = INT64_MAX, covered_hi = -1; // covered words lie in lo .. hi

// Sizes the decoded area for the loaded image: the words below the first
// process block, within the fetch limit.  The tables are kept while the size
// and the block length stay, since an entry is only used after its words are
// found unchanged (what the decoder took for granted depends on both).
static void code_fit(uint32_t fetch_lim) {
    // Under --debug nothing is decoded: every instruction passes the debugger.
    int64_t want = debugging ? 0 : id_init;
    if (want > int64_t(fetch_lim)) want = fetch_lim;
    if (want > int64_t(code_entries_max)) want = code_entries_max;
    if (want < 0) want = 0;
    if (code_entries && code_words == uint32_t(want) && code_block_len == iloc_len) return;
    auto drop = [] {
        held_free(code_entries);
        held_free(code_covered);
        code_entries = nullptr;
        code_covered = nullptr;
    };
    drop();
    code_words = 0;
    covered_lo = INT64_MAX, covered_hi = -1;
    if (want == 0) return;
    // fused_words_max entries more, never current (stamp 0), for the words
    // a sequence at the end of the area falls through to.
    // Counted against the memory ceiling, as the image is: past it the loop
    // runs on the plain table alone.
    code_entries = static_cast<CodeEntry *>(
        held_alloc((size_t(want) + fused_words_max) * sizeof(CodeEntry), true));
    code_covered = static_cast<uint8_t *>(held_alloc(size_t(want), true));
    if (!code_entries || !code_covered) return drop();
    code_words = uint32_t(want);
    code_block_len = iloc_len;
}

// Stores of the loop into words a .. a+n-1: decoded entries there go stale.
static void code_store_range(int64_t a, int64_t n) {
    if (n <= 0 || a > covered_hi || a + n <= covered_lo) return;
    const int64_t lo = a < covered_lo ? covered_lo : a;
    const int64_t hi = a + n > covered_hi + 1 ? covered_hi + 1 : a + n;
    if (lo < hi && memchr(code_covered + lo, 1, size_t(hi - lo))) code_epoch++;
}
// A store into the string at d: its header word and its room.
static void code_store_string(int32_t d) {
    if (d < 0 || d - 1 > covered_hi) return;
    if (d >= 1 && uint32_t(d) < mem_words) { // a string with a header: its capacity is at hand
        const uint32_t h = uint32_t(mem[d - 1]);
        if ((h >> 20) == string_magic) return code_store_range(d - 1, ((h & 0xFFFFF) + 5) / 4 + 1);
    }
    const int64_t room = str_room(d);
    if (room < 0) return; // nothing is written
    code_store_range(d > 0 ? d - 1 : 0, (room + 1 + 3) / 4 + 1);
}

// ---------------------------------------------------------------- fused sequences
// A source pushes one value: PUSH k (K), PUSHL o (L, the local at id + o) or
// PUSHG g (G, the word g).  RYX_FUSED is the one list of the fused kinds, a
// family a row; from it come the kinds (fk_<family>_<source>_<op> for a
// family taken by source and operation, fk_<family>_<op> for one taken by
// operation, fk_<family> for one alone), the decoder's lookup tables
// (kind_<family>[source][op] or kind_<family>[op]: the kind, 0 for none),
// the loop's handler table and its handlers, labelled F_<kind without fk_>,
// each the body FUSED_<family> expanded for its member.  A row without a
// body, or a body without a row, does not compile.
//
// BY_SOURCE(family, sources, operations), BY_OP(family, source, operations),
// ALONE(family):
#define RYX_FUSED(BY_SOURCE, BY_OP, ALONE)                                                         \
    BY_SOURCE(CMPJ, FUSE_SOURCES, FUSE_RELS)     /* PUSHL o; source; relation; JPF t */            \
    BY_SOURCE(BIN, FUSE_SOURCES, FUSE_BINOPS)    /* source; binary operation */                    \
    BY_SOURCE(SRCSET, FUSE_SOURCES, FUSE_SETOPS) /* source; word set-op; POP */                    \
    BY_SOURCE(BIN2, FUSE_SOURCES, FUSE_BINOPS)   /* PUSHL o; source; binary operation */           \
    BY_SOURCE(LSET, FUSE_SOURCES, FUSE_SETOPS)   /* PUSHLA o; source; set-op; POP: local op= */    \
    BY_SOURCE(SETL, FUSE_SOURCES, FUSE_STORE)    /* PUSHLA o; source; STOREP: local = source */    \
    BY_SOURCE(LK, FUSE_SOURCES, FUSE_CONSTOPS)   /* source; ADDK/SUBK/MULK/QUOTK k */              \
    /* PUSHLA o; PUSHL a; source; binary operation (a local's address, then BIN2) */               \
    BY_SOURCE(ABIN2, FUSE_SOURCES_P, FUSE_BINOPS)                                                  \
    /* PUSHL a; source; binary operation; ADD (an index added to a base) */                        \
    BY_SOURCE(BIN2ADD, FUSE_SOURCES, FUSE_BINOPS)                                                  \
    BY_OP(RELJ, NOSRC, FUSE_RELS)    /* relation; JPF t */                                         \
    BY_OP(SETP, NOSRC, FUSE_SETOPS)  /* word set-op; POP */                                        \
    BY_OP(STEPL, NOSRC, FUSE_STEPS)  /* PUSHLA o; INC/DEC/POSTINC/POSTDEC; POP */                  \
    BY_OP(STEPJ, NOSRC, FUSE_STEPS)  /* the same, then JMP t (the end of a counting loop) */       \
    BY_OP(STRK, NOSRC, FUSE_STRINGS) /* PUSH d; PUSH s; SSTORE or SADDSET; POP */                  \
    /* PUSH k; binary operation; ADDSET (SUBSET); POP: a word += (-=) a constant operation */      \
    BY_OP(KADDSET, K, FUSE_BINOPS)                                                                 \
    BY_OP(KSUBSET, K, FUSE_BINOPS)                                                                 \
    ALONE(PROLOGUE)       /* PTYPE t; a no-op word; NPAR n: a process or function's start */       \
    ALONE(PROLOGUE_TIGHT) /* PTYPE t; NPAR n */

// The members of a family: X(family, source, operation, what the operation
// does...) for each.
#define FUSE_SOURCES(X, FAM, OPS) OPS(X, FAM, K) OPS(X, FAM, L) OPS(X, FAM, G)
// The same with KP: a constant whose divisions are not decoded (no room).
#define FUSE_SOURCES_P(X, FAM, OPS) OPS(X, FAM, KP) OPS(X, FAM, L) OPS(X, FAM, G)
#define FUSE_RELS(X, FAM, SRC)                                                                     \
    X(FAM, SRC, EQ, ==)                                                                            \
    X(FAM, SRC, NE, !=)                                                                            \
    X(FAM, SRC, GT, >)                                                                             \
    X(FAM, SRC, LT, <)                                                                             \
    X(FAM, SRC, LE, <=)                                                                            \
    X(FAM, SRC, GE, >=)
#define FUSE_BINOPS(X, FAM, SRC)                                                                   \
    X(FAM, SRC, OR, x | y)                                                                         \
    X(FAM, SRC, XOR, x ^ y)                                                                        \
    X(FAM, SRC, AND, x &y)                                                                         \
    X(FAM, SRC, EQ, x == y)                                                                        \
    X(FAM, SRC, NE, x != y)                                                                        \
    X(FAM, SRC, GT, x > y)                                                                         \
    X(FAM, SRC, LT, x < y)                                                                         \
    X(FAM, SRC, LE, x <= y)                                                                        \
    X(FAM, SRC, GE, x >= y)                                                                        \
    X(FAM, SRC, ADD, w_add(x, y))                                                                  \
    X(FAM, SRC, SUB, w_sub(x, y))                                                                  \
    X(FAM, SRC, MUL, w_mul(x, y))                                                                  \
    X(FAM, SRC, QUOT, QUOT_##SRC(x, y))                                                            \
    X(FAM, SRC, MOD, MOD_##SRC(x, y))                                                              \
    X(FAM, SRC, SHR, w_shr(x, y))                                                                  \
    X(FAM, SRC, SHL, w_shl(x, y))
#define FUSE_SETOPS(X, FAM, SRC)                                                                   \
    X(FAM, SRC, ADDSET, w_add)                                                                     \
    X(FAM, SRC, SUBSET, w_sub)                                                                     \
    X(FAM, SRC, MULSET, w_mul)                                                                     \
    X(FAM, SRC, QUOTSET, QUOT_##SRC)                                                               \
    X(FAM, SRC, MODSET, MOD_##SRC)                                                                 \
    X(FAM, SRC, ANDSET, w_and)                                                                     \
    X(FAM, SRC, ORSET, w_or)                                                                       \
    X(FAM, SRC, XORSET, w_xor)                                                                     \
    X(FAM, SRC, SHRSET, w_shr)                                                                     \
    X(FAM, SRC, SHLSET, w_shl)
#define FUSE_CONSTOPS(X, FAM, SRC)                                                                 \
    X(FAM, SRC, ADDK, w_add)                                                                       \
    X(FAM, SRC, SUBK, w_sub) X(FAM, SRC, MULK, w_mul) X(FAM, SRC, QUOTK, QUOT_K)
#define FUSE_STORE(X, FAM, SRC) X(FAM, SRC, STOREP)
#define FUSE_STRINGS(X, FAM, SRC) X(FAM, SRC, SSTORE, str_store) X(FAM, SRC, SADDSET, str_append)
// step, then whether the old value is pushed
#define FUSE_STEPS(X, FAM, SRC)                                                                    \
    X(FAM, SRC, INC, 1, false)                                                                     \
    X(FAM, SRC, DEC, -1, false)                                                                    \
    X(FAM, SRC, POSTINC, 1, true)                                                                  \
    X(FAM, SRC, POSTDEC, -1, true)

// RYX_FUSED with the row forms NAME_BY_SOURCE, NAME_BY_OP and NAME_ALONE;
// each generated list defines them, and the member forms they walk with.
#define FUSED_ROWS(NAME) RYX_FUSED(NAME##_BY_SOURCE, NAME##_BY_OP, NAME##_ALONE)
enum { src_K, src_L, src_G, src_KP = src_K };

#define KIND_BY_SOURCE(FAM, SOURCES, OPS) SOURCES(KIND_OF_SOURCE, FAM, OPS)
#define KIND_BY_OP(FAM, SRC, OPS) OPS(KIND_OF_OP, FAM, SRC)
#define KIND_ALONE(FAM) fk_##FAM,
#define KIND_OF_SOURCE(FAM, SRC, NAME, ...) fk_##FAM##_##SRC##_##NAME,
#define KIND_OF_OP(FAM, SRC, NAME, ...) fk_##FAM##_##NAME,
enum FusedKind : uint16_t { fk_plain, FUSED_ROWS(KIND) fk_count };

// The decoder's lookup tables from operation codes to fused kinds, filled once.
#define TABLE_BY_SOURCE(FAM, SOURCES, OPS) static uint16_t kind_##FAM[3][opcode_limit];
#define TABLE_BY_OP(FAM, SRC, OPS) static uint16_t kind_##FAM[opcode_limit];
#define TABLE_ALONE(FAM)
FUSED_ROWS(TABLE)

#define FILL_BY_SOURCE(FAM, SOURCES, OPS) SOURCES(FILL_OF_SOURCE, FAM, OPS)
#define FILL_BY_OP(FAM, SRC, OPS) OPS(FILL_OF_OP, FAM, SRC)
#define FILL_ALONE(FAM)
#define FILL_OF_SOURCE(FAM, SRC, NAME, ...)                                                        \
    kind_##FAM[src_##SRC][op_##NAME] = fk_##FAM##_##SRC##_##NAME;
#define FILL_OF_OP(FAM, SRC, NAME, ...) kind_##FAM[op_##NAME] = fk_##FAM##_##NAME;
static void fill_kinds() { FUSED_ROWS(FILL) }

// Division by a constant k decoded once: with M = 2^64 / |k| rounded up
// (|k| >= 2), the quotient of any 32-bit |x| is the high word of M * |x| and
// the remainder the high word of (M * |x| mod 2^64) * |k|.  M is 0 for the
// divisors the wrapping rules treat apart (0, 1, -1), which are not decoded.
static uint64_t divisor_magic(int32_t k) {
    const uint32_t ak = k < 0 ? 0u - uint32_t(k) : uint32_t(k);
    return ak >= 2 ? UINT64_MAX / ak + 1 : 0;
}
static inline int32_t quot_by(int32_t x, int32_t k, uint64_t magic) {
    const uint32_t ax = x < 0 ? 0u - uint32_t(x) : uint32_t(x);
    const uint32_t q = uint32_t((unsigned __int128)magic * ax >> 64);
    return (x < 0) != (k < 0) ? int32_t(0u - q) : int32_t(q);
}
static inline int32_t mod_by(int32_t x, int32_t k, uint64_t magic) {
    const uint32_t ax = x < 0 ? 0u - uint32_t(x) : uint32_t(x);
    const uint32_t ak = k < 0 ? 0u - uint32_t(k) : uint32_t(k);
    const uint32_t r = uint32_t((unsigned __int128)(magic * ax) * ak >> 64);
    return x < 0 ? int32_t(0u - r) : int32_t(r);
}
// The magic of a decoded constant divisor, kept in k[2] and k[3].
static inline uint64_t entry_magic(const CodeEntry *e) {
    return uint64_t(uint32_t(e->k[2])) | uint64_t(uint32_t(e->k[3])) << 32;
}

// The entry of a decoded jump target, kept in k[2] and k[3] (the table does
// not move while its entries live).
static inline void set_target_entry(CodeEntry *e, CodeEntry *t) { memcpy(&e->k[2], &t, sizeof t); }
[[maybe_unused]] static inline CodeEntry *target_entry(const CodeEntry *e) {
    CodeEntry *t;
    memcpy(&t, &e->k[2], sizeof t);
    return t;
}

// The operations that divide: their constant divisors are decoded into a multiplier.
static inline bool is_division(int op) {
    return op == op_QUOT || op == op_MOD || op == op_QUOTSET || op == op_MODSET || op == op_QUOTK;
}

// 0, 1, 2 for the sources PUSH, PUSHL, PUSHG; -1 otherwise.
static inline int source_of(int op) {
    return op == op_PUSH ? 0 : op == op_PUSHL ? 1 : op == op_PUSHG ? 2 : -1;
}

// Decodes the word at x into e: the longest fused sequence that starts there
// and lies wholly in the decoded area, else the plain instruction.
static void decode_entry(CodeEntry *e, int32_t x) {
    const int32_t *w = mem + x;
    const int64_t avail = int64_t(code_words) - x;
    auto op = [&](int i) { return i < avail ? int(w[i] & 0xFF) : 0; };
    int kind = fk_plain, words = 1;
    int32_t k0 = 0, k1 = 0, k2 = 0;
    const int32_t *divisor = nullptr; // a constant divisor: k[2], k[3] get its magic
    int32_t jump_to = -1;             // a jump target: k[2], k[3] get its entry
    const int op0 = op(0), s0 = source_of(op0), s2 = source_of(op(2));
    const int s4 = source_of(op(4));
    // What the fused handlers take for granted, so that they need not check
    // it: a local lies in the running process's block (which is inside mem
    // and holds no code), a global read and a jump target lie in the decoded
    // area, and a constant divisor is one whose division is decoded.
    // Sequences that break this run as plain instructions.
    auto own = [](int32_t o) { return o >= 0 && o < iloc_len; };
    auto in_area = [](int32_t a) { return a >= 0 && uint32_t(a) < code_words; };
    auto src = [&](int s, int32_t v) { return s == 0 || (s == 1 ? own(v) : in_area(v)); };
    // Only a constant (source 0) divisor is decoded into a multiplier.
    auto div_ok = [](int s, int o, int32_t k) {
        return s != 0 || !is_division(o) || divisor_magic(k) != 0;
    };
    if (op0 == op_PUSHL && avail >= 7 && op(5) == op_JPF && s2 >= 0 && kind_CMPJ[s2][op(4)] &&
        own(w[1]) && src(s2, w[3]) && in_area(w[6])) {
        kind = kind_CMPJ[s2][op(4)], words = 7, k0 = w[1], k1 = w[3], k2 = w[6];
    } else if (op0 == op_PUSHLA && avail >= 7 && op(2) == op_PUSHL && s4 >= 0 &&
               kind_ABIN2[s4][op(6)] && own(w[3]) && src(s4, w[5])) {
        kind = kind_ABIN2[s4][op(6)], words = 7, k0 = w[1], k1 = w[3], k2 = w[5];
    } else if (op0 == op_PUSHL && avail >= 6 && s2 >= 0 && kind_BIN2ADD[s2][op(4)] &&
               op(5) == op_ADD && own(w[1]) && src(s2, w[3]) && div_ok(s2, op(4), w[3])) {
        kind = kind_BIN2ADD[s2][op(4)], words = 6, k0 = w[1], k1 = w[3];
        if (s2 == 0 && is_division(op(4))) divisor = &k1;
    } else if (op0 == op_PUSHLA && avail >= 6 && s2 >= 0 && kind_LSET[s2][op(4)] &&
               op(5) == op_POP && own(w[1]) && src(s2, w[3]) && div_ok(s2, op(4), w[3])) {
        kind = kind_LSET[s2][op(4)], words = 6, k0 = w[1], k1 = w[3];
        if (s2 == 0 && is_division(op(4))) divisor = &k1;
    } else if (op0 == op_PUSHL && avail >= 5 && s2 >= 0 && kind_BIN2[s2][op(4)] && own(w[1]) &&
               src(s2, w[3]) && div_ok(s2, op(4), w[3])) {
        kind = kind_BIN2[s2][op(4)], words = 5, k0 = w[1], k1 = w[3];
        if (s2 == 0 && is_division(op(4))) divisor = &k1;
    } else if (op0 == op_PUSH && avail >= 5 && op(4) == op_POP &&
               (op(3) == op_ADDSET || op(3) == op_SUBSET) && kind_KADDSET[op(2)] &&
               div_ok(0, op(2), w[1])) {
        kind = op(3) == op_ADDSET ? kind_KADDSET[op(2)] : kind_KSUBSET[op(2)];
        words = 5, k0 = w[1];
        if (is_division(op(2))) divisor = &k0;
    } else if (op0 == op_PUSHLA && avail >= 5 && s2 >= 0 && kind_SETL[s2][op(4)] && own(w[1]) &&
               src(s2, w[3])) {
        kind = kind_SETL[s2][op(4)], words = 5, k0 = w[1], k1 = w[3];
    } else if (op0 == op_PUSH && avail >= 6 && op(2) == op_PUSH && op(5) == op_POP &&
               kind_STRK[op(4)]) {
        kind = kind_STRK[op(4)];
        words = 6, k0 = w[1], k1 = w[3];
    } else if (s0 >= 0 && avail >= 4 && op(3) == op_POP && kind_SRCSET[s0][op(2)] &&
               src(s0, w[1]) && div_ok(s0, op(2), w[1])) {
        kind = kind_SRCSET[s0][op(2)], words = 4, k0 = w[1];
        if (s0 == 0 && is_division(op(2))) divisor = &k0;
    } else if (op0 == op_PUSHLA && avail >= 6 && kind_STEPJ[op(2)] && op(3) == op_POP &&
               op(4) == op_JMP && own(w[1]) && in_area(w[5])) {
        kind = kind_STEPJ[op(2)], words = 6, k0 = w[1], k1 = jump_to = w[5];
    } else if (op0 == op_PUSHLA && avail >= 4 && kind_STEPL[op(2)] && op(3) == op_POP &&
               own(w[1])) {
        kind = kind_STEPL[op(2)], words = 4, k0 = w[1];
    } else if (s0 >= 0 && avail >= 4 && kind_LK[s0][op(2)] && src(s0, w[1]) &&
               div_ok(0, op(2), w[3])) {
        kind = kind_LK[s0][op(2)], words = 4, k0 = w[1], k1 = w[3];
        if (is_division(op(2))) divisor = &k1;
    } else if (op0 == op_PTYPE && avail >= 5 && opcode_info(op(2)).name == nullptr &&
               op(3) == op_NPAR) {
        kind = fk_PROLOGUE, words = 5, k0 = w[1], k1 = w[4];
    } else if (op0 == op_PTYPE && avail >= 4 && op(2) == op_NPAR) {
        kind = fk_PROLOGUE_TIGHT, words = 4, k0 = w[1], k1 = w[3];
    } else if (s0 >= 0 && avail >= 3 && kind_BIN[s0][op(2)] && src(s0, w[1]) &&
               div_ok(s0, op(2), w[1])) {
        kind = kind_BIN[s0][op(2)], words = 3, k0 = w[1];
        if (s0 == 0 && is_division(op(2))) divisor = &k0;
    } else if (kind_RELJ[op0] && avail >= 3 && op(1) == op_JPF && in_area(w[2])) {
        kind = kind_RELJ[op0], words = 3, k0 = jump_to = w[2];
    } else if (kind_SETP[op0] && avail >= 2 && op(1) == op_POP) {
        kind = kind_SETP[op0], words = 2;
    }
    e->k[0] = k0, e->k[1] = k1, e->k[2] = k2, e->k[3] = 0;
    if (jump_to >= 0) set_target_entry(e, code_entries + jump_to);
    if (divisor) {
        const uint64_t magic = divisor_magic(*divisor);
        e->k[2] = int32_t(uint32_t(magic)), e->k[3] = int32_t(uint32_t(magic >> 32));
    }
    e->kind = uint16_t(kind);
    e->words = uint8_t(words);
    for (int i = 0; i < words; i++) {
        e->raw[i] = w[i];
        code_covered[x + i] = 1;
    }
    if (x < covered_lo) covered_lo = x;
    if (x + words - 1 > covered_hi) covered_hi = x + words - 1;
}

// True when the words under e are still those it was decoded from.
static inline bool entry_current(const CodeEntry *e, int32_t x) {
    if (e->words == 0) return false;
    for (int i = 0; i < e->words; i++)
        if (mem[x + i] != e->raw[i]) return false;
    return true;
}

// ---------------------------------------------------------------- instruction macros
// The pieces of nucleo_exec.  They expand inside it and use its locals: m (mem),
// mb and mw (its byte and 16-bit views), S (pila), lim (mem_words), fetch_lim,
// the decoded area (cc, cwords, ce the entry dispatched, epoch the stamp of
// current entries) and the cached registers lsp, lip, lid and budget.  OP names the instruction
// for fault lines (op_OP); each instruction's label L_<name> is written where
// its body is, so every instruction can be found by its name.

#define SYNC() (sp = lsp, ip = lip, id = lid, exec_budget = budget)
// Stores that may land in another process's block are recorded for the
// scheduler (STORED: word a; STORED_RANGE: words a .. a+n-1; STORED_STRING: the
// destination string at d).  OWN(b): b runs now, its own stores are re-read
// after the turn.
// Stores into decoded code make every entry stale (code_epoch).
// A store into the running process's own block needs neither.
// A store outside the running block: into the decoded area (which lies below
// every block) it may make entries stale, elsewhere the scheduler may need it.
#define RECORD_OUTSIDE(a)                                                                          \
    if (uint64_t(int64_t(a)) < cwords) {                                                           \
        if (covered[a]) epoch = ++code_epoch;                                                      \
    } else                                                                                         \
        sched_store(a)
#define STORED(a)                                                                                  \
    do {                                                                                           \
        if (uint64_t(int64_t(a) - lid) >= own_len) {                                               \
            RECORD_OUTSIDE(a);                                                                     \
        }                                                                                          \
    } while (0)
#define STORED_RANGE(a, n)                                                                         \
    do {                                                                                           \
        sched_store_range(a, n);                                                                   \
        code_store_range(a, n);                                                                    \
        epoch = code_epoch;                                                                        \
    } while (0)
#define STORED_STRING(d)                                                                           \
    do {                                                                                           \
        sched_store_string(d);                                                                     \
        code_store_string(d);                                                                      \
        epoch = code_epoch;                                                                        \
    } while (0)
// After anything outside the loop ran (a built-in, the budget poll).
#define OUTSIDE_RAN() (epoch = ++code_epoch)
#define OWN(b) (sched_own = (b), sched_touch(b))
// Fuzz builds count every instruction against the execution limit, so no
// input can run long on straight-line code; other builds count jumps only.
#ifdef RYX_COUNT_EVERY_INSTRUCTION
#define COUNT_INSTRUCTION()                                                                        \
    if (--budget < 0) {                                                                            \
        SYNC();                                                                                    \
        budget_point();                                                                            \
        budget = exec_budget;                                                                      \
        OUTSIDE_RAN();                                                                             \
    }
// A fused sequence of n instructions runs only if none of them would reach
// the budget point; else its first instruction runs alone.
#define FUSED_BUDGET(n)                                                                            \
    if (budget < (n)-1) FALLBACK;                                                                  \
    budget -= (n)-1;
#define FUSED_COUNTED(n) (n)
#else
#define COUNT_INSTRUCTION()
#define FUSED_BUDGET(n)
#define FUSED_COUNTED(n) 0
#endif
// The jump to a handler.  Each handler ends in its own indirect jump, so that
// each is predicted on its own; clang, whose optimiser takes minutes over a
// function with hundreds of them, gets one shared jump instead (it builds the
// fuzz targets, where speed matters less).
#ifdef __clang__
#define GOTO_HANDLER(h)                                                                            \
    do {                                                                                           \
        handler = (h);                                                                             \
        goto dispatch;                                                                             \
    } while (0)
#else
#define GOTO_HANDLER(h) goto *(h)
#endif
// Runs the handler of ce, the entry of word lip, when it is current; a stale
// entry is checked (or decoded) first.  A handler starts with lip on the word
// after the instruction.
#define RUN_ENTRY()                                                                                \
    if (ce->stamp != epoch) goto refresh;                                                          \
    lip++;                                                                                         \
    GOTO_HANDLER(ce->h)
// Dispatch of word lip: words above the decoded area go through the plain
// table.  The count comes before the entry is looked at: the budget point may
// run a poll that rewrites the code.
#define NEXT                                                                                       \
    do {                                                                                           \
        if (uint32_t(lip) >= cwords) goto plain_fetch;                                             \
        COUNT_INSTRUCTION()                                                                        \
        ce = cc + lip;                                                                             \
        RUN_ENTRY();                                                                               \
    } while (0)
// Dispatch where lip is known to have an entry, so that the bound check is
// left out (the area is followed by entries that are never current, which
// send lip to the plain table): NEXT_IN for a jump target the decoder
// checked, NEXT_AFTER(n) for the word after the fused sequence of n words
// that ce is the entry of, JUMP_DECODED(target) for a decoded jump whose
// target's entry ce holds.  Fuzz builds, which count every instruction
// before its entry is looked at, keep the full form.
#ifdef RYX_COUNT_EVERY_INSTRUCTION
#define NEXT_IN NEXT
#define NEXT_AFTER(n)                                                                              \
    do {                                                                                           \
        lip += (n)-1;                                                                              \
        NEXT;                                                                                      \
    } while (0)
#define JUMP_DECODED(target)                                                                       \
    do {                                                                                           \
        JUMP(target);                                                                              \
        NEXT;                                                                                      \
    } while (0)
#else
#define NEXT_IN                                                                                    \
    do {                                                                                           \
        ce = cc + lip;                                                                             \
        RUN_ENTRY();                                                                               \
    } while (0)
#define NEXT_AFTER(n)                                                                              \
    do {                                                                                           \
        lip += (n)-1;                                                                              \
        ce += (n);                                                                                 \
        RUN_ENTRY();                                                                               \
    } while (0)
#define JUMP_DECODED(target)                                                                       \
    do {                                                                                           \
        JUMP(target);                                                                              \
        ce = target_entry(ce);                                                                     \
        RUN_ENTRY();                                                                               \
    } while (0)
#endif
// A fused handler whose checks fail runs its first instruction alone.
#define FALLBACK GOTO_HANDLER(table[m[lip - 1] & 0xFF])
#define JUMP(target)                                                                               \
    do {                                                                                           \
        lip = (target);                                                                            \
        if (--budget < 0) {                                                                        \
            SYNC();                                                                                \
            budget_point();                                                                        \
            budget = exec_budget;                                                                  \
            OUTSIDE_RAN();                                                                         \
        }                                                                                          \
    } while (0)
#include "vm/handler_pieces.h"

void nucleo_exec() {
    static void *table[opcode_limit];
    static const void *fused[fk_count];
    if (!table[0]) {
        for (auto &t : table) t = &&L_NOP;
#define RYX_LABEL(code, name, operands) table[code] = &&L_##name;
        RYX_OPCODES(RYX_LABEL)
#undef RYX_LABEL
#define LABEL_BY_SOURCE(FAM, SOURCES, OPS) SOURCES(LABEL_OF_SOURCE, FAM, OPS)
#define LABEL_BY_OP(FAM, SRC, OPS) OPS(LABEL_OF_OP, FAM, SRC)
#define LABEL_ALONE(FAM) fused[fk_##FAM] = &&F_##FAM;
#define LABEL_OF_SOURCE(FAM, SRC, NAME, ...)                                                       \
    fused[fk_##FAM##_##SRC##_##NAME] = &&F_##FAM##_##SRC##_##NAME;
#define LABEL_OF_OP(FAM, SRC, NAME, ...) fused[fk_##FAM##_##NAME] = &&F_##FAM##_##NAME;
        FUSED_ROWS(LABEL)
        fill_kinds();
    }

    int32_t *const m = mem;
    uint8_t *const mb = reinterpret_cast<uint8_t *>(m); // memb and memw alias mem
    uint16_t *const mw = reinterpret_cast<uint16_t *>(m);
    int32_t *S = pila;
    asm("" : "+r"(S)); // kept in a register rather than rebuilt from its address
    const uint64_t lim = mem_words;
    const uint32_t fetch_lim = mem_words - 8; // room for the operands of any instruction
    code_fit(fetch_lim);
    CodeEntry *const cc = code_entries;
    const uint32_t cwords = code_words;
    const uint8_t *const covered = code_covered;
    CodeEntry *ce = cc;
    const uint64_t own_len = uint64_t(iloc_len); // words of a block
    // mem may have changed since the last run, unless the scheduler says not.
    uint64_t epoch = exec_code_current ? code_epoch : ++code_epoch;
    exec_code_current = false;
    // Word-sized registers: used as indices without a sign extension each time.
    intptr_t lsp = sp, lip = ip, lid = id;
    OWN(lid);
    int64_t budget = exec_budget;
#ifdef __clang__
    const void *handler = nullptr;
#endif

    NEXT;

#ifdef __clang__
dispatch:
    goto *handler;
#endif

plain_fetch:
    if (uint32_t(lip) >= fetch_lim) {
        SYNC();
        bad_fetch(lip);
    }
    // Under --debug every instruction comes here (nothing is decoded).
    if (debugging) {
        SYNC();
        debug_instruction();
        lsp = sp, lip = ip, lid = id, budget = exec_budget;
        OUTSIDE_RAN();
    }
    COUNT_INSTRUCTION()
    GOTO_HANDLER(table[m[lip++] & 0xFF]);

refresh:
    // ce, the entry of lip, is stale: checked against mem, decoded again when
    // a word differs.  Past the decoded area, the plain table.
    if (uint32_t(lip) >= cwords) goto plain_fetch;
    if (!entry_current(ce, lip)) {
        decode_entry(ce, lip);
        ce->h = ce->kind ? fused[ce->kind] : table[ce->raw[0] & 0xFF];
    }
    ce->stamp = epoch;
    lip++;
    GOTO_HANDLER(ce->h);

    // ------------------------------------------------------------ fused handlers
    // Each checks everything its instructions would check before it writes
    // anything, and leaves mem and the stack (the slots above sp included) as
    // the plain sequence would; any failing check, or a store that would land
    // inside the sequence, runs the first instruction alone.

// Source values: SRC_<S>(k), read without a check (the decoder took only
// locals of the running block and globals of the decoded area).
// Division and remainder by a decoded constant (K) or a value read (L, G).
#define QUOT_K(x, y) quot_by(x, y, entry_magic(ce))
#define MOD_K(x, y) mod_by(x, y, entry_magic(ce))
#define QUOT_L(x, y) w_quot(x, y)
#define MOD_L(x, y) w_mod(x, y)
#define QUOT_G(x, y) w_quot(x, y)
#define MOD_G(x, y) w_mod(x, y)
#define QUOT_NOSRC(x, y) w_quot(x, y) // set-ops with no source (SETP)
#define MOD_NOSRC(x, y) w_mod(x, y)
#define QUOT_KP(x, y) w_quot(x, y)
#define MOD_KP(x, y) w_mod(x, y)
#define SRC_KP(k) (k)
#define SRC_K(k) (k)
#define SRC_L(k) m[lid + (k)]
#define SRC_G(k) m[k]
// The local at offset k of the running block (the decoder checked k).
#define LOCAL(k) m[lid + (k)]
// BODY(rec, ...) stores at a, an address taken from the stack, for a fused
// sequence of n words.  A word of the running block needs no check and no
// record (rec false); any other must lie in mem and outside the sequence, and
// its store is recorded (RECORD_STORE, rec true).  Each case has its own copy
// of the body.
#define STACK_TARGET(a, n, BODY, ...)                                                              \
    if (uint64_t(int64_t(a) - lid) < own_len) {                                                    \
        BODY(false, __VA_ARGS__)                                                                   \
    }                                                                                              \
    if (uint64_t(int64_t(a)) >= lim || uint64_t(int64_t(a) - (lip - 1)) < uint64_t(n)) FALLBACK;   \
    { BODY(true, __VA_ARGS__) }
#define RECORD_STORE(rec, a)                                                                       \
    if (rec) {                                                                                     \
        RECORD_OUTSIDE(a);                                                                         \
    }

#define FUSED_CMPJ(SRC, NAME, REL)                                                                 \
    {                                                                                              \
        if (lsp > pila_size - 3) FALLBACK;                                                         \
        FUSED_BUDGET(4);                                                                           \
        const int32_t x = LOCAL(ce->k[0]), y = SRC_##SRC(ce->k[1]);                                \
        const int32_t r = x REL y;                                                                 \
        S[lsp + 2] = y;                                                                            \
        S[lsp + 1] = r;                                                                            \
        if (!r) {                                                                                  \
            JUMP(ce->k[2]);                                                                        \
            NEXT_IN;                                                                               \
        }                                                                                          \
        NEXT_AFTER(7);                                                                             \
    }

#define FUSED_ABIN2(SRC, NAME, F)                                                                  \
    {                                                                                              \
        if (lsp > pila_size - 4) FALLBACK;                                                         \
        FUSED_BUDGET(4);                                                                           \
        const int32_t x = LOCAL(ce->k[1]), y = SRC_##SRC(ce->k[2]);                                \
        S[lsp + 1] = w_add(int32_t(lid), ce->k[0]);                                                \
        S[lsp + 3] = y;                                                                            \
        S[lsp + 2] = F;                                                                            \
        lsp += 2;                                                                                  \
        NEXT_AFTER(7);                                                                             \
    }

#define FUSED_BIN2ADD(SRC, NAME, F)                                                                \
    {                                                                                              \
        if (lsp > pila_size - 3 || lsp < 1) FALLBACK;                                              \
        FUSED_BUDGET(4);                                                                           \
        const int32_t x = LOCAL(ce->k[0]), y = SRC_##SRC(ce->k[1]);                                \
        const int32_t r = F;                                                                       \
        S[lsp + 2] = y;                                                                            \
        S[lsp + 1] = r;                                                                            \
        S[lsp] = w_add(S[lsp], r);                                                                 \
        NEXT_AFTER(6);                                                                             \
    }

#define KSET_BODY(REC, F, G)                                                                       \
    FUSED_BUDGET(4);                                                                               \
    const int32_t x = top[0], y = ce->k[0];                                                        \
    const int32_t v = F;                                                                           \
    top[1] = y;                                                                                    \
    top[0] = v;                                                                                    \
    const int32_t r = G(m[a], v);                                                                  \
    m[a] = r;                                                                                      \
    RECORD_STORE(REC, a);                                                                          \
    top[-1] = r;                                                                                   \
    lsp -= 2;                                                                                      \
    NEXT_AFTER(5);
#define FUSED_KSET(F, G)                                                                           \
    {                                                                                              \
        if (lsp > pila_size - 2 || lsp < 2) FALLBACK;                                              \
        int32_t *const top = S + lsp;                                                              \
        const int32_t a = top[-1];                                                                 \
        STACK_TARGET(a, 5, KSET_BODY, F, G)                                                        \
    }
#define FUSED_KADDSET(SRC, NAME, F) FUSED_KSET(F, w_add)
#define FUSED_KSUBSET(SRC, NAME, F) FUSED_KSET(F, w_sub)

#define FUSED_BIN(SRC, NAME, F)                                                                    \
    {                                                                                              \
        if (lsp > pila_size - 2 || lsp < 1) FALLBACK;                                              \
        FUSED_BUDGET(2);                                                                           \
        const int32_t y = SRC_##SRC(ce->k[0]), x = S[lsp];                                         \
        S[lsp + 1] = y;                                                                            \
        S[lsp] = F;                                                                                \
        NEXT_AFTER(3);                                                                             \
    }

#define SRCSET_BODY(REC, SRC, F)                                                                   \
    FUSED_BUDGET(3);                                                                               \
    const int32_t y = SRC_##SRC(ce->k[0]);                                                         \
    top[1] = y;                                                                                    \
    const int32_t r = F(m[a], y);                                                                  \
    m[a] = r;                                                                                      \
    RECORD_STORE(REC, a);                                                                          \
    top[0] = r;                                                                                    \
    lsp--;                                                                                         \
    NEXT_AFTER(4);
#define FUSED_SRCSET(SRC, NAME, F)                                                                 \
    {                                                                                              \
        if (lsp > pila_size - 2 || lsp < 1) FALLBACK;                                              \
        int32_t *const top = S + lsp;                                                              \
        const int32_t a = top[0];                                                                  \
        STACK_TARGET(a, 4, SRCSET_BODY, SRC, F)                                                    \
    }

#define FUSED_BIN2(SRC, NAME, F)                                                                   \
    {                                                                                              \
        if (lsp > pila_size - 3) FALLBACK;                                                         \
        FUSED_BUDGET(3);                                                                           \
        const int32_t x = LOCAL(ce->k[0]), y = SRC_##SRC(ce->k[1]);                                \
        S[lsp + 2] = y;                                                                            \
        S[++lsp] = F;                                                                              \
        NEXT_AFTER(5);                                                                             \
    }

#define FUSED_LSET(SRC, NAME, F)                                                                   \
    {                                                                                              \
        if (lsp > pila_size - 3) FALLBACK;                                                         \
        FUSED_BUDGET(4);                                                                           \
        const int32_t y = SRC_##SRC(ce->k[1]);                                                     \
        S[lsp + 2] = y;                                                                            \
        const int32_t r = F(LOCAL(ce->k[0]), y);                                                   \
        LOCAL(ce->k[0]) = r;                                                                       \
        S[lsp + 1] = r;                                                                            \
        NEXT_AFTER(6);                                                                             \
    }

#define FUSED_LK(SRC, NAME, F)                                                                     \
    {                                                                                              \
        if (lsp > pila_size - 2) FALLBACK;                                                         \
        FUSED_BUDGET(2);                                                                           \
        const int32_t x = SRC_##SRC(ce->k[0]), y = ce->k[1];                                       \
        S[++lsp] = F(x, y);                                                                        \
        NEXT_AFTER(4);                                                                             \
    }

    // PTYPE t; the no-op word counts against the budget like a jump; NPAR n.
#define PROLOGUE_BODY(WORDS)                                                                       \
    m[lid + loc::type_code] = ce->k[0];                                                            \
    inicio_privadas = m[hdr::public_len];                                                          \
    m[lid + loc::param_count] = ce->k[1];                                                          \
    m[lid + loc::param_next] = w_sub(int32_t(lsp + 1), ce->k[1]);                                  \
    NEXT_AFTER(WORDS);
#define FUSED_PROLOGUE()                                                                           \
    if (budget < 1 + FUSED_COUNTED(2)) FALLBACK;                                                   \
    budget -= 1 + FUSED_COUNTED(2);                                                                \
    PROLOGUE_BODY(5)
#define FUSED_PROLOGUE_TIGHT()                                                                     \
    FUSED_BUDGET(2);                                                                               \
    PROLOGUE_BODY(4)

#define FUSED_RELJ(SRC, NAME, REL)                                                                 \
    {                                                                                              \
        if (lsp < 2) FALLBACK;                                                                     \
        FUSED_BUDGET(2);                                                                           \
        const int32_t r = S[lsp - 1] REL S[lsp];                                                   \
        S[lsp - 1] = r;                                                                            \
        lsp -= 2;                                                                                  \
        if (!r) {                                                                                  \
            JUMP_DECODED(ce->k[0]);                                                                \
        }                                                                                          \
        NEXT_AFTER(3);                                                                             \
    }

#define SETP_BODY(REC, F)                                                                          \
    FUSED_BUDGET(2);                                                                               \
    const int32_t r = F(m[a], top[0]);                                                             \
    m[a] = r;                                                                                      \
    RECORD_STORE(REC, a);                                                                          \
    top[-1] = r;                                                                                   \
    lsp -= 2;                                                                                      \
    NEXT_AFTER(2);
#define FUSED_SETP(SRC, NAME, F)                                                                   \
    {                                                                                              \
        if (lsp < 2) FALLBACK;                                                                     \
        int32_t *const top = S + lsp;                                                              \
        const int32_t a = top[-1];                                                                 \
        STACK_TARGET(a, 2, SETP_BODY, F)                                                           \
    }

#define FUSED_STEPL(SRC, NAME, D, POST)                                                            \
    {                                                                                              \
        if (lsp > pila_size - 2) FALLBACK;                                                         \
        FUSED_BUDGET(3);                                                                           \
        const int32_t old = LOCAL(ce->k[0]), now = w_add(old, D);                                  \
        LOCAL(ce->k[0]) = now;                                                                     \
        S[lsp + 1] = POST ? old : now;                                                             \
        NEXT_AFTER(4);                                                                             \
    }

#define FUSED_STEPJ(SRC, NAME, D, POST)                                                            \
    {                                                                                              \
        if (lsp > pila_size - 2) FALLBACK;                                                         \
        FUSED_BUDGET(4);                                                                           \
        const int32_t old = LOCAL(ce->k[0]), now = w_add(old, D);                                  \
        LOCAL(ce->k[0]) = now;                                                                     \
        S[lsp + 1] = POST ? old : now;                                                             \
        JUMP_DECODED(ce->k[1]);                                                                    \
    }

    // The string operation runs as the plain one would; its fault is the
    // plain one's, raised with the stack and lip as at the operation.  When it
    // has written into decoded code, the run goes on at the POP, fetched
    // afresh.
#define FUSED_STRK(SRC, NAME, F)                                                                   \
    {                                                                                              \
        if (lsp > pila_size - 3) FALLBACK;                                                         \
        FUSED_BUDGET(4);                                                                           \
        const int32_t d = ce->k[0], s = ce->k[1];                                                  \
        S[lsp + 1] = d;                                                                            \
        S[lsp + 2] = s;                                                                            \
        if (!F(d, s)) {                                                                            \
            lsp += 2, lip += 4;                                                                    \
            budget += FUSED_COUNTED(1);                                                            \
            STRING_FAULT(str_room(d) < 0 ? d : s, NAME);                                           \
        }                                                                                          \
        const uint64_t before = epoch;                                                             \
        STORED_STRING(d);                                                                          \
        if (epoch != before) {                                                                     \
            lsp += 1, lip += 4;                                                                    \
            budget += FUSED_COUNTED(1);                                                            \
            NEXT;                                                                                  \
        }                                                                                          \
        NEXT_AFTER(6);                                                                             \
    }

#define FUSED_SETL(SRC, NAME, ...)                                                                 \
    {                                                                                              \
        if (lsp > pila_size - 3) FALLBACK;                                                         \
        FUSED_BUDGET(3);                                                                           \
        const int32_t y = SRC_##SRC(ce->k[1]);                                                     \
        S[lsp + 1] = int32_t(lid + ce->k[0]);                                                      \
        S[lsp + 2] = y;                                                                            \
        LOCAL(ce->k[0]) = y;                                                                       \
        NEXT_AFTER(5);                                                                             \
    }

#define HANDLER_BY_SOURCE(FAM, SOURCES, OPS) SOURCES(HANDLER_OF_SOURCE, FAM, OPS)
#define HANDLER_BY_OP(FAM, SRC, OPS) OPS(HANDLER_OF_OP, FAM, SRC)
#define HANDLER_ALONE(FAM) F_##FAM : {FUSED_##FAM()}
#define HANDLER_OF_SOURCE(FAM, SRC, NAME, ...)                                                     \
    F_##FAM##_##SRC##_##NAME : FUSED_##FAM(SRC, NAME, __VA_ARGS__)
#define HANDLER_OF_OP(FAM, SRC, NAME, ...) F_##FAM##_##NAME : FUSED_##FAM(SRC, NAME, __VA_ARGS__)
    FUSED_ROWS(HANDLER)
#undef KSET_BODY
#undef SRCSET_BODY
#undef SETP_BODY
#undef PROLOGUE_BODY
#undef QUOT_K
#undef MOD_K
#undef QUOT_L
#undef MOD_L
#undef QUOT_G
#undef MOD_G
#undef QUOT_NOSRC
#undef MOD_NOSRC
#undef QUOT_KP
#undef MOD_KP
#undef SRC_KP
#undef SRC_K
#undef SRC_L
#undef SRC_G
#undef LOCAL
#undef STACK_TARGET
#undef RECORD_STORE

    // ------------------------------------------------------------ plain handlers
#include "vm/plain_handlers.h"

#undef SYNC
#undef NEXT
#undef FALLBACK
#undef GOTO_HANDLER
#undef FUSED_BUDGET
#undef FUSED_COUNTED
#undef OUTSIDE_RAN
#undef JUMP
}
