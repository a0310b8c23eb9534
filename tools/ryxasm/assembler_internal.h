// assembler_internal.h - the records the assembler's steps share: tokens,
// symbols, statements, blocks, the assembler's state and the output words.
//
// ryx_assemble_text (assembler.cpp) runs the steps in order over one
// Assembler: lexer.cpp turns a line into tokens, parser.cpp turns the tokens
// into statements and declares the names, expressions.cpp evaluates operands
// and gives names their values, layout.cpp places data, strings, code and
// the local template, emitter.cpp writes the image words, and
// stack_check.cpp follows them for stacks that differ between two ways in.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vm/image.h"
#include "vm/memory.h"

namespace ryxasm {

// ---------------------------------------------------------------- tokens

enum TokType { t_num, t_ident, t_str, t_op };
struct Token {
    TokType type;
    int64_t num = 0;  // t_num
    std::string text; // t_ident, t_str (the bytes), t_op
};
using Expr = std::vector<Token>;

// Tokens of one line (without its comment); false with *err set on bad text.
bool lex(const std::string &s, Expr &out, std::string *err);
bool is_op(const Token &t, const char *op);
// Splits tokens at the commas outside parentheses and brackets.
std::vector<Expr> split_commas(const Expr &e, size_t from, size_t to);
std::string lower(std::string s);
// Removes a ';' comment that is not inside a string or character literal.
std::string strip_comment(const std::string &s);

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

// One message about the source: an error (no image is made) or a warning.
struct Diagnostic {
    int line = 0;
    std::string focus; // the word it is about, placed under a caret (empty: the line's start)
    bool warning = false;
    std::string text;
};

struct Assembler {
    std::string file;
    std::vector<std::string> source_lines; // the text of each line, for the caret lines
    std::vector<Diagnostic> diagnostics;
    int error_count = 0;

    std::vector<Stmt> stmts;
    std::vector<Block> blocks;
    std::map<std::string, Symbol> globals;
    std::vector<Literal> literals;
    std::map<std::string, int> literal_index;
    std::map<std::string, int> builtins; // lower-case names and idents
    // Labels that `.stack_varies` lets be reached with any stack depth:
    // (block, name) -> the directive's line.
    std::map<std::pair<int, std::string>, int> stack_varies;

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
    // An error about one word of the line, the caret under it.
    void error_at(int line, const std::string &focus, const char *format, ...)
        __attribute__((format(printf, 4, 5)));
    void warning_at(int line, const std::string &focus, const char *format, ...)
        __attribute__((format(printf, 4, 5)));
};

// "; did you mean 'NAME'?" for the name of `names` nearest to word (letter
// case aside) when it is near enough to be a slip; "" otherwise.
std::string did_you_mean(const std::string &word, const std::vector<std::string> &names);
// Every name a statement of block `block` may use: its scope, the globals,
// the processes and functions.
std::vector<std::string> names_in_reach(const Assembler &a, int block);

// ---------------------------------------------------------------- the steps

// Enters the predefined locals, globals and built-in names.
void init_names(Assembler &a);
// Finds a name in the block's scope, then among the globals.
Symbol *lookup(Assembler &a, const std::string &name, int block);
// Parses one line (without its comment) into statements.
void parse_line(Assembler &a, const std::string &raw, int line);

// Evaluates a whole expression; false (error reported) when it fails.
bool evaluate(Assembler &a, const Expr &e, int line, int block, int64_t &out);
// A 32-bit word from an expression: signed or unsigned values fit.
bool evaluate_word(Assembler &a, const Expr &e, int line, int block, int32_t &out);
// The value of a symbol; names placed by the layout are known only while emitting.
bool value_of(Assembler &a, Symbol &s, const std::string &name, int line, int64_t &out);

// Gives every statement its offset and every name its place.
void layout(Assembler &a);

struct Output {
    std::vector<int32_t> w; // words 0 .. imem-1
    int32_t header[hdr::count]{};
    bool header_set[hdr::count]{};
    int code_byte = 'j';
    bool entry_set = false;
    int64_t entry = 0;
};

// Writes the image words of the laid-out program.
void emit(Assembler &a, Output &o);

// Warns where the stack is deeper on one way into an instruction than on
// another (stack_check.cpp).
void check_stack(Assembler &a, const Output &o);

} // namespace ryxasm
