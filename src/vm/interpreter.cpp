// interpreter.cpp - nucleo_exec: the dispatch loop and every instruction;
// process creation, frames and returns; elimina_proceso; saved stacks.
//
// The loop keeps sp, ip and id in locals and writes them back to the globals
// before anything that may look at them (a built-in, a fatal exit) and when it
// returns.  Dispatch goes through the decoded entry of each word (see
// "decoded code" below): a computed goto to the handler of the instruction,
// or of the fused sequence, that starts there.  The plain handlers are
// generated from RYX_OPCODES; codes without an entry land on a label that
// does nothing.
#include "vm/interpreter.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "vm/builtins.h"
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
    int64_t want = id_init;
    if (want > int64_t(fetch_lim)) want = fetch_lim;
    if (want > int64_t(code_entries_max)) want = code_entries_max;
    if (want < 0) want = 0;
    if (code_entries && code_words == uint32_t(want) && code_block_len == iloc_len) return;
    auto drop = [] {
        free(code_entries);
        free(code_covered);
        code_entries = nullptr;
        code_covered = nullptr;
    };
    drop();
    code_words = 0;
    covered_lo = INT64_MAX, covered_hi = -1;
    if (want == 0) return;
    // fused_words_max entries more, never current (stamp 0), for the words
    // a sequence at the end of the area falls through to.
    code_entries =
        static_cast<CodeEntry *>(calloc(size_t(want) + fused_words_max, sizeof(CodeEntry)));
    code_covered = static_cast<uint8_t *>(calloc(size_t(want), 1));
    if (!code_entries || !code_covered) return drop(); // runs on the plain table alone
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
// PUSHG g (G, the word g).  The fused kinds:
//   CMPJ  PUSHL o; source; relation; JPF t     compare a local and branch
//   RELJ  relation; JPF t
//   BIN   source; binary operation
//   BIN2  PUSHL o; source; binary operation
//   SRCSET source; word set-op; POP
//   SETP  word set-op; POP
//   STEPL PUSHLA o; INC/DEC/POSTINC/POSTDEC; POP
//   STEPJ the same, then JMP t                  (the end of a counting loop)
//   SETL  PUSHLA o; source; STOREP              local = source
//   LSET  PUSHLA o; source; word set-op; POP    local op= source
//   LK    source; ADDK/SUBK/MULK/QUOTK k
//   ABIN2 PUSHLA o; PUSHL a; source; binary operation   (a local's address, then BIN2)
//   BIN2ADD PUSHL a; source; binary operation; ADD     (an index added to a base)
//   KADDSET, KSUBSET  PUSH k; binary operation; ADDSET (SUBSET); POP
//         (a word += or -= a value under a constant operation)
//   PROLOGUE  PTYPE t; [a no-op word]; NPAR n   a process or function's start
//   STRK  PUSH d; PUSH s; SSTORE or SADDSET; POP  a string set to or added a constant
#define FUSE_RELS(X, SRC)                                                                          \
    X(SRC, EQ, ==) X(SRC, NE, !=) X(SRC, GT, >) X(SRC, LT, <) X(SRC, LE, <=) X(SRC, GE, >=)
#define FUSE_BINOPS(X, SRC)                                                                        \
    X(SRC, OR, x | y)                                                                              \
    X(SRC, XOR, x ^ y)                                                                             \
    X(SRC, AND, x &y)                                                                              \
    X(SRC, EQ, x == y)                                                                             \
    X(SRC, NE, x != y)                                                                             \
    X(SRC, GT, x > y)                                                                              \
    X(SRC, LT, x < y)                                                                              \
    X(SRC, LE, x <= y)                                                                             \
    X(SRC, GE, x >= y)                                                                             \
    X(SRC, ADD, w_add(x, y))                                                                       \
    X(SRC, SUB, w_sub(x, y))                                                                       \
    X(SRC, MUL, w_mul(x, y))                                                                       \
    X(SRC, QUOT, QUOT_##SRC(x, y))                                                                 \
    X(SRC, MOD, MOD_##SRC(x, y))                                                                   \
    X(SRC, SHR, w_shr(x, y))                                                                       \
    X(SRC, SHL, w_shl(x, y))
#define FUSE_SETOPS(X, SRC)                                                                        \
    X(SRC, ADDSET, w_add)                                                                          \
    X(SRC, SUBSET, w_sub)                                                                          \
    X(SRC, MULSET, w_mul)                                                                          \
    X(SRC, QUOTSET, QUOT_##SRC)                                                                    \
    X(SRC, MODSET, MOD_##SRC)                                                                      \
    X(SRC, ANDSET, w_and)                                                                          \
    X(SRC, ORSET, w_or)                                                                            \
    X(SRC, XORSET, w_xor)                                                                          \
    X(SRC, SHRSET, w_shr)                                                                          \
    X(SRC, SHLSET, w_shl)
#define FUSE_CONSTOPS(X, SRC)                                                                      \
    X(SRC, ADDK, w_add) X(SRC, SUBK, w_sub) X(SRC, MULK, w_mul) X(SRC, QUOTK, QUOT_K)
#define FUSE_STRINGS(X) X(SSTORE, str_store) X(SADDSET, str_append)
#define FUSE_STEPS(X) X(INC, 1, false) X(DEC, -1, false) X(POSTINC, 1, true) X(POSTDEC, -1, true)
#define FUSE_SOURCES(X, LIST) LIST(X, K) LIST(X, L) LIST(X, G)
// The same with KP: a constant whose divisions are not decoded (no room).
#define FUSE_SOURCES_P(X, LIST) LIST(X, KP) LIST(X, L) LIST(X, G)

enum FusedKind : uint16_t {
    fk_plain,
#define FK_SRC_OP(SRC, NAME, F) fk_CMPJ_##SRC##_##NAME,
    FUSE_SOURCES(FK_SRC_OP, FUSE_RELS)
#undef FK_SRC_OP
#define FK_SRC_OP(SRC, NAME, F) fk_BIN_##SRC##_##NAME,
        FUSE_SOURCES(FK_SRC_OP, FUSE_BINOPS)
#undef FK_SRC_OP
#define FK_SRC_OP(SRC, NAME, F) fk_SRCSET_##SRC##_##NAME,
            FUSE_SOURCES(FK_SRC_OP, FUSE_SETOPS)
#undef FK_SRC_OP
#define FK_SRC_OP(SRC, NAME, F) fk_BIN2_##SRC##_##NAME,
                FUSE_SOURCES(FK_SRC_OP, FUSE_BINOPS)
#undef FK_SRC_OP
#define FK_SRC_OP(SRC, NAME, F) fk_LSET_##SRC##_##NAME,
                    FUSE_SOURCES(FK_SRC_OP, FUSE_SETOPS)
#undef FK_SRC_OP
#define FK_OP(SRC, NAME, F) fk_RELJ_##NAME,
                        FUSE_RELS(FK_OP, NOSRC)
#undef FK_OP
#define FK_OP(SRC, NAME, F) fk_SETP_##NAME,
                            FUSE_SETOPS(FK_OP, NOSRC)
#undef FK_OP
#define FK_STEP(NAME, D, POST) fk_STEPL_##NAME, fk_STEPJ_##NAME,
                                FUSE_STEPS(FK_STEP)
#undef FK_STEP
#define FK_SRC_OP(SRC, NAME, F) fk_ABIN2_##SRC##_##NAME,
                                    FUSE_SOURCES_P(FK_SRC_OP, FUSE_BINOPS)
#undef FK_SRC_OP
#define FK_SRC_OP(SRC, NAME, F) fk_BIN2ADD_##SRC##_##NAME,
                                        FUSE_SOURCES(FK_SRC_OP, FUSE_BINOPS)
#undef FK_SRC_OP
#define FK_SRC_OP(SRC, NAME, F) fk_KADDSET_##NAME, fk_KSUBSET_##NAME,
                                            FUSE_BINOPS(FK_SRC_OP, K)
#undef FK_SRC_OP
#define FK_SRC_OP(SRC, NAME, F) fk_LK_##SRC##_##NAME,
                                                FUSE_SOURCES(FK_SRC_OP, FUSE_CONSTOPS)
#undef FK_SRC_OP
#define FK_STR(NAME, F) fk_STRK_##NAME,
                                                    FUSE_STRINGS(FK_STR)
#undef FK_STR
                                                        fk_SETL_K,
    fk_SETL_L,
    fk_SETL_G,
    fk_PROLOGUE,       // PTYPE; no-op; NPAR
    fk_PROLOGUE_TIGHT, // PTYPE; NPAR
    fk_count
};

// Lookup tables from operation codes to fused kinds (0: none), filled once.
static uint16_t kind_cmpj[3][opcode_limit], kind_bin[3][opcode_limit], kind_srcset[3][opcode_limit];
static uint16_t kind_bin2[3][opcode_limit], kind_lset[3][opcode_limit], kind_lk[3][opcode_limit];
static uint16_t kind_abin2[3][opcode_limit], kind_bin2add[3][opcode_limit];
static uint16_t kind_kaddset[opcode_limit], kind_ksubset[opcode_limit];
static uint16_t kind_relj[opcode_limit], kind_setp[opcode_limit], kind_stepl[opcode_limit];
static uint16_t kind_stepj[opcode_limit];

static void fill_kinds() {
#define FILL(SRC, NAME, F) kind_cmpj[src_##SRC][op_##NAME] = fk_CMPJ_##SRC##_##NAME;
    enum { src_K, src_L, src_G };
    FUSE_SOURCES(FILL, FUSE_RELS)
#undef FILL
#define FILL(SRC, NAME, F) kind_bin[src_##SRC][op_##NAME] = fk_BIN_##SRC##_##NAME;
    FUSE_SOURCES(FILL, FUSE_BINOPS)
#undef FILL
#define FILL(SRC, NAME, F) kind_srcset[src_##SRC][op_##NAME] = fk_SRCSET_##SRC##_##NAME;
    FUSE_SOURCES(FILL, FUSE_SETOPS)
#undef FILL
#define FILL(SRC, NAME, F) kind_bin2[src_##SRC][op_##NAME] = fk_BIN2_##SRC##_##NAME;
    FUSE_SOURCES(FILL, FUSE_BINOPS)
#undef FILL
#define FILL(SRC, NAME, F) kind_lset[src_##SRC][op_##NAME] = fk_LSET_##SRC##_##NAME;
    FUSE_SOURCES(FILL, FUSE_SETOPS)
#undef FILL
    enum { src_KP };
#define FILL(SRC, NAME, F) kind_abin2[src_##SRC][op_##NAME] = fk_ABIN2_##SRC##_##NAME;
    FUSE_SOURCES_P(FILL, FUSE_BINOPS)
#undef FILL
#define FILL(SRC, NAME, F) kind_bin2add[src_##SRC][op_##NAME] = fk_BIN2ADD_##SRC##_##NAME;
    FUSE_SOURCES(FILL, FUSE_BINOPS)
#undef FILL
#define FILL(SRC, NAME, F)                                                                         \
    kind_kaddset[op_##NAME] = fk_KADDSET_##NAME, kind_ksubset[op_##NAME] = fk_KSUBSET_##NAME;
    FUSE_BINOPS(FILL, K)
#undef FILL
#define FILL(SRC, NAME, F) kind_lk[src_##SRC][op_##NAME] = fk_LK_##SRC##_##NAME;
    FUSE_SOURCES(FILL, FUSE_CONSTOPS)
#undef FILL
#define FILL(SRC, NAME, F) kind_relj[op_##NAME] = fk_RELJ_##NAME;
    FUSE_RELS(FILL, NOSRC)
#undef FILL
#define FILL(SRC, NAME, F) kind_setp[op_##NAME] = fk_SETP_##NAME;
    FUSE_SETOPS(FILL, NOSRC)
#undef FILL
#define FILL(NAME, D, POST)                                                                        \
    kind_stepl[op_##NAME] = fk_STEPL_##NAME, kind_stepj[op_##NAME] = fk_STEPJ_##NAME;
    FUSE_STEPS(FILL)
#undef FILL
}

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
    if (op0 == op_PUSHL && avail >= 7 && op(5) == op_JPF && s2 >= 0 && kind_cmpj[s2][op(4)] &&
        own(w[1]) && src(s2, w[3]) && in_area(w[6])) {
        kind = kind_cmpj[s2][op(4)], words = 7, k0 = w[1], k1 = w[3], k2 = w[6];
    } else if (op0 == op_PUSHLA && avail >= 7 && op(2) == op_PUSHL && s4 >= 0 &&
               kind_abin2[s4][op(6)] && own(w[3]) && src(s4, w[5])) {
        kind = kind_abin2[s4][op(6)], words = 7, k0 = w[1], k1 = w[3], k2 = w[5];
    } else if (op0 == op_PUSHL && avail >= 6 && s2 >= 0 && kind_bin2add[s2][op(4)] &&
               op(5) == op_ADD && own(w[1]) && src(s2, w[3]) && div_ok(s2, op(4), w[3])) {
        kind = kind_bin2add[s2][op(4)], words = 6, k0 = w[1], k1 = w[3];
        if (s2 == 0 && is_division(op(4))) divisor = &k1;
    } else if (op0 == op_PUSHLA && avail >= 6 && s2 >= 0 && kind_lset[s2][op(4)] &&
               op(5) == op_POP && own(w[1]) && src(s2, w[3]) && div_ok(s2, op(4), w[3])) {
        kind = kind_lset[s2][op(4)], words = 6, k0 = w[1], k1 = w[3];
        if (s2 == 0 && is_division(op(4))) divisor = &k1;
    } else if (op0 == op_PUSHL && avail >= 5 && s2 >= 0 && kind_bin2[s2][op(4)] && own(w[1]) &&
               src(s2, w[3]) && div_ok(s2, op(4), w[3])) {
        kind = kind_bin2[s2][op(4)], words = 5, k0 = w[1], k1 = w[3];
        if (s2 == 0 && is_division(op(4))) divisor = &k1;
    } else if (op0 == op_PUSH && avail >= 5 && op(4) == op_POP &&
               (op(3) == op_ADDSET || op(3) == op_SUBSET) && kind_kaddset[op(2)] &&
               div_ok(0, op(2), w[1])) {
        kind = op(3) == op_ADDSET ? kind_kaddset[op(2)] : kind_ksubset[op(2)];
        words = 5, k0 = w[1];
        if (is_division(op(2))) divisor = &k0;
    } else if (op0 == op_PUSHLA && avail >= 5 && s2 >= 0 && op(4) == op_STOREP && own(w[1]) &&
               src(s2, w[3])) {
        kind = fk_SETL_K + s2, words = 5, k0 = w[1], k1 = w[3];
    } else if (op0 == op_PUSH && avail >= 6 && op(2) == op_PUSH && op(5) == op_POP &&
               (op(4) == op_SSTORE || op(4) == op_SADDSET)) {
        kind = op(4) == op_SSTORE ? fk_STRK_SSTORE : fk_STRK_SADDSET;
        words = 6, k0 = w[1], k1 = w[3];
    } else if (s0 >= 0 && avail >= 4 && op(3) == op_POP && kind_srcset[s0][op(2)] &&
               src(s0, w[1]) && div_ok(s0, op(2), w[1])) {
        kind = kind_srcset[s0][op(2)], words = 4, k0 = w[1];
        if (s0 == 0 && is_division(op(2))) divisor = &k0;
    } else if (op0 == op_PUSHLA && avail >= 6 && kind_stepj[op(2)] && op(3) == op_POP &&
               op(4) == op_JMP && own(w[1]) && in_area(w[5])) {
        kind = kind_stepj[op(2)], words = 6, k0 = w[1], k1 = jump_to = w[5];
    } else if (op0 == op_PUSHLA && avail >= 4 && kind_stepl[op(2)] && op(3) == op_POP &&
               own(w[1])) {
        kind = kind_stepl[op(2)], words = 4, k0 = w[1];
    } else if (s0 >= 0 && avail >= 4 && kind_lk[s0][op(2)] && src(s0, w[1]) &&
               div_ok(0, op(2), w[3])) {
        kind = kind_lk[s0][op(2)], words = 4, k0 = w[1], k1 = w[3];
        if (is_division(op(2))) divisor = &k1;
    } else if (op0 == op_PTYPE && avail >= 5 && opcode_info(op(2)).name == nullptr &&
               op(3) == op_NPAR) {
        kind = fk_PROLOGUE, words = 5, k0 = w[1], k1 = w[4];
    } else if (op0 == op_PTYPE && avail >= 4 && op(2) == op_NPAR) {
        kind = fk_PROLOGUE_TIGHT, words = 4, k0 = w[1], k1 = w[3];
    } else if (s0 >= 0 && avail >= 3 && kind_bin[s0][op(2)] && src(s0, w[1]) &&
               div_ok(s0, op(2), w[1])) {
        kind = kind_bin[s0][op(2)], words = 3, k0 = w[1];
        if (s0 == 0 && is_division(op(2))) divisor = &k0;
    } else if (kind_relj[op0] && avail >= 3 && op(1) == op_JPF && in_area(w[2])) {
        kind = kind_relj[op0], words = 3, k0 = jump_to = w[2];
    } else if (kind_setp[op0] && avail >= 2 && op(1) == op_POP) {
        kind = kind_setp[op0], words = 2;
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
#define FUSED_LABEL(SRC, NAME, F) fused[fk_CMPJ_##SRC##_##NAME] = &&F_CMPJ_##SRC##_##NAME;
        FUSE_SOURCES(FUSED_LABEL, FUSE_RELS)
#undef FUSED_LABEL
#define FUSED_LABEL(SRC, NAME, F) fused[fk_BIN_##SRC##_##NAME] = &&F_BIN_##SRC##_##NAME;
        FUSE_SOURCES(FUSED_LABEL, FUSE_BINOPS)
#undef FUSED_LABEL
#define FUSED_LABEL(SRC, NAME, F) fused[fk_SRCSET_##SRC##_##NAME] = &&F_SRCSET_##SRC##_##NAME;
        FUSE_SOURCES(FUSED_LABEL, FUSE_SETOPS)
#undef FUSED_LABEL
#define FUSED_LABEL(SRC, NAME, F) fused[fk_BIN2_##SRC##_##NAME] = &&F_BIN2_##SRC##_##NAME;
        FUSE_SOURCES(FUSED_LABEL, FUSE_BINOPS)
#undef FUSED_LABEL
#define FUSED_LABEL(SRC, NAME, F) fused[fk_LSET_##SRC##_##NAME] = &&F_LSET_##SRC##_##NAME;
        FUSE_SOURCES(FUSED_LABEL, FUSE_SETOPS)
#undef FUSED_LABEL
#define FUSED_LABEL(SRC, NAME, F) fused[fk_RELJ_##NAME] = &&F_RELJ_##NAME;
        FUSE_RELS(FUSED_LABEL, NOSRC)
#undef FUSED_LABEL
#define FUSED_LABEL(SRC, NAME, F) fused[fk_SETP_##NAME] = &&F_SETP_##NAME;
        FUSE_SETOPS(FUSED_LABEL, NOSRC)
#undef FUSED_LABEL
#define FUSED_LABEL(NAME, D, POST)                                                                 \
    fused[fk_STEPL_##NAME] = &&F_STEPL_##NAME, fused[fk_STEPJ_##NAME] = &&F_STEPJ_##NAME;
        FUSE_STEPS(FUSED_LABEL)
#undef FUSED_LABEL
#define FUSED_LABEL(SRC, NAME, F) fused[fk_ABIN2_##SRC##_##NAME] = &&F_ABIN2_##SRC##_##NAME;
        FUSE_SOURCES_P(FUSED_LABEL, FUSE_BINOPS)
#undef FUSED_LABEL
#define FUSED_LABEL(SRC, NAME, F) fused[fk_BIN2ADD_##SRC##_##NAME] = &&F_BIN2ADD_##SRC##_##NAME;
        FUSE_SOURCES(FUSED_LABEL, FUSE_BINOPS)
#undef FUSED_LABEL
#define FUSED_LABEL(SRC, NAME, F)                                                                  \
    fused[fk_KADDSET_##NAME] = &&F_KADDSET_##NAME, fused[fk_KSUBSET_##NAME] = &&F_KSUBSET_##NAME;
        FUSE_BINOPS(FUSED_LABEL, K)
#undef FUSED_LABEL
#define FUSED_LABEL(SRC, NAME, F) fused[fk_LK_##SRC##_##NAME] = &&F_LK_##SRC##_##NAME;
        FUSE_SOURCES(FUSED_LABEL, FUSE_CONSTOPS)
#undef FUSED_LABEL
#define FUSED_LABEL(NAME, F) fused[fk_STRK_##NAME] = &&F_STRK_##NAME;
        FUSE_STRINGS(FUSED_LABEL)
#undef FUSED_LABEL
        fused[fk_PROLOGUE] = &&F_PROLOGUE;
        fused[fk_PROLOGUE_TIGHT] = &&F_PROLOGUE_TIGHT;
        fused[fk_SETL_K] = &&F_SETL_K;
        fused[fk_SETL_L] = &&F_SETL_L;
        fused[fk_SETL_G] = &&F_SETL_G;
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
    {BODY(true, __VA_ARGS__)}
#define RECORD_STORE(rec, a)                                                                       \
    if (rec) {                                                                                     \
        RECORD_OUTSIDE(a);                                                                         \
    }

#define F_CMPJ(SRC, NAME, REL)                                                                     \
    F_CMPJ_##SRC##_##NAME : {                                                                      \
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
    FUSE_SOURCES(F_CMPJ, FUSE_RELS)
#undef F_CMPJ

#define F_ABIN2(SRC, NAME, F)                                                                      \
    F_ABIN2_##SRC##_##NAME : {                                                                     \
        if (lsp > pila_size - 4) FALLBACK;                                                         \
        FUSED_BUDGET(4);                                                                           \
        const int32_t x = LOCAL(ce->k[1]), y = SRC_##SRC(ce->k[2]);                                \
        S[lsp + 1] = w_add(int32_t(lid), ce->k[0]);                                                \
        S[lsp + 3] = y;                                                                            \
        S[lsp + 2] = F;                                                                            \
        lsp += 2;                                                                                  \
        NEXT_AFTER(7);                                                                             \
    }
    FUSE_SOURCES_P(F_ABIN2, FUSE_BINOPS)
#undef F_ABIN2

#define F_BIN2ADD(SRC, NAME, F)                                                                    \
    F_BIN2ADD_##SRC##_##NAME : {                                                                   \
        if (lsp > pila_size - 3 || lsp < 1) FALLBACK;                                              \
        FUSED_BUDGET(4);                                                                           \
        const int32_t x = LOCAL(ce->k[0]), y = SRC_##SRC(ce->k[1]);                                \
        const int32_t r = F;                                                                       \
        S[lsp + 2] = y;                                                                            \
        S[lsp + 1] = r;                                                                            \
        S[lsp] = w_add(S[lsp], r);                                                                 \
        NEXT_AFTER(6);                                                                             \
    }
    FUSE_SOURCES(F_BIN2ADD, FUSE_BINOPS)
#undef F_BIN2ADD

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
#define F_KSET(LABEL, F, G)                                                                        \
    LABEL : {                                                                                      \
        if (lsp > pila_size - 2 || lsp < 2) FALLBACK;                                              \
        int32_t *const top = S + lsp;                                                              \
        const int32_t a = top[-1];                                                                 \
        STACK_TARGET(a, 5, KSET_BODY, F, G)                                                        \
    }
#define F_KADDSET(SRC, NAME, F) F_KSET(F_KADDSET_##NAME, F, w_add)
#define F_KSUBSET(SRC, NAME, F) F_KSET(F_KSUBSET_##NAME, F, w_sub)
    FUSE_BINOPS(F_KADDSET, K)
    FUSE_BINOPS(F_KSUBSET, K)
#undef F_KADDSET
#undef F_KSUBSET
#undef F_KSET
#undef KSET_BODY

#define F_BIN(SRC, NAME, F)                                                                        \
    F_BIN_##SRC##_##NAME : {                                                                       \
        if (lsp > pila_size - 2 || lsp < 1) FALLBACK;                                              \
        FUSED_BUDGET(2);                                                                           \
        const int32_t y = SRC_##SRC(ce->k[0]), x = S[lsp];                                         \
        S[lsp + 1] = y;                                                                            \
        S[lsp] = F;                                                                                \
        NEXT_AFTER(3);                                                                             \
    }
    FUSE_SOURCES(F_BIN, FUSE_BINOPS)
#undef F_BIN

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
#define F_SRCSET(SRC, NAME, F)                                                                     \
    F_SRCSET_##SRC##_##NAME : {                                                                    \
        if (lsp > pila_size - 2 || lsp < 1) FALLBACK;                                              \
        int32_t *const top = S + lsp;                                                              \
        const int32_t a = top[0];                                                                  \
        STACK_TARGET(a, 4, SRCSET_BODY, SRC, F)                                                    \
    }
    FUSE_SOURCES(F_SRCSET, FUSE_SETOPS)
#undef F_SRCSET
#undef SRCSET_BODY

#define F_BIN2(SRC, NAME, F)                                                                       \
    F_BIN2_##SRC##_##NAME : {                                                                      \
        if (lsp > pila_size - 3) FALLBACK;                                                         \
        FUSED_BUDGET(3);                                                                           \
        const int32_t x = LOCAL(ce->k[0]), y = SRC_##SRC(ce->k[1]);                                \
        S[lsp + 2] = y;                                                                            \
        S[++lsp] = F;                                                                              \
        NEXT_AFTER(5);                                                                             \
    }
    FUSE_SOURCES(F_BIN2, FUSE_BINOPS)
#undef F_BIN2

#define F_LSET(SRC, NAME, F)                                                                       \
    F_LSET_##SRC##_##NAME : {                                                                      \
        if (lsp > pila_size - 3) FALLBACK;                                                         \
        FUSED_BUDGET(4);                                                                           \
        const int32_t y = SRC_##SRC(ce->k[1]);                                                     \
        S[lsp + 2] = y;                                                                            \
        const int32_t r = F(LOCAL(ce->k[0]), y);                                                   \
        LOCAL(ce->k[0]) = r;                                                                       \
        S[lsp + 1] = r;                                                                            \
        NEXT_AFTER(6);                                                                             \
    }
    FUSE_SOURCES(F_LSET, FUSE_SETOPS)
#undef F_LSET

#define F_LK(SRC, NAME, F)                                                                         \
    F_LK_##SRC##_##NAME : {                                                                        \
        if (lsp > pila_size - 2) FALLBACK;                                                         \
        FUSED_BUDGET(2);                                                                           \
        const int32_t x = SRC_##SRC(ce->k[0]), y = ce->k[1];                                       \
        S[++lsp] = F(x, y);                                                                        \
        NEXT_AFTER(4);                                                                             \
    }
    FUSE_SOURCES(F_LK, FUSE_CONSTOPS)
#undef F_LK

    // PTYPE t; the no-op word counts against the budget like a jump; NPAR n.
#define PROLOGUE_BODY(WORDS)                                                                       \
    m[lid + loc::type_code] = ce->k[0];                                                            \
    inicio_privadas = m[hdr::public_len];                                                          \
    m[lid + loc::param_count] = ce->k[1];                                                          \
    m[lid + loc::param_next] = w_sub(int32_t(lsp + 1), ce->k[1]);                                  \
    NEXT_AFTER(WORDS);
F_PROLOGUE:
    if (budget < 1 + FUSED_COUNTED(2)) FALLBACK;
    budget -= 1 + FUSED_COUNTED(2);
    PROLOGUE_BODY(5)
F_PROLOGUE_TIGHT:
    FUSED_BUDGET(2);
    PROLOGUE_BODY(4)
#undef PROLOGUE_BODY

#define F_RELJ(SRC, NAME, REL)                                                                     \
    F_RELJ_##NAME : {                                                                              \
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
    FUSE_RELS(F_RELJ, NOSRC)
#undef F_RELJ

#define SETP_BODY(REC, F)                                                                          \
    FUSED_BUDGET(2);                                                                               \
    const int32_t r = F(m[a], top[0]);                                                             \
    m[a] = r;                                                                                      \
    RECORD_STORE(REC, a);                                                                          \
    top[-1] = r;                                                                                   \
    lsp -= 2;                                                                                      \
    NEXT_AFTER(2);
#define F_SETP(SRC, NAME, F)                                                                       \
    F_SETP_##NAME : {                                                                              \
        if (lsp < 2) FALLBACK;                                                                     \
        int32_t *const top = S + lsp;                                                              \
        const int32_t a = top[-1];                                                                 \
        STACK_TARGET(a, 2, SETP_BODY, F)                                                           \
    }
    FUSE_SETOPS(F_SETP, NOSRC)
#undef F_SETP
#undef SETP_BODY

#define F_STEPL(NAME, D, POST)                                                                     \
    F_STEPL_##NAME : {                                                                             \
        if (lsp > pila_size - 2) FALLBACK;                                                         \
        FUSED_BUDGET(3);                                                                           \
        const int32_t old = LOCAL(ce->k[0]), now = w_add(old, D);                                  \
        LOCAL(ce->k[0]) = now;                                                                     \
        S[lsp + 1] = POST ? old : now;                                                             \
        NEXT_AFTER(4);                                                                             \
    }
    FUSE_STEPS(F_STEPL)
#undef F_STEPL

#define F_STEPJ(NAME, D, POST)                                                                     \
    F_STEPJ_##NAME : {                                                                             \
        if (lsp > pila_size - 2) FALLBACK;                                                         \
        FUSED_BUDGET(4);                                                                           \
        const int32_t old = LOCAL(ce->k[0]), now = w_add(old, D);                                  \
        LOCAL(ce->k[0]) = now;                                                                     \
        S[lsp + 1] = POST ? old : now;                                                             \
        JUMP_DECODED(ce->k[1]);                                                                    \
    }
    FUSE_STEPS(F_STEPJ)
#undef F_STEPJ

    // The string operation runs as the plain one would; its fault is the
    // plain one's, raised with the stack and lip as at the operation.  When it
    // has written into decoded code, the run goes on at the POP, fetched
    // afresh.
#define F_STRK(NAME, F)                                                                            \
    F_STRK_##NAME : {                                                                              \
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
    FUSE_STRINGS(F_STRK)
#undef F_STRK

#define F_SETL(SRC)                                                                                \
    F_SETL_##SRC : {                                                                               \
        if (lsp > pila_size - 3) FALLBACK;                                                         \
        FUSED_BUDGET(3);                                                                           \
        const int32_t y = SRC_##SRC(ce->k[1]);                                                     \
        S[lsp + 1] = int32_t(lid + ce->k[0]);                                                      \
        S[lsp + 2] = y;                                                                            \
        LOCAL(ce->k[0]) = y;                                                                       \
        NEXT_AFTER(5);                                                                             \
    }
    F_SETL(K)
    F_SETL(L)
    F_SETL(G)
#undef F_SETL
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
