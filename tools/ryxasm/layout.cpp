// layout.cpp - placing data, strings, code and the local template.
#include "assembler_internal.h"

#include <algorithm>

#include "vm/opcodes.h"

namespace ryxasm {

// Size of a declaration: [n], [] from the values, or one word.
static bool decl_words(Assembler &a, const Stmt &st, int64_t &words) {
    if (!st.table) {
        // Without brackets the name is a single word, so more than one value is an error rather
        // than an implied table.
        if (st.args.size() > 1) {
            a.error(st.line, "'%s' takes one value; write '%s[%zu]' for a table", st.name.c_str(),
                    st.name.c_str(), st.args.size());
            return false;
        }
        words = 1;
        return true;
    }
    if (st.size.empty()) {
        if (st.args.empty()) {
            a.error(st.line, "'%s[]' needs values to give its size", st.name.c_str());
            return false;
        }
        words = int64_t(st.args.size());
        return true;
    }
    // This runs before emission, so a size can use constants but not labels or addresses.
    if (!evaluate(a, st.size, st.line, st.block, words)) return false;
    if (words < 1 || words > (1 << 22)) {
        a.error(st.line, "size of '%s' must be 1 to %d", st.name.c_str(), 1 << 22);
        return false;
    }
    if (int64_t(st.args.size()) > words) {
        a.error(st.line, "'%s' has %zu values for %lld words", st.name.c_str(), st.args.size(),
                (long long)words);
        return false;
    }
    return true;
}

// Words of a string variable: header word + characters + terminating zero.
static bool string_words(Assembler &a, Stmt &st, int64_t &chars, int64_t &words) {
    // A string declared without brackets holds up to 255 characters.
    chars = 255;
    if (st.table && !st.size.empty()) {
        if (!evaluate(a, st.size, st.line, st.block, chars)) return false;
        if (chars < 1 || chars > (1 << 20)) {
            a.error(st.line, "string '%s' must hold 1 to %d characters", st.name.c_str(), 1 << 20);
            return false;
        }
    } else if (st.table) {
        // Empty brackets take the capacity from the text, but at least 1, so an empty text still
        // gets a valid size.
        chars = std::max<int64_t>(1, int64_t(st.text.size()));
    }
    if (int64_t(st.text.size()) > chars) {
        a.error(st.line, "text of '%s' is longer than its %lld characters", st.name.c_str(),
                (long long)chars);
        return false;
    }
    // Adding 3 before dividing rounds the characters and their zero byte up to whole words.
    // Capacity 4 needs 5 bytes, so 1 + 2 = 3 words; capacity 255 needs 1 + 64 = 65.
    words = 1 + (chars + 1 + 3) / 4;
    return true;
}

// Words of a block's start-up code, deciding how each parameter is taken.
static int64_t header_words(Assembler &a, Block &b, int bi) {
    // PTYPE and NPAR with one operand each, plus the extra zero word of a function. Any change to
    // these counts must be matched in emit_block_header.
    int64_t n = 2 + (b.kind == b_function ? 1 : 0) + 2;
    for (Param &p : b.params) {
        Symbol *s = lookup(a, p.name, bi);
        if (!s) {
            a.error(b.line, "parameter '%s' is not declared (use a local, a private or a global)",
                    p.name.c_str());
            continue;
        }
        switch (s->kind) {
        case k_fixed_local:
        case k_local:
        case k_private:
            // Locals and privates are reached by offset, in two words. Globals and strings need
            // their address pushed first, which makes three.
            p.how = 0;
            n += 2;
            break;
        case k_fixed_global:
        case k_global:
            p.how = 1;
            n += 3;
            break;
        case k_string:
            p.how = 2;
            n += 3;
            break;
        default:
            a.error(b.line, "parameter '%s' is not a variable", p.name.c_str());
            break;
        }
    }
    // Private start values: PRIVDATA for runs of values, PRIVSKIP over parameters.
    bool pending_skip = false, in_data = false;
    // A parameter among the privates ends the current run. With a two-word private, a parameter
    // and a one-word private, the count is (2 + 2) + 2 + (2 + 1) = 9. A skip is counted only when
    // another value follows it.
    for (int si : b.privates) {
        Stmt &ps = a.stmts[si];
        bool param = false;
        for (const Param &p : b.params)
            if (p.name == ps.name) param = true;
        if (param) {
            if (in_data) in_data = false;
            if (!pending_skip) pending_skip = true;
            continue;
        }
        if (pending_skip) {
            n += 2;
            pending_skip = false;
        }
        if (!in_data) {
            n += 2;
            in_data = true;
        }
        n += ps.words;
    }
    return n;
}

// Largest program we lay out (words up to the end of the template).
static constexpr int64_t max_program_words = int64_t(1) << 24;

static void too_large(Assembler &a, int line) {
    a.error(line, "the program grows past %lld words here", (long long)max_program_words);
}

// Places everything in two passes. Declarations come first because header_words needs the size of
// each private before code can be measured. Offsets are relative to their section, since the bases
// depend on the totals and are computed last.
void layout(Assembler &a) {
    // Pass over the declarations: data offsets, own locals, privates.
    for (Stmt &st : a.stmts) {
        switch (st.kind) {
        case s_global: {
            if (!decl_words(a, st, st.words)) break;
            Symbol *s = lookup(a, st.name, -1);
            st.offset = a.data_words;
            s->value = st.offset;
            s->placed = true;
            a.data_words += st.words;
            break;
        }
        case s_string: {
            int64_t chars;
            if (!string_words(a, st, chars, st.words)) break;
            Symbol *s = lookup(a, st.name, -1);
            st.offset = a.data_words;
            // The symbol refers to the first character word, while st.offset keeps the header word
            // for emit.
            s->value = st.offset + 1;
            s->placed = true;
            // Replaces the size expression with the capacity just worked out, as one number token,
            // so emit can read it without evaluating again.
            st.size = Expr{{t_num, chars, ""}};
            a.data_words += st.words;
            break;
        }
        case s_local: {
            if (!decl_words(a, st, st.words)) break;
            Symbol *s = lookup(a, st.name, -1);
            st.offset = a.own_public;
            s->value = st.offset;
            s->placed = true;
            a.own_public += st.words;
            break;
        }
        case s_private: {
            if (!decl_words(a, st, st.words)) break;
            Block &b = a.blocks[st.block];
            Symbol &s = b.scope[st.name];
            // Private offsets start again at zero in each block. Only the largest total is kept:
            // blocks with 3 and 5 private words give a private_len of 5.
            st.offset = b.private_words;
            s.value = st.offset;
            s.placed = true;
            b.private_words += st.words;
            a.private_len = std::max(a.private_len, b.private_words);
            break;
        }
        default:
            break;
        }
        // Checked after each statement so the totals stop growing soon after the limit; a single
        // declaration adds at most about 1 << 22 words.
        if (a.data_words + a.own_public + a.private_len > max_program_words) {
            too_large(a, st.line);
            return;
        }
    }
    a.public_len = loc::count + a.own_public;
    for (Literal &l : a.literals) {
        l.offset = a.literal_words;
        // Room for the text and its zero byte, rounded up to words: 3 characters take one word, 4
        // take two.
        a.literal_words += int64_t(l.text.size() + 4) / 4;
    }
    // Code.
    int64_t pc = 0;
    for (Stmt &st : a.stmts) {
        switch (st.kind) {
        case s_instr:
            st.offset = pc;
            // PRIVDATA has no fixed length: it takes its opcode, an end address and its values.
            // Other instructions get their operand count from the opcode table.
            st.words = 1 + (st.opcode == op_PRIVDATA ? 1 + int64_t(st.args.size())
                                                     : opcode_info(st.opcode).operands);
            break;
        case s_words:
            st.offset = pc;
            st.words = int64_t(st.args.size());
            break;
        case s_label: {
            Symbol *s = lookup(a, st.name, st.block);
            st.offset = pc;
            if (s) { // a label whose declaration failed was reported already
                s->value = pc;
                s->placed = true;
            }
            break;
        }
        case s_begin: {
            Block &b = a.blocks[st.block];
            st.offset = pc;
            // Kept on the block as well as in the symbol, because emit uses it to find the default
            // entry.
            b.code_offset = pc;
            // A block whose name could not be declared was reported already.
            if (Symbol *s = lookup(a, b.name, -1)) {
                s->value = pc;
                s->placed = true;
            }
            st.words = header_words(a, b, st.block);
            break;
        }
        case s_end:
            st.offset = pc;
            st.words = 1;
            break;
        default:
            // Skips the advance of pc below, since the words of a declaration belong to data or
            // locals, not to code.
            continue;
        }
        pc += st.words;
        if (pc > max_program_words) {
            too_large(a, st.line);
            return;
        }
    }
    a.code_words = pc;
    // Sections follow one another: data, literals, code, local template. With data_base 100, 20
    // data words, 5 literal words, 50 code words and a public_len of 40, the literals start at
    // 120, code at 125 and the template at 175, and imem is 215. Privates are not part of the
    // image template.
    a.literal_base = a.data_base + a.data_words;
    a.code_base = a.literal_base + a.literal_words;
    a.iloc = a.code_base + a.code_words;
    a.imem = a.iloc + a.public_len;
    if (a.imem > max_program_words) too_large(a, a.stmts.empty() ? 1 : a.stmts.back().line);
}

} // namespace ryxasm
