// assembler.cpp - parsing, layout and emission of program images.
#include "assembler.h"

#include <zlib.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "names.h"
#include "vm/builtin_table.h"
#include "vm/memory.h"
#include "vm/opcodes.h"

namespace {

// ---------------------------------------------------------------- tokens

enum TokType { t_num, t_ident, t_str, t_op };
struct Token {
    TokType type;
    int64_t num = 0;  // t_num
    std::string text; // t_ident, t_str (the bytes), t_op
};
using Expr = std::vector<Token>;

// Reads one escape sequence after a backslash; returns the byte or -1.
int read_escape(const std::string &s, size_t &i) {
    if (i >= s.size()) return -1;
    char c = s[i++];
    switch (c) {
    case 'n':
        return '\n';
    case 't':
        return '\t';
    case 'r':
        return '\r';
    case '0':
        return 0;
    case '\\':
        return '\\';
    case '"':
        return '"';
    case '\'':
        return '\'';
    case 'x': {
        int v = 0, digits = 0;
        while (i < s.size() && digits < 2 && isxdigit(uint8_t(s[i]))) {
            char d = s[i++];
            v = v * 16 + (isdigit(uint8_t(d)) ? d - '0' : (tolower(d) - 'a' + 10));
            digits++;
        }
        return digits ? v : -1;
    }
    default:
        return -1;
    }
}

bool is_ident_start(char c) { return isalpha(uint8_t(c)) || c == '_'; }
bool is_ident_char(char c) { return isalnum(uint8_t(c)) || c == '_'; }

// Splits text into tokens; false with *err set on a malformed literal.
bool lex(const std::string &s, Expr &out, std::string *err) {
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (isspace(uint8_t(c))) {
            i++;
        } else if (isdigit(uint8_t(c))) {
            size_t start = i;
            int base = 10;
            if (c == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
                base = 16;
                i += 2;
            } else if (c == '0' && i + 1 < s.size() && (s[i + 1] == 'b' || s[i + 1] == 'B')) {
                base = 2;
                i += 2;
            }
            uint64_t v = 0;
            size_t digits_at = i;
            while (i < s.size() && isalnum(uint8_t(s[i]))) {
                int d = isdigit(uint8_t(s[i])) ? s[i] - '0' : tolower(s[i]) - 'a' + 10;
                if (d >= base) {
                    *err = "malformed number '" + s.substr(start, i - start + 1) + "'";
                    return false;
                }
                v = v * base + d;
                if (v > 0xFFFFFFFFull) {
                    *err = "number too large";
                    return false;
                }
                i++;
            }
            if (i == digits_at) {
                *err = "malformed number";
                return false;
            }
            out.push_back({t_num, int64_t(v), ""});
        } else if (is_ident_start(c) ||
                   (c == '.' && i + 1 < s.size() && is_ident_start(s[i + 1]))) {
            // Identifiers; a leading '.' marks a directive name.
            size_t start = i++;
            while (i < s.size() && is_ident_char(s[i])) i++;
            out.push_back({t_ident, 0, s.substr(start, i - start)});
        } else if (c == '"') {
            std::string text;
            i++;
            while (true) {
                if (i >= s.size()) {
                    *err = "unterminated string";
                    return false;
                }
                char d = s[i++];
                if (d == '"') break;
                if (d == '\\') {
                    int v = read_escape(s, i);
                    if (v < 0) {
                        *err = "bad escape in string";
                        return false;
                    }
                    d = char(v);
                }
                text.push_back(d);
            }
            if (text.find('\0') != std::string::npos) {
                *err = "a string cannot hold a zero byte";
                return false;
            }
            out.push_back({t_str, 0, text});
        } else if (c == '\'') {
            i++;
            int v = -1;
            if (i < s.size() && s[i] == '\\') {
                i++;
                v = read_escape(s, i);
            } else if (i < s.size() && s[i] != '\'') {
                v = uint8_t(s[i++]);
            }
            if (v < 0 || i >= s.size() || s[i] != '\'') {
                *err = "malformed character literal";
                return false;
            }
            i++;
            out.push_back({t_num, v, ""});
        } else if ((c == '<' || c == '>') && i + 1 < s.size() && s[i + 1] == c) {
            out.push_back({t_op, 0, s.substr(i, 2)});
            i += 2;
        } else if (strchr("+-*/%&|^~()[]=,$:", c)) {
            out.push_back({t_op, 0, std::string(1, c)});
            i++;
        } else {
            *err = std::string("unexpected character '") + c + "'";
            return false;
        }
    }
    return true;
}

bool is_op(const Token &t, const char *op) { return t.type == t_op && t.text == op; }

// Splits tokens at the commas outside parentheses and brackets.
std::vector<Expr> split_commas(const Expr &e, size_t from, size_t to) {
    std::vector<Expr> parts;
    if (from >= to) return parts;
    parts.emplace_back();
    int depth = 0;
    for (size_t i = from; i < to; i++) {
        const Token &t = e[i];
        if (is_op(t, "(") || is_op(t, "[")) depth++;
        if (is_op(t, ")") || is_op(t, "]")) depth--;
        if (depth == 0 && is_op(t, ",")) {
            parts.emplace_back();
        } else {
            parts.back().push_back(t);
        }
    }
    return parts;
}

std::string lower(std::string s) {
    for (char &c : s) c = char(tolower(uint8_t(c)));
    return s;
}

// ---------------------------------------------------------------- symbols and statements

enum SymKind {
    k_fixed_local,  // predefined local: offset
    k_fixed_global, // predefined global: word index
    k_constant,
    k_label,   // code offset
    k_routine, // process or function: code offset, type number
    k_global,  // data offset (word variable or table)
    k_string,  // data offset of the first character word
    k_local,   // index among the program's own public locals
    k_private, // index among the block's privates
};

struct Symbol {
    SymKind kind = k_constant;
    int line = 0;
    int64_t value = 0; // meaning by kind, see above
    bool placed = false;
    int type_no = 0;    // k_routine
    Expr expr;          // k_constant: its expression
    int eval_state = 0; // k_constant: 0 not yet, 1 under way, 2 done
    int block = -1;     // k_constant: scope it was declared in
};

enum StmtKind {
    s_instr,
    s_words,
    s_label,
    s_begin,
    s_end,
    s_global,
    s_string,
    s_local,
    s_private,
    s_default,
    s_init,
    s_header,
    s_codebyte,
    s_entry,
};

struct Stmt {
    StmtKind kind = s_instr;
    int line = 0;
    int block = -1;
    int opcode = 0;
    int builtin = -1;       // CALLB/CALLBD by name
    std::string name;       // label, declared name, header field
    bool table = false;     // name[...] given
    Expr size;              // table size or string capacity; empty: from the values
    std::vector<Expr> args; // operands, values
    std::string text;       // .string initial text
    int64_t offset = 0;     // code or data offset, filled by the layout
    int64_t words = 0;      // words taken
};

enum BlockKind { b_program, b_process, b_function };

struct Param {
    std::string name;
    int how = 0; // 0 PARAML o, 1 PUSH a + PARAM, 2 PUSH a + SPARAM
};

struct Block {
    BlockKind kind = b_process;
    std::string name;
    int line = 0;
    int type_no = 0;
    std::vector<Param> params;
    std::map<std::string, Symbol> scope;
    std::vector<int> privates; // statement indices of its private declarations
    int64_t private_words = 0;
    int64_t code_offset = 0;
};

struct Literal {
    std::string text;
    int64_t offset = 0;
};

struct Assembler {
    std::string file;
    std::string errors;
    int error_count = 0;

    std::vector<Stmt> stmts;
    std::vector<Block> blocks;
    std::map<std::string, Symbol> globals;
    std::vector<Literal> literals;
    std::map<std::string, int> literal_index;
    std::map<std::string, int> builtins; // lower-case names and idents

    // Layout results.
    int64_t data_words = 0, literal_words = 0, code_words = 0;
    int64_t data_base = glob::end, literal_base = 0, code_base = 0;
    int64_t own_public = 0, public_len = loc::count, private_len = 0;
    int64_t iloc = 0, imem = 0;
    int64_t cur_address = 0; // `$` while emitting
    int cur_block = -1;
    bool emitting = false;
    int nesting = 0; // depth of the expression being evaluated

    void error(int line, const char *format, ...) __attribute__((format(printf, 3, 4)));
};

void Assembler::error(int line, const char *format, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    errors += file + ":" + std::to_string(line) + ": " + buf + "\n";
    error_count++;
}

// ---------------------------------------------------------------- names

// Words that cannot name a symbol.
bool reserved(const std::string &name) {
    static const char *const words[] = {"type", "end", "process", "function", "program", "private"};
    for (const char *w : words)
        if (name == w) return true;
    return false;
}

void init_names(Assembler &a) {
    for (const FixedName &f : fixed_locals) {
        Symbol s;
        s.kind = k_fixed_local;
        s.value = f.value;
        s.placed = true;
        a.globals[f.name] = s;
    }
    for (const FixedName &f : fixed_globals) {
        Symbol s;
        s.kind = k_fixed_global;
        s.value = f.value;
        s.placed = true;
        a.globals[f.name] = s;
    }
    for (const BuiltinName &b : builtin_names) {
        a.builtins[lower(b.name)] = b.number;
        a.builtins[lower(b.ident)] = b.number;
    }
}

std::map<std::string, int> make_mnemonics() {
    std::map<std::string, int> m;
#define RYX_MNEMONIC(code, name, operands) m[#name] = code;
    RYX_OPCODES(RYX_MNEMONIC)
#undef RYX_MNEMONIC
    return m;
}
const std::map<std::string, int> mnemonics = make_mnemonics();

// Finds a name in the block's scope, then among the globals.
Symbol *lookup(Assembler &a, const std::string &name, int block) {
    if (block >= 0) {
        auto it = a.blocks[block].scope.find(name);
        if (it != a.blocks[block].scope.end()) return &it->second;
    }
    auto it = a.globals.find(name);
    return it == a.globals.end() ? nullptr : &it->second;
}

// Declares a name in the block's scope (or globally when block < 0).
Symbol *declare(Assembler &a, int line, const std::string &name, SymKind kind, int block) {
    if (reserved(name)) {
        a.error(line, "'%s' is a reserved word", name.c_str());
        return nullptr;
    }
    if (mnemonics.count(name)) {
        a.error(line, "'%s' is an instruction name", name.c_str());
        return nullptr;
    }
    Symbol *old = lookup(a, name, block);
    if (old) {
        if (old->kind == k_fixed_local || old->kind == k_fixed_global)
            a.error(line, "'%s' is a predefined %s", name.c_str(),
                    old->kind == k_fixed_local ? "local" : "global");
        else
            a.error(line, "'%s' is already defined on line %d", name.c_str(), old->line);
        return nullptr;
    }
    // A global may not take a name that a block already uses for itself.
    if (block < 0) {
        for (Block &b : a.blocks) {
            auto it = b.scope.find(name);
            if (it != b.scope.end()) {
                a.error(line, "'%s' is already defined on line %d", name.c_str(), it->second.line);
                return nullptr;
            }
        }
    }
    std::map<std::string, Symbol> &scope = block >= 0 ? a.blocks[block].scope : a.globals;
    Symbol s;
    s.kind = kind;
    s.line = line;
    return &(scope[name] = s);
}

// ---------------------------------------------------------------- expressions

struct Eval {
    Assembler &a;
    const Expr &e;
    int line;
    int block;
    size_t pos = 0;
    bool failed = false;
};

bool value_of(Assembler &a, Symbol &s, const std::string &name, int line, int block, int64_t &out);

// Reports the first failure of an expression only.
void eval_fail(Eval &ev, const std::string &message) {
    if (!ev.failed) ev.a.error(ev.line, "%s", message.c_str());
    ev.failed = true;
}

int64_t eval_binary(Eval &ev, int min_prec);

int64_t eval_primary_inner(Eval &ev);

// Nesting of parentheses, unary operators and constants defined by constants.
constexpr int max_nesting = 200;

int64_t eval_primary(Eval &ev) {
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

int64_t eval_primary_inner(Eval &ev) {
    if (ev.pos >= ev.e.size()) {
        eval_fail(ev, "expression expected");
        return 0;
    }
    const Token &t = ev.e[ev.pos++];
    if (t.type == t_num) return t.num;
    if (t.type == t_str) {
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
        return s->type_no;
    }
    Symbol *s = lookup(ev.a, t.text, ev.block);
    if (!s) {
        eval_fail(ev, "undefined name '" + t.text + "'");
        return 0;
    }
    int64_t v = 0;
    if (!value_of(ev.a, *s, t.text, ev.line, ev.block, v)) ev.failed = true;
    return v;
}

int precedence(const Token &t) {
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

int64_t eval_binary(Eval &ev, int min_prec) {
    int64_t lhs = eval_primary(ev);
    while (!ev.failed && ev.pos < ev.e.size()) {
        const Token &op = ev.e[ev.pos];
        int prec = precedence(op);
        if (prec < 0 || prec < min_prec) break;
        ev.pos++;
        int64_t rhs = eval_binary(ev, prec + 1);
        if (ev.failed) break;
        const std::string &o = op.text;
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
    if (!ev.failed && ev.pos < e.size()) {
        const Token &t = e[ev.pos];
        eval_fail(ev, "unexpected '" + (t.type == t_num ? std::to_string(t.num) : t.text) +
                          "' in expression");
    }
    if (ev.failed) return false;
    out = v;
    return true;
}

// A 32-bit word from an expression: signed or unsigned values fit.
bool evaluate_word(Assembler &a, const Expr &e, int line, int block, int32_t &out) {
    int64_t v;
    if (!evaluate(a, e, line, block, v)) return false;
    if (v < INT32_MIN || v > int64_t(UINT32_MAX)) {
        a.error(line, "value %lld does not fit in a word", (long long)v);
        return false;
    }
    out = int32_t(uint32_t(v));
    return true;
}

bool value_of(Assembler &a, Symbol &s, const std::string &name, int line, int block, int64_t &out) {
    (void)block;
    switch (s.kind) {
    case k_fixed_local:
    case k_fixed_global:
        out = s.value;
        return true;
    case k_constant:
        if (s.eval_state == 1) {
            a.error(line, "constant '%s' depends on itself", name.c_str());
            return false;
        }
        if (s.eval_state == 0) {
            s.eval_state = 1;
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
        out = loc::count + s.value;
        return true;
    case k_private:
        out = a.public_len + s.value;
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- parsing

// Registers every string literal of an expression in the literal pool.
void pool_literals(Assembler &a, const Expr &e) {
    for (const Token &t : e) {
        if (t.type != t_str || a.literal_index.count(t.text)) continue;
        a.literal_index[t.text] = int(a.literals.size());
        a.literals.push_back({t.text, 0});
    }
}

// name, name[size] or name[] followed by an optional "= values".
bool parse_decl(Assembler &a, Stmt &st, const Expr &tok, size_t i) {
    if (i >= tok.size() || tok[i].type != t_ident) {
        a.error(st.line, "name expected");
        return false;
    }
    st.name = tok[i++].text;
    if (i < tok.size() && is_op(tok[i], "[")) {
        st.table = true;
        size_t close = i + 1;
        int depth = 1;
        while (close < tok.size()) {
            if (is_op(tok[close], "[")) depth++;
            if (is_op(tok[close], "]") && --depth == 0) break;
            close++;
        }
        if (close >= tok.size()) {
            a.error(st.line, "']' expected");
            return false;
        }
        st.size.assign(tok.begin() + long(i) + 1, tok.begin() + long(close));
        i = close + 1;
    }
    if (i < tok.size()) {
        if (!is_op(tok[i], "=")) {
            a.error(st.line, "'=' expected after '%s'", st.name.c_str());
            return false;
        }
        st.args = split_commas(tok, i + 1, tok.size());
        if (st.args.empty()) {
            a.error(st.line, "value expected after '='");
            return false;
        }
        for (const Expr &v : st.args) {
            if (v.empty()) {
                a.error(st.line, "empty value in list");
                return false;
            }
        }
    }
    return true;
}

// "process name(a, b)" and friends.
bool parse_block(Assembler &a, Stmt &st, BlockKind kind, const Expr &tok) {
    if (a.cur_block >= 0) {
        a.error(st.line, "'%s' inside '%s' (missing 'end')", tok[0].text.c_str(),
                a.blocks[a.cur_block].name.c_str());
        return false;
    }
    if (tok.size() < 2 || tok[1].type != t_ident) {
        a.error(st.line, "name expected after '%s'", tok[0].text.c_str());
        return false;
    }
    Block b;
    b.kind = kind;
    b.name = tok[1].text;
    b.line = st.line;
    size_t i = 2;
    if (i < tok.size()) {
        if (!is_op(tok[i], "(") || !is_op(tok.back(), ")")) {
            a.error(st.line, "'(' parameters ')' expected after '%s'", b.name.c_str());
            return false;
        }
        for (const Expr &p : split_commas(tok, i + 1, tok.size() - 1)) {
            if (p.size() != 1 || p[0].type != t_ident) {
                a.error(st.line, "parameter name expected");
                return false;
            }
            b.params.push_back({p[0].text, 0});
        }
    }
    if (kind == b_program && !b.params.empty()) {
        a.error(st.line, "the program takes no parameters");
        return false;
    }
    // A block whose name is refused is still opened, so that its lines are
    // read as its own and the one error is all that is reported.
    Symbol *s = declare(a, st.line, b.name, k_routine, -1);
    b.type_no = int(a.blocks.size()) + 1;
    if (s) s->type_no = b.type_no;
    a.blocks.push_back(b);
    a.cur_block = int(a.blocks.size()) - 1;
    st.kind = s_begin;
    st.block = a.cur_block;
    return true;
}

// The name a CALLB operand is spelled as ("write", "load_pcm/wav"), or ""
// when it is not a name.
std::string builtin_spelling(const Expr &e) {
    std::string name;
    for (size_t k = 0; k < e.size(); k++) {
        if (k % 2 == 0 && e[k].type == t_ident)
            name += e[k].text;
        else if (k % 2 == 1 && is_op(e[k], "/") && k + 1 < e.size())
            name += "/";
        else
            return "";
    }
    return name;
}

// Parses one line (without its comment) into statements.
void parse_line(Assembler &a, const std::string &raw, int line) {
    Expr tok;
    std::string err;
    if (!lex(raw, tok, &err)) {
        a.error(line, "%s", err.c_str());
        return;
    }
    // Leading labels: "name:".
    size_t i = 0;
    while (i + 1 < tok.size() && tok[i].type == t_ident && is_op(tok[i + 1], ":")) {
        Stmt st;
        st.kind = s_label;
        st.line = line;
        st.block = a.cur_block;
        st.name = tok[i].text;
        if (declare(a, line, st.name, k_label, a.cur_block)) a.stmts.push_back(st);
        i += 2;
    }
    if (i >= tok.size()) return;
    tok.erase(tok.begin(), tok.begin() + long(i));

    Stmt st;
    st.kind = s_instr;
    st.line = line;
    st.block = a.cur_block;

    if (tok[0].type != t_ident) {
        a.error(line, "instruction or directive expected");
        return;
    }
    bool directive = tok[0].text[0] == '.';
    std::string word = directive ? tok[0].text.substr(1) : tok[0].text;
    Expr rest(tok.begin() + 1, tok.end());
    for (const Token &t : rest) {
        if (t.type == t_ident && t.text[0] == '.') {
            a.error(line, "unexpected '%s'", t.text.c_str());
            return;
        }
    }

    if (directive) {
        std::string d = lower(word);
        if (d == "const") {
            if (rest.size() < 3 || rest[0].type != t_ident || !is_op(rest[1], "=")) {
                a.error(line, "'.const name = value' expected");
                return;
            }
            Expr value(rest.begin() + 2, rest.end());
            pool_literals(a, value);
            Symbol *s = declare(a, line, rest[0].text, k_constant, a.cur_block);
            if (s) {
                s->expr = value;
                s->block = a.cur_block;
            }
            return;
        }
        if (d == "global" || d == "local" || d == "string" || d == "default") {
            st.kind = d == "global"   ? s_global
                      : d == "local"  ? s_local
                      : d == "string" ? s_string
                                      : s_default;
            if (!parse_decl(a, st, rest, 0)) return;
            if (st.kind == s_string) {
                if (st.args.size() > 1 || (st.args.size() == 1 && (st.args[0].size() != 1 ||
                                                                   st.args[0][0].type != t_str))) {
                    a.error(line, "'.string name[chars] = \"text\"' expected");
                    return;
                }
                if (!st.args.empty()) st.text = st.args[0][0].text;
                st.args.clear();
            }
            if (st.kind != s_string)
                for (const Expr &v : st.args) pool_literals(a, v);
            if (st.kind == s_default) {
                if (st.table || st.args.size() != 1) {
                    a.error(line, "'.default local = value' expected");
                    return;
                }
                a.stmts.push_back(st);
                return;
            }
            if (st.kind != s_global && a.cur_block >= 0) {
                a.error(line, "'.%s' inside a process; declare it at the top level", d.c_str());
                return;
            }
            SymKind kind = st.kind == s_global ? k_global : st.kind == s_local ? k_local : k_string;
            if (declare(a, line, st.name, kind, -1)) a.stmts.push_back(st);
            return;
        }
        if (d == "init") {
            st.kind = s_init;
            size_t eq = 0;
            while (eq < rest.size() && !is_op(rest[eq], "=")) eq++;
            if (eq == 0 || eq >= rest.size() || eq + 1 >= rest.size()) {
                a.error(line, "'.init address = values' expected");
                return;
            }
            st.size.assign(rest.begin(), rest.begin() + long(eq));
            st.args = split_commas(rest, eq + 1, rest.size());
            for (const Expr &v : st.args) pool_literals(a, v);
            a.stmts.push_back(st);
            return;
        }
        if (d == "header") {
            st.kind = s_header;
            if (rest.size() < 3 || rest[0].type != t_ident || !is_op(rest[1], "=")) {
                a.error(line, "'.header field = value' expected");
                return;
            }
            int field = -1;
            for (int k = 0; k < hdr::count; k++)
                if (rest[0].text == header_names[k]) field = k;
            if (field < 0) {
                a.error(line, "unknown header field '%s'", rest[0].text.c_str());
                return;
            }
            st.opcode = field;
            st.args.push_back(Expr(rest.begin() + 2, rest.end()));
            a.stmts.push_back(st);
            return;
        }
        if (d == "codebyte" || d == "entry") {
            st.kind = d == "codebyte" ? s_codebyte : s_entry;
            st.args.push_back(rest);
            pool_literals(a, rest);
            a.stmts.push_back(st);
            return;
        }
        if (d == "word") {
            st.kind = s_words;
            st.args = split_commas(rest, 0, rest.size());
            if (st.args.empty()) {
                a.error(line, "value expected after '.word'");
                return;
            }
            for (const Expr &v : st.args) pool_literals(a, v);
            a.stmts.push_back(st);
            return;
        }
        a.error(line, "unknown directive '.%s'", word.c_str());
        return;
    }

    std::string kw = lower(word);
    if (kw == "program" || kw == "process" || kw == "function") {
        BlockKind kind = kw == "program" ? b_program : kw == "process" ? b_process : b_function;
        if (parse_block(a, st, kind, tok)) a.stmts.push_back(st);
        return;
    }
    if (kw == "end") {
        if (a.cur_block < 0) {
            a.error(line, "'end' without 'process', 'function' or 'program'");
            return;
        }
        if (!rest.empty()) {
            a.error(line, "unexpected text after 'end'");
            return;
        }
        st.kind = s_end;
        a.stmts.push_back(st);
        a.cur_block = -1;
        return;
    }
    if (kw == "private") {
        if (a.cur_block < 0) {
            a.error(line, "'private' outside a process or function");
            return;
        }
        st.kind = s_private;
        if (!parse_decl(a, st, rest, 0)) return;
        for (const Expr &v : st.args) pool_literals(a, v);
        if (declare(a, line, st.name, k_private, a.cur_block)) {
            a.blocks[a.cur_block].privates.push_back(int(a.stmts.size()));
            a.stmts.push_back(st);
        }
        return;
    }

    // An instruction.
    std::string upper = word;
    for (char &c : upper) c = char(toupper(uint8_t(c)));
    auto m = mnemonics.find(upper);
    if (m == mnemonics.end()) {
        a.error(line, "unknown instruction '%s'", word.c_str());
        return;
    }
    st.opcode = m->second;
    st.args = split_commas(rest, 0, rest.size());
    for (const Expr &v : st.args) {
        if (v.empty()) {
            a.error(line, "empty operand");
            return;
        }
        pool_literals(a, v);
    }
    int want = opcode_info(st.opcode).operands;
    if (st.opcode == op_CALLB || st.opcode == op_CALLBD) {
        // A built-in by name, as programs spell it; otherwise a value.
        if (st.args.size() == 1) st.name = builtin_spelling(st.args[0]);
        auto b = st.name.empty() ? a.builtins.end() : a.builtins.find(lower(st.name));
        if (b != a.builtins.end()) st.builtin = b->second;
    }
    if (st.opcode != op_PRIVDATA && int(st.args.size()) != want) {
        a.error(line, "%s takes %d operand%s, %d given", upper.c_str(), want, want == 1 ? "" : "s",
                int(st.args.size()));
        return;
    }
    a.stmts.push_back(st);
}

// Removes a ';' comment that is not inside a string or character literal.
std::string strip_comment(const std::string &s) {
    char quote = 0;
    for (size_t i = 0; i < s.size(); i++) {
        char c = s[i];
        if (quote) {
            if (c == '\\')
                i++;
            else if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            return s.substr(0, i);
        }
    }
    return s;
}

// ---------------------------------------------------------------- layout

// Size of a declaration: [n], [] from the values, or one word.
bool decl_words(Assembler &a, const Stmt &st, int64_t &words) {
    if (!st.table) {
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
bool string_words(Assembler &a, Stmt &st, int64_t &chars, int64_t &words) {
    chars = 255;
    if (st.table && !st.size.empty()) {
        if (!evaluate(a, st.size, st.line, st.block, chars)) return false;
        if (chars < 1 || chars > (1 << 20)) {
            a.error(st.line, "string '%s' must hold 1 to %d characters", st.name.c_str(), 1 << 20);
            return false;
        }
    } else if (st.table) {
        chars = std::max<int64_t>(1, int64_t(st.text.size()));
    }
    if (int64_t(st.text.size()) > chars) {
        a.error(st.line, "text of '%s' is longer than its %lld characters", st.name.c_str(),
                (long long)chars);
        return false;
    }
    words = 1 + (chars + 1 + 3) / 4;
    return true;
}

// Words of a block's start-up code, deciding how each parameter is taken.
int64_t header_words(Assembler &a, Block &b, int bi) {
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
constexpr int64_t max_program_words = int64_t(1) << 24;

void too_large(Assembler &a, int line) {
    a.error(line, "the program grows past %lld words here", (long long)max_program_words);
}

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
            s->value = st.offset + 1;
            s->placed = true;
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
        if (a.data_words + a.own_public + a.private_len > max_program_words) {
            too_large(a, st.line);
            return;
        }
    }
    a.public_len = loc::count + a.own_public;
    for (Literal &l : a.literals) {
        l.offset = a.literal_words;
        a.literal_words += int64_t(l.text.size() + 4) / 4;
    }
    // Code.
    int64_t pc = 0;
    for (Stmt &st : a.stmts) {
        switch (st.kind) {
        case s_instr:
            st.offset = pc;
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
            s->value = pc;
            s->placed = true;
            break;
        }
        case s_begin: {
            Block &b = a.blocks[st.block];
            st.offset = pc;
            b.code_offset = pc;
            Symbol *s = lookup(a, b.name, -1);
            s->value = pc;
            s->placed = true;
            st.words = header_words(a, b, st.block);
            break;
        }
        case s_end:
            st.offset = pc;
            st.words = 1;
            break;
        default:
            continue;
        }
        pc += st.words;
        if (pc > max_program_words) {
            too_large(a, st.line);
            return;
        }
    }
    a.code_words = pc;
    a.literal_base = a.data_base + a.data_words;
    a.code_base = a.literal_base + a.literal_words;
    a.iloc = a.code_base + a.code_words;
    a.imem = a.iloc + a.public_len;
    if (a.imem > max_program_words) too_large(a, a.stmts.empty() ? 1 : a.stmts.back().line);
}

// ---------------------------------------------------------------- emission

struct Output {
    std::vector<int32_t> w; // words 0 .. imem-1
    int32_t header[hdr::count]{};
    bool header_set[hdr::count]{};
    int code_byte = 'j';
    bool entry_set = false;
    int64_t entry = 0;
};

void put(Output &o, int64_t at, int32_t v) { o.w[size_t(at)] = v; }

bool emit_block_header(Assembler &a, Output &o, Stmt &st) {
    Block &b = a.blocks[st.block];
    int64_t at = a.code_base + st.offset;
    put(o, at++, op_PTYPE);
    put(o, at++, b.type_no);
    if (b.kind == b_function) put(o, at++, 0); // marks a function: the word at start + 2 is 0
    put(o, at++, op_NPAR);
    put(o, at++, int32_t(b.params.size()));
    for (const Param &p : b.params) {
        Symbol *s = lookup(a, p.name, st.block);
        int64_t v = 0;
        if (!s || !value_of(a, *s, p.name, b.line, st.block, v)) return false;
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
    auto close_data = [&] {
        if (data_at >= 0) put(o, data_at + 1, int32_t(at));
        data_at = -1;
    };
    for (int si : b.privates) {
        Stmt &ps = a.stmts[si];
        bool param = false;
        for (const Param &p : b.params)
            if (p.name == ps.name) param = true;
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
    a.emitting = true;
    o.w.assign(size_t(a.imem), 0);
    // Template: alive and drawn at full size unless the program says otherwise.
    o.w[size_t(a.iloc + loc::state)] = state_alive;
    o.w[size_t(a.iloc + loc::size)] = 100;
    for (const Literal &l : a.literals)
        memcpy(reinterpret_cast<uint8_t *>(&o.w[size_t(a.literal_base + l.offset)]), l.text.data(),
               l.text.size());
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
        a.cur_address = a.code_base + st.offset;
        int32_t v = 0;
        switch (st.kind) {
        case s_instr: {
            int64_t at = a.code_base + st.offset;
            put(o, at++, st.opcode);
            if (st.builtin < 0 && !st.name.empty() &&
                (st.args[0].size() > 1 || !lookup(a, st.name, st.block))) {
                a.error(st.line, "unknown built-in '%s'", st.name.c_str());
                break;
            }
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
                if (!evaluate_word(a, e, st.line, -1, v)) break;
                put(o, at++, v);
            }
            break;
        }
        case s_string: {
            if (!st.words) break;
            int64_t at = a.data_base + st.offset;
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
            if (!s || (s->kind != k_fixed_local && s->kind != k_local)) {
                a.error(st.line, "'%s' is not a public local", st.name.c_str());
                break;
            }
            int64_t off = 0;
            if (!value_of(a, *s, st.name, st.line, -1, off)) break;
            if (evaluate_word(a, st.args[0], st.line, -1, v)) put(o, a.iloc + off, v);
            break;
        }
        case s_init: {
            int64_t at;
            if (!evaluate(a, st.size, st.line, st.block, at)) break;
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
    if (!o.entry_set)
        o.entry = program >= 0 ? a.code_base + a.blocks[size_t(program)].code_offset : a.code_base;
}

} // namespace

// ---------------------------------------------------------------- entry points

AsmResult ryx_assemble_text(const std::string &source, const std::string &name) {
    AsmResult r;
    Assembler a;
    a.file = name;
    init_names(a);

    int line = 0;
    size_t at = 0;
    while (at <= source.size()) {
        size_t nl = source.find('\n', at);
        if (nl == std::string::npos) nl = source.size();
        std::string text = source.substr(at, nl - at);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        line++;
        text = strip_comment(text);
        if (text.find_first_not_of(" \t") != std::string::npos) parse_line(a, text, line);
        at = nl + 1;
    }
    if (a.cur_block >= 0)
        a.error(a.blocks[size_t(a.cur_block)].line, "'%s' has no 'end'",
                a.blocks[size_t(a.cur_block)].name.c_str());

    if (a.error_count == 0) layout(a);
    Output o;
    if (a.error_count == 0) emit(a, o);
    if (a.error_count) {
        r.errors = a.errors;
        return r;
    }

    int32_t *h = r.header;
    h[hdr::flags] = 0;
    h[hdr::entry] = int32_t(o.entry);
    h[hdr::iloc] = int32_t(a.iloc);
    h[hdr::max_procs] = 0;
    h[hdr::word4] = 0;
    h[hdr::private_len] = int32_t(a.private_len);
    h[hdr::public_len] = int32_t(a.public_len);
    h[hdr::word7] = 0;
    h[hdr::imem] = int32_t(a.imem);
    h[hdr::unpacked_len] = int32_t((a.imem - 9) * 4);
    for (int k = 0; k < hdr::count; k++)
        if (o.header_set[k]) h[k] = o.header[k];

    const uint8_t *data = reinterpret_cast<const uint8_t *>(o.w.data() + 9);
    uLong data_len = uLong((a.imem - 9) * 4);
    uLongf packed_len = compressBound(data_len);
    std::vector<uint8_t> packed(packed_len);
    if (compress2(packed.data(), &packed_len, data, data_len, 9) != Z_OK) {
        r.errors = name + ":1: the image could not be compressed\n";
        return r;
    }
    long header_at = o.code_byte == 0x90 ? header_offset_90 : header_offset_j;
    r.image.assign(size_t(header_at) + 4 * hdr::count + packed_len, 0);
    r.image[2] = uint8_t(o.code_byte);
    for (int k = 0; k < hdr::count; k++)
        for (int b = 0; b < 4; b++)
            r.image[size_t(header_at) + 4 * k + b] = uint8_t(uint32_t(h[k]) >> (8 * b));
    memcpy(r.image.data() + header_at + 4 * hdr::count, packed.data(), packed_len);

    // Symbols for the caller.
    auto add = [&](const std::string &prefix, std::map<std::string, Symbol> &scope, int block) {
        for (auto &[sym_name, s] : scope) {
            if (s.kind == k_fixed_local || s.kind == k_fixed_global) continue;
            int64_t v;
            if (value_of(a, s, sym_name, s.line, block, v)) r.symbols[prefix + sym_name] = v;
            if (s.kind == k_routine) r.types[sym_name] = s.type_no;
        }
    };
    add("", a.globals, -1);
    for (size_t bi = 0; bi < a.blocks.size(); bi++)
        add(a.blocks[bi].name + ".", a.blocks[bi].scope, int(bi));
    r.ok = true;
    return r;
}

bool ryx_assemble(const std::string &source, std::vector<uint8_t> &image, std::string &errors,
                  const std::string &name) {
    AsmResult r = ryx_assemble_text(source, name);
    image = std::move(r.image);
    errors = std::move(r.errors);
    return r.ok;
}

ImageStatus ryx_load_assembled(const std::vector<uint8_t> &image, std::string *message) {
    FILE *f = fmemopen(const_cast<uint8_t *>(image.data()), image.size(), "rb");
    if (!f) {
        if (message) *message = "cannot open the image in memory";
        return image_no_memory;
    }
    ImageStatus s = load_image(f, 0, message);
    fclose(f);
    return s;
}
