// expressions.cpp - operand expressions and the values of names.
#include "assembler_internal.h"

#include <climits>

namespace ryxasm {

// Evaluates operand expressions by recursive descent over a token list. evaluate starts
// eval_binary, which handles operator precedence and takes its operands from eval_primary; names
// go through lookup and value_of, and a constant leads back into evaluate with an Eval of its own.
// An Eval holds the read position and failure flag of one expression, while the nesting depth sits
// in the Assembler and so spans constants defined by constants. Numbers returned after a failure
// mean nothing, and evaluate discards them.
struct Eval {
    Assembler &a;
    const Expr &e;
    int line;
    int block;
    size_t pos = 0;
    // Once set, eval_primary returns at once and the operator loop stops, so the recursion unwinds
    // without more messages.
    bool failed = false;
};

bool value_of(Assembler &a, Symbol &s, const std::string &name, int line, int64_t &out);

// Reports the first failure of an expression only (focus: the word it is about).
static void eval_fail(Eval &ev, const std::string &message, const std::string &focus = "") {
    // The message goes through "%s" because it can hold source text, and a percent sign in it must
    // not act as a format.
    if (!ev.failed) ev.a.error_at(ev.line, focus, "%s", message.c_str());
    ev.failed = true;
}

static int64_t eval_binary(Eval &ev, int min_prec);

static int64_t eval_primary_inner(Eval &ev);

// Nesting of parentheses, unary operators and constants defined by constants.
static constexpr int max_nesting = 200;

// Counts the depth around each operand: `((1))` reaches 3, one for each parenthesis and one for
// the number. The limit keeps long chains from exhausting the call stack, and the decrement must
// match on return because the counter outlives this expression.
static int64_t eval_primary(Eval &ev) {
    if (ev.failed) return 0;
    if (ev.a.nesting >= max_nesting) {
        eval_fail(ev, "expression nested too deeply");
        return 0;
    }
    ev.a.nesting++;
    int64_t v = eval_primary_inner(ev);
    ev.a.nesting--;
    return v;
}

static int64_t eval_primary_inner(Eval &ev) {
    if (ev.pos >= ev.e.size()) {
        eval_fail(ev, "expression expected");
        return 0;
    }
    const Token &t = ev.e[ev.pos++];
    if (t.type == t_num) return t.num;
    if (t.type == t_str) {
        // A string operand stands for the address of its pooled copy. The parser must have pooled
        // the text, and the address exists only once the layout has set literal_base.
        auto it = ev.a.literal_index.find(t.text);
        if (!ev.a.emitting || it == ev.a.literal_index.end()) {
            eval_fail(ev, "a string address is not known before layout");
            return 0;
        }
        return ev.a.literal_base + ev.a.literals[it->second].offset;
    }
    if (t.type == t_op) {
        if (t.text == "(") {
            int64_t v = eval_binary(ev, 0);
            if (ev.pos >= ev.e.size() || !is_op(ev.e[ev.pos], ")")) {
                eval_fail(ev, "')' expected");
                return 0;
            }
            ev.pos++;
            return v;
        }
        // Unary operators take just the next operand, so they bind tighter than the binary ones:
        // `~1 & 3` is (-2) & 3, which is 2.
        if (t.text == "-") return -eval_primary(ev);
        if (t.text == "+") return eval_primary(ev);
        if (t.text == "~") return ~eval_primary(ev);
        if (t.text == "$") {
            if (!ev.a.emitting) eval_fail(ev, "'$' is not known before layout");
            return ev.a.cur_address;
        }
        eval_fail(ev, "unexpected '" + t.text + "'");
        return 0;
    }
    // Identifier: type(name), or a symbol.
    if (t.text == "type") {
        // The parentheses are optional: `type(name)` and `type name` give the same number.
        bool paren = ev.pos < ev.e.size() && is_op(ev.e[ev.pos], "(");
        if (paren) ev.pos++;
        if (ev.pos >= ev.e.size() || ev.e[ev.pos].type != t_ident) {
            eval_fail(ev, "process name expected after 'type'");
            return 0;
        }
        const std::string &name = ev.e[ev.pos++].text;
        if (paren) {
            if (ev.pos >= ev.e.size() || !is_op(ev.e[ev.pos], ")")) {
                eval_fail(ev, "')' expected");
                return 0;
            }
            ev.pos++;
        }
        Symbol *s = lookup(ev.a, name, ev.block);
        if (!s || s->kind != k_routine) {
            eval_fail(ev, "'" + name + "' is not a process or function");
            return 0;
        }
        // Type numbers are handed out while parsing, so unlike a code address this one needs no
        // layout.
        return s->type_no;
    }
    Symbol *s = lookup(ev.a, t.text, ev.block);
    if (!s) {
        eval_fail(ev,
                  "undefined name '" + t.text + "'" +
                      did_you_mean(t.text, names_in_reach(ev.a, ev.block)),
                  t.text);
        return 0;
    }
    int64_t v = 0;
    // The failure was already reported by value_of or at the constant's own line, so only the flag
    // is set.
    if (!value_of(ev.a, *s, t.text, ev.line, v)) ev.failed = true;
    return v;
}

// Higher numbers bind tighter. -1 marks a token that is no binary operator, such as `)`, and ends
// the loop in eval_binary.
static int precedence(const Token &t) {
    if (t.type != t_op) return -1;
    static const struct {
        const char *op;
        int prec;
    } table[] = {{"|", 1}, {"^", 2}, {"&", 3}, {"<<", 4}, {">>", 4},
                 {"+", 5}, {"-", 5}, {"*", 6}, {"/", 6},  {"%", 6}};
    for (const auto &p : table)
        if (t.text == p.op) return p.prec;
    return -1;
}

// Climbs by precedence, taking operators of at least min_prec. In `2 + 3 * 4` the right side is
// read with minimum 6 and takes 3 * 4, giving 14. Passing prec + 1 makes equal operators group to
// the left: `10 - 4 - 3` is 6 - 3, not 10 - 1.
static int64_t eval_binary(Eval &ev, int min_prec) {
    int64_t lhs = eval_primary(ev);
    while (!ev.failed && ev.pos < ev.e.size()) {
        const Token &op = ev.e[ev.pos];
        int prec = precedence(op);
        if (prec < 0 || prec < min_prec) break;
        ev.pos++;
        int64_t rhs = eval_binary(ev, prec + 1);
        if (ev.failed) break;
        const std::string &o = op.text;
        // Shift counts are cut to 0..63, so `1 << 65` gives 2. The left shift works on the
        // unsigned form, where shifting a negative value's bits is defined.
        if (o == "|")
            lhs |= rhs;
        else if (o == "^")
            lhs ^= rhs;
        else if (o == "&")
            lhs &= rhs;
        else if (o == "<<")
            lhs = int64_t(uint64_t(lhs) << (rhs & 63));
        else if (o == ">>")
            lhs >>= (rhs & 63);
        else if (o == "+")
            lhs += rhs;
        else if (o == "-")
            lhs -= rhs;
        else if (o == "*")
            lhs *= rhs;
        else {
            if (rhs == 0) {
                eval_fail(ev, "division by zero");
                break;
            }
            // Division rounds toward zero and the remainder takes the sign of the left side: -7 /
            // 2 is -3 and -7 % 2 is -1.
            lhs = o == "/" ? lhs / rhs : lhs % rhs;
        }
        // Keep intermediate values within a range where the arithmetic is defined.
        if (lhs > (int64_t(1) << 40) || lhs < -(int64_t(1) << 40)) {
            eval_fail(ev, "value out of range");
            break;
        }
    }
    return lhs;
}

// Evaluates a whole expression; false (error reported) when it fails.
bool evaluate(Assembler &a, const Expr &e, int line, int block, int64_t &out) {
    Eval ev{a, e, line, block};
    if (e.empty()) {
        a.error(line, "value expected");
        return false;
    }
    int64_t v = eval_binary(ev, 0);
    // Leftover tokens are an error: `1 2` stops after the 1 and reports the 2.
    if (!ev.failed && ev.pos < e.size()) {
        const Token &t = e[ev.pos];
        eval_fail(ev, "unexpected '" + (t.type == t_num ? std::to_string(t.num) : t.text) +
                          "' in expression");
    }
    if (ev.failed) return false;
    // Written only on success, so on failure the caller's variable keeps its value.
    out = v;
    return true;
}

// A 32-bit word from an expression: signed or unsigned values fit.
bool evaluate_word(Assembler &a, const Expr &e, int line, int block, int32_t &out) {
    int64_t v;
    if (!evaluate(a, e, line, block, v)) return false;
    // Accepts -2147483648 to 4294967295; 4294967295 and -1 end up as the same word.
    if (v < INT32_MIN || v > int64_t(UINT32_MAX)) {
        a.error(line, "value %lld does not fit in a word", (long long)v);
        return false;
    }
    out = int32_t(uint32_t(v));
    return true;
}

// The first switch answers what is known without a layout, the predefined names and constants. The
// other kinds hold offsets that gain meaning only when their area's base is added, so they need
// both emitting and placed.
bool value_of(Assembler &a, Symbol &s, const std::string &name, int line, int64_t &out) {
    switch (s.kind) {
    case k_fixed_local:
    case k_fixed_global:
        out = s.value;
        return true;
    case k_constant:
        // State 1 means the constant's own expression is still being evaluated. With a = b + 1 and
        // b = a, asking for a marks both, then meets a again and stops here instead of recursing.
        if (s.eval_state == 1) {
            a.error(line, "constant '%s' depends on itself", name.c_str());
            return false;
        }
        if (s.eval_state == 0) {
            s.eval_state = 1;
            // Evaluated at the constant's own line and scope, not the user's. The result is kept,
            // so the expression runs once; state 3 records a failure and spares later uses a
            // second message.
            s.eval_state = evaluate(a, s.expr, s.line, s.block, s.value) ? 2 : 3;
        }
        if (s.eval_state == 3) return false; // reported where it failed
        out = s.value;
        return true;
    default:
        break;
    }
    if (!a.emitting || !s.placed) {
        a.error(line, "'%s' is not known before layout (sizes must be constants)", name.c_str());
        return false;
    }
    switch (s.kind) {
    case k_label:
    case k_routine:
        out = a.code_base + s.value;
        return true;
    case k_global:
    case k_string:
        out = a.data_base + s.value;
        return true;
    case k_local:
        // Locals and privates give offsets within a process, not image addresses: the program's
        // own locals follow the loc::count predefined ones, and privates follow the whole public
        // part.
        out = loc::count + s.value;
        return true;
    case k_private:
        out = a.public_len + s.value;
        return true;
    default:
        return false;
    }
}

} // namespace ryxasm
