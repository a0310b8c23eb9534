// parser.cpp - names and statements: declarations, directives, blocks and instructions.
#include "assembler_internal.h"

#include <cctype>

#include "names.h"
#include "vm/opcodes.h"

namespace ryxasm {

// Words that cannot name a symbol.
static bool reserved(const std::string &name) {
    // `type` is listed because the expression evaluator takes that word for itself, so a symbol of
    // that name could not be read. The rest are the words parse_keyword acts on.
    static const char *const words[] = {"type", "end", "process", "function", "program", "private"};
    for (const char *w : words)
        if (name == w) return true;
    return false;
}

// Must run before the first line is parsed: declare recognizes a predefined name by finding it
// already among the globals. The entries are marked as placed because their values are fixed and
// do not wait for the layout.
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
        // Both spellings lead to the same number. The keys are lower case, so searches must use
        // lower() too, and letter case in the source then does not matter.
        a.builtins[lower(b.name)] = b.number;
        a.builtins[lower(b.ident)] = b.number;
    }
}

// Builds the mnemonic table from the opcode list, so an opcode added there is accepted here
// without another change.
static std::map<std::string, int> make_mnemonics() {
    std::map<std::string, int> m;
#define RYX_MNEMONIC(code, name, operands) m[#name] = code;
    RYX_OPCODES(RYX_MNEMONIC)
#undef RYX_MNEMONIC
    return m;
}
static const std::map<std::string, int> mnemonics = make_mnemonics();

// Finds a name in the block's scope, then among the globals.
Symbol *lookup(Assembler &a, const std::string &name, int block) {
    // Block -1 searches the globals alone. The order decides nothing for declared names, since
    // declare refuses a name held both by a block and by the globals; two blocks may still use the
    // same name separately.
    if (block >= 0) {
        auto it = a.blocks[block].scope.find(name);
        if (it != a.blocks[block].scope.end()) return &it->second;
    }
    auto it = a.globals.find(name);
    return it == a.globals.end() ? nullptr : &it->second;
}

// Declares a name in the block's scope (or globally when block < 0).
static Symbol *declare(Assembler &a, int line, const std::string &name, SymKind kind, int block) {
    if (reserved(name)) {
        a.error(line, "'%s' is a reserved word", name.c_str());
        return nullptr;
    }
    if (mnemonics.count(name)) {
        a.error(line, "'%s' is an instruction name", name.c_str());
        return nullptr;
    }
    // The search covers the globals too, so a name in a block cannot hide a global one.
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
    // The caller gets the stored symbol and can add what its kind needs, such as a type number or
    // an expression. `placed` stays false until the layout gives it a position.
    return &(scope[name] = s);
}

// ---------------------------------------------------------------- statements

// Registers every string literal of an expression in the literal pool.
static void pool_literals(Assembler &a, const Expr &e) {
    for (const Token &t : e) {
        // Equal texts share one entry, so using "hi" twice stores it once. This has to happen
        // during parsing because the evaluator only looks texts up and never adds them. The offset
        // of 0 is a placeholder for the layout.
        if (t.type != t_str || a.literal_index.count(t.text)) continue;
        a.literal_index[t.text] = int(a.literals.size());
        a.literals.push_back({t.text, 0});
    }
}

// name, name[size] or name[] followed by an optional "= values".
static bool parse_decl(Assembler &a, Stmt &st, const Expr &tok, size_t i) {
    // Splits a declaration into its parts without evaluating them: `t[4] = 1, 2` gives the name t,
    // table set, the size tokens `4` and two values. With `t[]` the size stays empty, and without
    // `=` the values do. On false the statement may be half filled, so callers drop it.
    if (i >= tok.size() || tok[i].type != t_ident) {
        a.error(st.line, "name expected");
        return false;
    }
    st.name = tok[i++].text;
    if (i < tok.size() && is_op(tok[i], "[")) {
        st.table = true;
        size_t close = i + 1;
        // The depth pairs brackets, so an inner pair within the size does not end it early.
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
        // An empty piece is refused rather than taken as 0.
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
static bool parse_block(Assembler &a, Stmt &st, BlockKind kind, const Expr &tok) {
    // Blocks do not nest. The block already open stays open after this error, so the lines that
    // follow still belong to it.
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
        // The closing parenthesis must be the last token, so text after the parameter list is
        // refused as well.
        if (!is_op(tok[i], "(") || !is_op(tok.back(), ")")) {
            a.error(st.line, "'(' parameters ')' expected after '%s'", b.name.c_str());
            return false;
        }
        for (const Expr &p : split_commas(tok, i + 1, tok.size() - 1)) {
            if (p.size() != 1 || p[0].type != t_ident) {
                a.error(st.line, "parameter name expected");
                return false;
            }
            // Only the name is kept and no symbol is made. The block header finds it later with
            // lookup, so a `private` line in the block or a global declaration has to supply it.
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
    // Type numbers count from 1 in source order, so the third block is type 3. A block with a
    // refused name uses up a number too, which keeps each number one above the block's index.
    b.type_no = int(a.blocks.size()) + 1;
    if (s) s->type_no = b.type_no;
    a.blocks.push_back(b);
    a.cur_block = int(a.blocks.size()) - 1;
    // The statement becomes a block start only after all checks have passed; the caller then
    // stores it.
    st.kind = s_begin;
    st.block = a.cur_block;
    return true;
}

// The name a CALLB operand is spelled as ("write", "load_pcm/wav"), or ""
// when it is not a name.
static std::string builtin_spelling(const Expr &e) {
    std::string name;
    // Names must stand at even positions and slashes at odd ones, with a name after each slash.
    // `load_pcm / wav` is joined to "load_pcm/wav", while `a/2` and `a/` give "" and are left to
    // be read as values.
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

// Leading labels "name:" become label statements; returns the number of
// tokens they take.
static size_t parse_labels(Assembler &a, const Expr &tok, int line) {
    size_t i = 0;
    // Several labels can lead a line: `a: b: PUSH 1` makes two label statements and returns 4.
    while (i + 1 < tok.size() && tok[i].type == t_ident && is_op(tok[i + 1], ":")) {
        Stmt st;
        st.kind = s_label;
        st.line = line;
        st.block = a.cur_block;
        st.name = tok[i].text;
        // A refused label makes no statement, but its tokens are still passed over so that the
        // rest of the line is read.
        if (declare(a, line, st.name, k_label, a.cur_block)) a.stmts.push_back(st);
        i += 2;
    }
    return i;
}

// ".const name = value": a constant, evaluated when first used.
static void parse_const(Assembler &a, int line, const Expr &rest) {
    if (rest.size() < 3 || rest[0].type != t_ident || !is_op(rest[1], "=")) {
        a.error(line, "'.const name = value' expected");
        return;
    }
    Expr value(rest.begin() + 2, rest.end());
    pool_literals(a, value);
    // Inside a block the constant belongs to that block, so another block can define the same name
    // differently.
    Symbol *s = declare(a, line, rest[0].text, k_constant, a.cur_block);
    if (s) {
        // No statement is made, since a constant takes no words. Keeping the tokens rather than a
        // value lets it use names declared further down; the block is stored so that they are
        // looked up where it was written.
        s->expr = value;
        s->block = a.cur_block;
    }
}

// ".global", ".local", ".string" and ".default" declarations.
static void parse_variable(Assembler &a, Stmt &st, const std::string &d, const Expr &rest) {
    // The caller passes only these four directive names, already in lower case, so the last case
    // can stand for `default`.
    st.kind = d == "global"   ? s_global
              : d == "local"  ? s_local
              : d == "string" ? s_string
                              : s_default;
    if (!parse_decl(a, st, rest, 0)) return;
    if (st.kind == s_string) {
        if (st.args.size() > 1 ||
            (st.args.size() == 1 && (st.args[0].size() != 1 || st.args[0][0].type != t_str))) {
            a.error(st.line, "'.string name[chars] = \"text\"' expected");
            return;
        }
        // The text moves out of the values because the string has words of its own in the data.
        // Left there, it would also go into the literal pool as a second copy.
        if (!st.args.empty()) st.text = st.args[0][0].text;
        st.args.clear();
    }
    if (st.kind != s_string)
        for (const Expr &v : st.args) pool_literals(a, v);
    // .default gives a value to a local that exists already, so it leaves before declare, which
    // would refuse the name as a duplicate.
    if (st.kind == s_default) {
        if (st.table || st.args.size() != 1) {
            a.error(st.line, "'.default local = value' expected");
            return;
        }
        a.stmts.push_back(st);
        return;
    }
    // .global is allowed inside a block, but its name still goes into the global scope.
    if (st.kind != s_global && a.cur_block >= 0) {
        a.error(st.line, "'.%s' inside a process; declare it at the top level", d.c_str());
        return;
    }
    SymKind kind = st.kind == s_global ? k_global : st.kind == s_local ? k_local : k_string;
    if (declare(a, st.line, st.name, kind, -1)) a.stmts.push_back(st);
}

// ".init address = values".
static void parse_init(Assembler &a, Stmt &st, const Expr &rest) {
    st.kind = s_init;
    size_t eq = 0;
    while (eq < rest.size() && !is_op(rest[eq], "=")) eq++;
    // Both sides of the first `=` need at least one token: eq == 0 means no address, and eq + 1 at
    // the end means no values.
    if (eq == 0 || eq >= rest.size() || eq + 1 >= rest.size()) {
        a.error(st.line, "'.init address = values' expected");
        return;
    }
    // The address expression travels in `size`, the field from which emit reads it for this kind
    // of statement.
    st.size.assign(rest.begin(), rest.begin() + long(eq));
    st.args = split_commas(rest, eq + 1, rest.size());
    for (const Expr &v : st.args) pool_literals(a, v);
    a.stmts.push_back(st);
}

// ".header field = value".
static void parse_header(Assembler &a, Stmt &st, const Expr &rest) {
    st.kind = s_header;
    if (rest.size() < 3 || rest[0].type != t_ident || !is_op(rest[1], "=")) {
        a.error(st.line, "'.header field = value' expected");
        return;
    }
    int field = -1;
    for (int k = 0; k < hdr::count; k++)
        if (rest[0].text == header_names[k]) field = k;
    if (field < 0) {
        a.error(st.line, "unknown header field '%s'", rest[0].text.c_str());
        return;
    }
    // For this kind `opcode` carries the index in header_names, not an instruction: `iloc` is
    // stored as 2 and `imem` as 8.
    st.opcode = field;
    st.args.push_back(Expr(rest.begin() + 2, rest.end()));
    a.stmts.push_back(st);
}

// A directive: `word` is its name without the dot, `rest` what follows it.
static void parse_directive(Assembler &a, Stmt &st, const std::string &word, const Expr &rest) {
    // Directives are matched in any letter case, while the original word is kept for the error
    // message.
    std::string d = lower(word);
    if (d == "const") return parse_const(a, st.line, rest);
    if (d == "global" || d == "local" || d == "string" || d == "default")
        return parse_variable(a, st, d, rest);
    if (d == "init") return parse_init(a, st, rest);
    if (d == "header") return parse_header(a, st, rest);
    if (d == "codebyte" || d == "entry") {
        st.kind = d == "codebyte" ? s_codebyte : s_entry;
        // The whole rest of the line is one expression, with no split at commas. An empty one
        // passes here and is reported when it is evaluated.
        st.args.push_back(rest);
        pool_literals(a, rest);
        a.stmts.push_back(st);
        return;
    }
    if (d == "word") {
        st.kind = s_words;
        st.args = split_commas(rest, 0, rest.size());
        if (st.args.empty()) {
            a.error(st.line, "value expected after '.word'");
            return;
        }
        for (const Expr &v : st.args) pool_literals(a, v);
        a.stmts.push_back(st);
        return;
    }
    if (d == "stack_varies") {
        std::vector<Expr> names = split_commas(rest, 0, rest.size());
        if (names.empty()) a.error(st.line, "label expected after '.stack_varies'");
        for (const Expr &n : names) {
            if (n.size() != 1 || n[0].type != t_ident) {
                a.error(st.line, "'.stack_varies label, ...' expected");
                return;
            }
            // The label is not looked up, so the directive may stand before it. The key includes
            // the block because labels of different blocks can share a name; if a label is listed
            // twice, the first line is kept.
            a.stack_varies.emplace(std::make_pair(a.cur_block, n[0].text), st.line);
        }
        return;
    }
    a.error(st.line, "unknown directive '.%s'", word.c_str());
}

// "program", "process", "function", "end" and "private"; false when `kw` is
// none of them.
static bool parse_keyword(Assembler &a, Stmt &st, const std::string &kw, const Expr &tok,
                          const Expr &rest) {
    // A keyword with an error also returns true, since false would make parse_line try the word as
    // an instruction and report it again.
    if (kw == "program" || kw == "process" || kw == "function") {
        BlockKind kind = kw == "program" ? b_program : kw == "process" ? b_process : b_function;
        if (parse_block(a, st, kind, tok)) a.stmts.push_back(st);
        return true;
    }
    if (kw == "end") {
        if (a.cur_block < 0) {
            a.error(st.line, "'end' without 'process', 'function' or 'program'");
        } else if (!rest.empty()) {
            a.error(st.line, "unexpected text after 'end'");
        } else {
            st.kind = s_end;
            // The statement still carries the number of the block it closes, taken by parse_line
            // before cur_block is cleared. After `end`, new names are global until another block
            // opens.
            a.stmts.push_back(st);
            a.cur_block = -1;
        }
        return true;
    }
    if (kw == "private") {
        if (a.cur_block < 0) {
            a.error(st.line, "'private' outside a process or function");
            return true;
        }
        st.kind = s_private;
        if (!parse_decl(a, st, rest, 0)) return true;
        for (const Expr &v : st.args) pool_literals(a, v);
        if (declare(a, st.line, st.name, k_private, a.cur_block)) {
            // The index is that of the statement pushed on the next line, so the order of the two
            // must stay. The list keeps declaration order, which emit_block_header follows when it
            // writes the initial values.
            a.blocks[a.cur_block].privates.push_back(int(a.stmts.size()));
            a.stmts.push_back(st);
        }
        return true;
    }
    return false;
}

// An instruction: its mnemonic `word` and its operands.
static void parse_instruction(Assembler &a, Stmt &st, const std::string &word, const Expr &rest) {
    std::string upper = word;
    // Mnemonics are accepted in any letter case. The cast matters because toupper is undefined for
    // negative char values; `word` stays unchanged so the caret can find it in the source line.
    for (char &c : upper) c = char(toupper(uint8_t(c)));
    auto m = mnemonics.find(upper);
    if (m == mnemonics.end()) {
        std::vector<std::string> names;
        for (const auto &[name, op] : mnemonics) names.push_back(name);
        a.error_at(st.line, word, "unknown instruction '%s'%s", word.c_str(),
                   did_you_mean(word, names).c_str());
        return;
    }
    st.opcode = m->second;
    st.args = split_commas(rest, 0, rest.size());
    for (const Expr &v : st.args) {
        if (v.empty()) {
            a.error(st.line, "empty operand");
            return;
        }
        pool_literals(a, v);
    }
    int want = opcode_info(st.opcode).operands;
    if (st.opcode == op_CALLB || st.opcode == op_CALLBD) {
        // A built-in by name, as programs spell it; otherwise a value.
        if (st.args.size() == 1) st.name = builtin_spelling(st.args[0]);
        // `CALLB write` gets its number here. An unknown name is no error yet, as it may be a
        // constant or label declared later, so it stays in `name` with builtin at -1 for emit to
        // decide.
        auto b = st.name.empty() ? a.builtins.end() : a.builtins.find(lower(st.name));
        if (b != a.builtins.end()) st.builtin = b->second;
    }
    // PRIVDATA alone takes a list of any length; for the other opcodes a wrong count would shift
    // the words that follow.
    if (st.opcode != op_PRIVDATA && int(st.args.size()) != want) {
        a.error_at(st.line, word, "%s takes %d operand%s, %d given", upper.c_str(), want,
                   want == 1 ? "" : "s", int(st.args.size()));
        return;
    }
    a.stmts.push_back(st);
}

// Handles a line in a fixed order: tokens, leading labels, then a directive, a keyword or an
// instruction. The first error drops what is left of the line, though labels already read stay
// declared.
void parse_line(Assembler &a, const std::string &raw, int line) {
    Expr tok;
    std::string err;
    if (!lex(raw, tok, &err)) {
        a.error(line, "%s", err.c_str());
        return;
    }
    size_t labels = parse_labels(a, tok, line);
    // Ends blank lines and lines holding only labels, and so ensures that tok[0] exists below.
    if (labels >= tok.size()) return;
    tok.erase(tok.begin(), tok.begin() + long(labels));

    Stmt st;
    st.kind = s_instr;
    st.line = line;
    // Taken before the line is acted on: `end` needs the block it closes, while parse_block
    // replaces this with the block it opens.
    st.block = a.cur_block;
    if (tok[0].type != t_ident) {
        a.error(line, "instruction or directive expected");
        return;
    }
    bool directive = tok[0].text[0] == '.';
    std::string word = directive ? tok[0].text.substr(1) : tok[0].text;
    Expr rest(tok.begin() + 1, tok.end());
    // A dotted word after the first would be a second directive on the line, so it is refused here
    // once for all kinds of statement.
    for (const Token &t : rest) {
        if (t.type == t_ident && t.text[0] == '.') {
            a.error(line, "unexpected '%s'", t.text.c_str());
            return;
        }
    }
    if (directive) return parse_directive(a, st, word, rest);
    // Keywords are tried before mnemonics, in any letter case; a word that is neither ends as an
    // unknown instruction.
    if (parse_keyword(a, st, lower(word), tok, rest)) return;
    parse_instruction(a, st, word, rest);
}

} // namespace ryxasm
