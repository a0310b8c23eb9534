// emitter.cpp - the image words of a laid-out program.
#include "assembler_internal.h"

#include <cstring>

#include "vm/opcodes.h"

namespace ryxasm {

// Turns the laid-out statements into the words of the image. The image starts as all zeros, then
// gets the template's two defaults and the pooled literals, and the statements follow in source
// order, with operands going through evaluate_word and results stored with put. It relies on the
// layout having run: imem sizes the array, and put checks no bounds, so offsets and word counts
// must already fit. A statement whose value fails is left and the loop goes on, so one run can
// report several errors.
static void put(Output &o, int64_t at, int32_t v) { o.w[size_t(at)] = v; }

// Writes the words at a block's start with one running address, so the count here must match what
// the layout set aside. The fixed part is 4 words (5 for a function), then 2 per parameter with
// how 0 and 3 for the others: a process with two plain parameters uses 8 words before its
// privates.
static bool emit_block_header(Assembler &a, Output &o, Stmt &st) {
    Block &b = a.blocks[st.block];
    int64_t at = a.code_base + st.offset;
    put(o, at++, op_PTYPE);
    put(o, at++, b.type_no);
    if (b.kind == b_function) put(o, at++, 0); // marks a function: the word at start + 2 is 0
    put(o, at++, op_NPAR);
    put(o, at++, int32_t(b.params.size()));
    for (const Param &p : b.params) {
        // A parameter is found like any operand, in the block's scope and then among the globals,
        // so it can be a private of the block or a public local.
        Symbol *s = lookup(a, p.name, st.block);
        int64_t v = 0;
        if (!s || !value_of(a, *s, p.name, b.line, v)) return false;
        if (p.how == 0) {
            put(o, at++, op_PARAML);
            put(o, at++, int32_t(v));
        } else {
            put(o, at++, op_PUSH);
            put(o, at++, int32_t(v));
            put(o, at++, p.how == 1 ? op_PARAM : op_SPARAM);
        }
    }
    int64_t skip = 0;
    int64_t data_at = -1; // address of the open PRIVDATA instruction
    // The operand of PRIVDATA is the address just past its values, known only once the run ends,
    // so it is filled in afterwards. With PRIVDATA at 110 and three values, `at` ends at 115 and
    // word 111 receives 115.
    auto close_data = [&] {
        if (data_at >= 0) put(o, data_at + 1, int32_t(at));
        data_at = -1;
    };
    for (int si : b.privates) {
        Stmt &ps = a.stmts[si];
        bool param = false;
        for (const Param &p : b.params)
            if (p.name == ps.name) param = true;
        // A private that is also a parameter gets no initial value here. It ends the open run and
        // its words add to the pending skip, so neighbours share one PRIVSKIP: two one-word
        // parameters and then `c = 5` give PRIVSKIP 2, PRIVDATA end, 5. A skip with nothing after
        // it is not written.
        if (param) {
            close_data();
            skip += ps.words;
            continue;
        }
        if (skip) {
            put(o, at++, op_PRIVSKIP);
            put(o, at++, int32_t(skip));
            skip = 0;
        }
        if (data_at < 0) {
            data_at = at;
            put(o, at++, op_PRIVDATA);
            at++;
        }
        // Words beyond the given values are 0: a table of 4 words with values 1, 2 writes 1, 2, 0,
        // 0.
        for (int64_t k = 0; k < ps.words; k++) {
            int32_t v = 0;
            if (k < int64_t(ps.args.size()) &&
                !evaluate_word(a, ps.args[size_t(k)], ps.line, st.block, v))
                return false;
            put(o, at++, v);
        }
    }
    close_data();
    return true;
}

void emit(Assembler &a, Output &o) {
    // Must come before the first evaluation, because labels, string addresses and `$` are refused
    // while this is false.
    a.emitting = true;
    // Zero is the value of whatever no statement writes, such as the tail of a table or the unused
    // characters of a string.
    o.w.assign(size_t(a.imem), 0);
    // Template: alive and drawn at full size unless the program says otherwise.
    o.w[size_t(a.iloc + loc::state)] = state_alive;
    o.w[size_t(a.iloc + loc::size)] = 100;
    for (const Literal &l : a.literals)
        memcpy(reinterpret_cast<uint8_t *>(&o.w[size_t(a.literal_base + l.offset)]), l.text.data(),
               l.text.size());
    // Index of the first program block, kept for the default entry at the end; a second one is an
    // error and does not replace it.
    int program = -1;
    for (size_t bi = 0; bi < a.blocks.size(); bi++) {
        if (a.blocks[bi].kind != b_program) continue;
        if (program >= 0) {
            a.error(a.blocks[bi].line, "a second 'program' (the first is on line %d)",
                    a.blocks[size_t(program)].line);
        } else {
            program = int(bi);
        }
    }
    for (Stmt &st : a.stmts) {
        // `$` in an instruction is the address of its opcode, not of the operand: at 500 it gives
        // 500 although the operand is word 501. The cases for .word and .global move it on for
        // each value.
        a.cur_address = a.code_base + st.offset;
        int32_t v = 0;
        switch (st.kind) {
        case s_instr: {
            int64_t at = a.code_base + st.offset;
            put(o, at++, st.opcode);
            // The parser leaves a name with no built-in number when a CALLB operand is spelled
            // like a name but is not a known built-in. A single word that names a symbol is still
            // a plain value, which can be told only now that all names are declared. A spelling
            // with a slash is more than one token and is always reported.
            if (st.builtin < 0 && !st.name.empty() &&
                (st.args[0].size() > 1 || !lookup(a, st.name, st.block))) {
                std::vector<std::string> names;
                for (const auto &[name, n] : a.builtins) names.push_back(name);
                a.error_at(st.line, st.name, "unknown built-in '%s'%s", st.name.c_str(),
                           did_you_mean(st.name, names).c_str());
                break;
            }
            // The source lists only the values, so the end address is added here: a statement at
            // 600 that takes 5 words gets 605.
            if (st.opcode == op_PRIVDATA) put(o, at++, int32_t(a.code_base + st.offset + st.words));
            for (const Expr &e : st.args) {
                if (st.builtin >= 0)
                    v = st.builtin;
                else if (!evaluate_word(a, e, st.line, st.block, v))
                    break;
                put(o, at++, v);
            }
            break;
        }
        case s_words: {
            int64_t at = a.code_base + st.offset;
            for (const Expr &e : st.args) {
                // Each value sees its own address, so `.word $, $` at 300 writes 300 and 301.
                a.cur_address = at;
                if (!evaluate_word(a, e, st.line, st.block, v)) break;
                put(o, at++, v);
            }
            break;
        }
        case s_begin:
            emit_block_header(a, o, st);
            break;
        case s_end:
            put(o, a.code_base + st.offset, op_RET);
            break;
        case s_global: {
            if (!st.words) break;
            int64_t at = a.data_base + st.offset;
            for (const Expr &e : st.args) {
                a.cur_address = at;
                // Block -1 limits the names to the global ones, even when the .global line stands
                // inside a block.
                if (!evaluate_word(a, e, st.line, -1, v)) break;
                put(o, at++, v);
            }
            break;
        }
        case s_string: {
            if (!st.words) break;
            int64_t at = a.data_base + st.offset;
            // The size must be a single number token by now. The first word joins the magic
            // number, from bit 20 up, with that size less one; the characters start in the next
            // word.
            put(o, at, int32_t((string_magic << 20) | uint32_t(st.size[0].num - 1)));
            memcpy(reinterpret_cast<uint8_t *>(&o.w[size_t(at + 1)]), st.text.data(),
                   st.text.size());
            break;
        }
        case s_local: {
            if (!st.words) break;
            int64_t at = a.iloc + loc::count + st.offset;
            for (const Expr &e : st.args) {
                if (!evaluate_word(a, e, st.line, -1, v)) break;
                put(o, at++, v);
            }
            break;
        }
        case s_default: {
            Symbol *s = lookup(a, st.name, -1);
            // Other kinds are refused because their values are not offsets into the template of
            // locals.
            if (!s || (s->kind != k_fixed_local && s->kind != k_local)) {
                a.error(st.line, "'%s' is not a public local", st.name.c_str());
                break;
            }
            int64_t off = 0;
            if (!value_of(a, *s, st.name, st.line, off)) break;
            // Statements run in source order, so a later .default replaces an earlier one, and
            // also the state and size set at the start.
            if (evaluate_word(a, st.args[0], st.line, -1, v)) put(o, a.iloc + off, v);
            break;
        }
        case s_init: {
            int64_t at;
            if (!evaluate(a, st.size, st.line, st.block, at)) break;
            // The end is exclusive: three values at glob::end - 3 are accepted, one word further
            // is not. The whole range is tested before the first word is written.
            if (at < glob::mouse || at + int64_t(st.args.size()) > glob::end) {
                a.error(st.line,
                        "'.init' writes words %lld..%lld, outside the predefined "
                        "globals (%d..%d)",
                        (long long)at, (long long)(at + int64_t(st.args.size()) - 1), glob::mouse,
                        glob::end - 1);
                break;
            }
            for (const Expr &e : st.args) {
                if (!evaluate_word(a, e, st.line, st.block, v)) break;
                put(o, at++, v);
            }
            break;
        }
        case s_header:
            if (evaluate_word(a, st.args[0], st.line, -1, v)) {
                o.header[st.opcode] = v;
                // The flag tells a field given as 0 from one that was not given.
                o.header_set[st.opcode] = true;
            }
            break;
        case s_codebyte: {
            int64_t c;
            if (!evaluate(a, st.args[0], st.line, -1, c)) break;
            if (c < 0 || c > 255) a.error(st.line, "a code byte is 0 to 255");
            o.code_byte = int(c);
            break;
        }
        case s_entry: {
            int64_t e;
            if (evaluate(a, st.args[0], st.line, -1, e)) {
                o.entry = e;
                o.entry_set = true;
            }
            break;
        }
        default:
            break;
        }
    }
    // Without .entry the program block's code is the start, or the first code word when there is
    // no program block.
    if (!o.entry_set)
        o.entry = program >= 0 ? a.code_base + a.blocks[size_t(program)].code_offset : a.code_base;
}

} // namespace ryxasm
