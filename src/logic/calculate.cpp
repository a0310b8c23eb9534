// calculate.cpp - tokeniser, parser and evaluator of `calculate`.
#include "logic/calculate.h"

#include <cmath>
#include <cstring>

#include "logic/math.h"
#include "vm/memory.h"
#include "vm/processes.h"

const uint8_t *expresion;
int32_t token;
double tnumero;
Expres expres[max_expres];
int iexpres;

namespace {

const uint8_t *expresion_end; // first byte after the text
int depth;                    // current nesting of the parser

// Byte k places after the read position; 0 at and after the end of the text.
uint8_t at(size_t k) { return size_t(expresion_end - expresion) > k ? expresion[k] : 0; }

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
bool is_letter(uint8_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
int hex_value(uint8_t c) {
    if (is_digit(c)) return c - '0';
    c |= 0x20;
    return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

// Reads a decimal number ("12", "1.5", ".5") or a hexadecimal one ("0x1F").
int32_t number() {
    double v = 0;
    if (at(0) == '0' && (at(1) | 0x20) == 'x') {
        expresion += 2;
        if (hex_value(at(0)) < 0) return tok_error;
        for (int h; (h = hex_value(at(0))) >= 0; expresion++) v = v * 16 + h;
    } else {
        for (; is_digit(at(0)); expresion++) v = v * 10 + (at(0) - '0');
        if (at(0) == '.') {
            expresion++;
            if (!is_digit(at(0))) return tok_error;
            for (double p = 10; is_digit(at(0)); expresion++, p *= 10) v += (at(0) - '0') / p;
        }
    }
    tnumero = v;
    return tok_number;
}

// Reads a word: an operator name, sqrt or pi.
int32_t word() {
    char w[31];
    size_t n = 0;
    for (; is_letter(at(0)); expresion++) {
        if (n == 30) return tok_error;
        w[n++] = char(at(0) | 0x20);
    }
    w[n] = 0;
    static const struct {
        const char *name;
        int32_t code;
    } words[] = {{"mod", tok_mod}, {"xor", tok_xor},   {"or", tok_or},    {"and", tok_and},
                 {"not", tok_not}, {"sqrt", tok_sqrt}, {"pi", tok_number}};
    for (const auto &k : words)
        if (strcmp(w, k.name) == 0) {
            if (k.code == tok_number) tnumero = 3.14159265359;
            return k.code;
        }
    return tok_error;
}

// One operator character, optionally doubled ("^^", "||", "&&").
int32_t doubled(int32_t code) {
    if (at(1) == at(0)) expresion++;
    expresion++;
    return code;
}

// Advances to the next token; an error token stays.
void lexer() {
    if (token == tok_error) return;
    while (at(0) == ' ') expresion++;
    uint8_t c = at(0);
    if (c == 0) {
        token = tok_end;
    } else if (is_digit(c) || c == '.') {
        token = number();
    } else if (is_letter(c)) {
        token = word();
    } else if ((c == '<' || c == '>') && at(1) == c) {
        expresion += 2;
        token = c == '<' ? tok_shl : tok_shr;
    } else if (c == '^') {
        token = doubled(tok_xor);
    } else if (c == '|') {
        token = doubled(tok_or);
    } else if (c == '&') {
        token = doubled(tok_and);
    } else {
        static const char singles[] = "()+-*/%!";
        static const int32_t codes[] = {tok_open, tok_close, tok_add, tok_sub,
                                        tok_mul,  tok_div,   tok_mod, tok_not};
        const char *s = strchr(singles, c);
        token = s ? codes[s - singles] : tok_error;
        if (s) expresion++;
    }
}

// Appends an entry to the postfix list; a full list is an error.
void emit(int32_t code, double value = 0) {
    if (iexpres == max_expres) {
        token = tok_error;
        return;
    }
    expres[iexpres++] = {code, value};
}

void expression();

// Enters one level of nesting (a parenthesis, a sign, a root); too deep a
// nesting is an error.
bool enter() {
    if (++depth <= max_calc_depth) return true;
    token = tok_error;
    return false;
}

// primary: "(" expression ")", "sqrt" primary, or a number.
void primary() {
    if (token == tok_open) {
        if (!enter()) return;
        lexer();
        expression();
        if (token != tok_close) token = tok_error;
        lexer();
        depth--;
    } else if (token == tok_sqrt) {
        if (!enter()) return;
        lexer();
        primary();
        emit(tok_sqrt);
        depth--;
    } else if (token == tok_number) {
        emit(tok_number, tnumero);
        lexer();
    } else {
        token = tok_error;
    }
}

// unary: "+" unary, "-" unary, not unary, or a primary.
void unary() {
    int32_t op = token;
    if (op != tok_add && op != tok_sub && op != tok_not) {
        primary();
        return;
    }
    if (!enter()) return;
    lexer();
    unary();
    if (op == tok_sub) emit(tok_neg);
    if (op == tok_not) emit(tok_not);
    depth--;
}

// One level of left-associative binary operators from first to last.
template <void (*operand)(), int32_t first, int32_t last> void binary_level() {
    operand();
    while (token >= first && token <= last) {
        int32_t op = token;
        lexer();
        operand();
        emit(op);
    }
}

void level4() { binary_level<unary, tok_mul, tok_mod>(); }
void level3() { binary_level<level4, tok_add, tok_sub>(); }
void level2() { binary_level<level3, tok_shl, tok_shr>(); }
void expression() { binary_level<level2, tok_xor, tok_and>(); }

// Evaluates the postfix list; false when an operation fails or the list
// leaves other than one value.
bool evaluate(double *result) {
    double st[max_calc_stack];
    int n = 0;
    for (int i = 0; i < iexpres; i++) {
        int32_t code = expres[i].code;
        if (code == tok_number) {
            if (n == max_calc_stack) return false;
            st[n++] = expres[i].value;
            continue;
        }
        int arity = (code == tok_not || code == tok_sqrt || code == tok_neg) ? 1 : 2;
        if (n < arity) return false;
        double b = st[n - 1], a = arity == 2 ? st[n - 2] : 0;
        int32_t ia = trunc_i32(a), ib = trunc_i32(b);
        double v;
        switch (code) {
        case tok_add:
            v = a + b;
            break;
        case tok_sub:
            v = a - b;
            break;
        case tok_mul:
            v = a * b;
            break;
        case tok_div:
            if (b == 0) return false;
            v = a / b;
            break;
        case tok_mod:
            if (ib == 0) return false;
            v = ib == -1 ? 0 : ia % ib; // INT32_MIN % -1 would trap
            break;
        case tok_shl:
            v = int32_t(uint32_t(ia) << (ib & 31));
            break;
        case tok_shr:
            v = ia >> (ib & 31);
            break;
        case tok_xor:
            v = ia ^ ib;
            break;
        case tok_or:
            v = ia | ib;
            break;
        case tok_and:
            v = ia & ib;
            break;
        case tok_not:
            v = ~ib;
            break;
        case tok_sqrt:
            if (!(b >= 0 && b < 2147483648.0)) return false;
            v = std::sqrt(b);
            break;
        case tok_neg:
            v = -b;
            break;
        default:
            return false;
        }
        n -= arity;
        st[n++] = v;
    }
    if (n != 1) return false;
    *result = st[0];
    return true;
}

} // namespace

int32_t calculate(const char *text, size_t len) {
    expresion = reinterpret_cast<const uint8_t *>(text);
    expresion_end = expresion + len;
    token = tok_start;
    iexpres = 0;
    depth = 0;
    lexer();
    expression();
    double v;
    if (token != tok_end || !evaluate(&v)) return 0;
    return trunc_i32(v);
}

// calculate(text): a string in mem, or a character value 0..255 standing for
// a one-character text.  An address outside mem gives 0, like any bad text.
void bi_calculate() {
    int32_t a = pila[sp];
    if (a >= 0 && a <= 255) {
        char c = char(a);
        pila[sp] = calculate(&c, 1);
    } else if (mem_ok(a)) {
        size_t b = size_t(a) * 4;
        pila[sp] = calculate(reinterpret_cast<const char *>(memb + b), size_t(mem_words) * 4 - b);
    } else {
        pila[sp] = 0;
    }
}
