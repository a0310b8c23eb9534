// stack_check.cpp - the warning for a stack that is deeper on one way into an
// instruction than on another (a value pushed and never used, such as a
// call's result without its POP in a loop, which grows the stack a word per
// turn until the run ends with a full stack).
//
// The check follows the emitted code from the entry and from the start of
// every process and function, counting the words the code has pushed since
// its process started: the instruction table's counts, the built-in table's
// argument counts, a process call's parameter count (its NPAR) and one word
// of result.  A frame instruction starts the count again from 0, as the
// process's next turn finds its stack empty; RET and RETV end a way, and a
// way through a call whose callee has no NPAR where it starts is not
// followed, nor a way past the exit built-in.  Where two ways bring different counts, the first
// instruction they share gets one warning, under its label; `.stack_varies label` lets a label be
// reached with any depth.
#include <cstdint>
#include <map>
#include <vector>

#include "assembler_internal.h"
#include "vm/builtins.h"
#include "vm/opcodes.h"

namespace ryxasm {

namespace {

struct Effect {
    int pops, pushes;
    bool ends = false; // the run ends there (the exit built-in)
};

// What CALLB n does to the stack; a number beyond the table does nothing.
Effect builtin_effect(int n) {
    if (n < 0 || n >= builtin_count) return {0, 0};
    const BuiltinHandler h = table_builtin_handler(n);
    return {builtin_arguments[n], h == bi_nothing ? 0 : 1, h == bi_exit};
}

constexpr int32_t unset = INT32_MIN;

struct Way {
    int64_t address;
    int32_t depth;
    int64_t from; // the instruction it came from, -1 for a start
};

struct Checker {
    Assembler &a;
    const std::vector<int32_t> &w;
    int64_t begin, end;         // the code's words
    std::vector<int32_t> depth; // per code word: the first depth it was reached with
    std::vector<int64_t> from;  // ... and where that way came from
    std::vector<int> line;      // per code word: its source line
    std::vector<bool> reported; // a warning given at this word
    std::vector<Way> todo;
    std::map<int64_t, const Stmt *> labels; // a label at an address (the first one)

    bool in_code(int64_t at) const { return at >= begin && at < end; }
    int32_t word(int64_t at) const { return w[size_t(at)]; }

    // The parameter count of the process or function starting at `at`: its
    // NPAR after PTYPE (and after the 0 word of a function); -1 when absent.
    int32_t parameters(int64_t at) const {
        if (!in_code(at + 3) || (word(at) & 0xFF) != op_PTYPE) return -1;
        if ((word(at + 2) & 0xFF) == op_NPAR) return word(at + 3);
        if (word(at + 2) == 0 && in_code(at + 4) && (word(at + 3) & 0xFF) == op_NPAR)
            return word(at + 4);
        return -1;
    }

    std::string came_from(int64_t at) const {
        if (at < 0) return "from its process's start";
        return "from line " + std::to_string(line[size_t(at - begin)]);
    }

    void reach(int64_t at, int32_t d, int64_t came) {
        if (!in_code(at)) return;
        const size_t i = size_t(at - begin);
        if (depth[i] == unset) {
            depth[i] = d;
            from[i] = came;
            todo.push_back({at, d, came});
            return;
        }
        if (depth[i] == d || reported[i]) return;
        reported[i] = true;
        auto label = labels.find(at);
        if (label != labels.end() &&
            a.stack_varies.count({label->second->block, label->second->name}))
            return;
        const bool deeper = d > depth[i];
        const int32_t gap = deeper ? d - depth[i] : depth[i] - d;
        const std::string deep_way = deeper ? came_from(came) : came_from(from[i]);
        const std::string shallow_way = deeper ? came_from(from[i]) : came_from(came);
        if (label != labels.end()) {
            const Stmt &l = *label->second;
            a.warning_at(l.line, l.name,
                         "the stack is %d word%s deeper at '%s' coming %s than %s (a value "
                         "left on the stack?); '.stack_varies %s' allows it",
                         gap, gap == 1 ? "" : "s", l.name.c_str(), deep_way.c_str(),
                         shallow_way.c_str(), l.name.c_str());
        } else {
            a.warning_at(line[i], "",
                         "the stack is %d word%s deeper here coming %s than %s (a value left "
                         "on the stack?)",
                         gap, gap == 1 ? "" : "s", deep_way.c_str(), shallow_way.c_str());
        }
    }

    // Follows one instruction to the ones it leads to.
    void step(const Way &way) {
        const int64_t at = way.address;
        const int code = word(at) & 0xFF;
        const OpcodeInfo &info = opcode_info(code);
        const int64_t next = at + 1 + info.operands;
        if (info.operands > 0 && !in_code(at + info.operands)) return;
        const int32_t operand = info.operands > 0 ? word(at + 1) : 0;
        const int32_t d = way.depth;
        switch (code) {
        case op_RET:
        case op_RETV:
            return;
        case op_FRAME:
        case op_FRAMEP:
            return reach(next, 0, at);
        case op_JMP:
            return reach(operand, d, at);
        case op_PRIVDATA:
            return reach(operand, d, at);
        case op_CLONE:
            reach(operand, d, at);
            return reach(next, 0, at); // the copy starts its own turn
        case op_CALLB:
        case op_CALLBD: {
            const Effect e = builtin_effect(operand & 0xFF);
            if (e.ends) return;
            return reach(next, d - e.pops + e.pushes - (code == op_CALLBD ? 1 : 0), at);
        }
        case op_CALLP: {
            const int32_t n = parameters(operand);
            if (n < 0) return; // not a process's start: what it takes is unknown
            reach(operand, 0, -1);
            return reach(next, d - n + 1, at);
        }
        default:
            break;
        }
        const int32_t after = d - info.pops + info.pushes;
        if (code == op_JPF || code == op_CASE || code == op_CASER) reach(operand, after, at);
        reach(next, after, at);
    }
};

} // namespace

void check_stack(Assembler &a, const Output &o) {
    // A silenced name must be a label of its block.
    for (const auto &[key, at_line] : a.stack_varies) {
        const Symbol *s = lookup(a, key.second, key.first);
        if (!s || s->kind != k_label) {
            std::vector<std::string> labels;
            for (const Stmt &st : a.stmts)
                if (st.kind == s_label && st.block == key.first) labels.push_back(st.name);
            a.error_at(at_line, key.second, "'%s' is not a label of this block%s",
                       key.second.c_str(), did_you_mean(key.second, labels).c_str());
        }
    }
    if (a.error_count || a.code_words <= 0) return;

    Checker c{a, o.w, a.code_base, a.code_base + a.code_words, {}, {}, {}, {}, {}, {}};
    const size_t n = size_t(a.code_words);
    c.depth.assign(n, unset);
    c.from.assign(n, -1);
    c.line.assign(n, 0);
    c.reported.assign(n, false);
    for (const Stmt &st : a.stmts) {
        if (st.kind == s_label) c.labels.emplace(a.code_base + st.offset, &st);
        if (st.kind != s_instr && st.kind != s_words && st.kind != s_begin && st.kind != s_end)
            continue;
        for (int64_t k = 0; k < st.words && st.offset + k < a.code_words; k++)
            c.line[size_t(st.offset + k)] = st.line;
    }
    c.reach(o.entry, 0, -1);
    for (const Block &b : a.blocks) c.reach(a.code_base + b.code_offset, 0, -1);
    while (!c.todo.empty()) {
        const Way way = c.todo.back();
        c.todo.pop_back();
        c.step(way);
    }
}

} // namespace ryxasm
