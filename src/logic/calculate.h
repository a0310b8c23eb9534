// calculate.h - the expression evaluator behind the `calculate` built-in.
//
// A text such as "2+3*4" or "sqrt(x) * pi" (numbers only: decimal, ".5",
// hexadecimal "0x1F", and the word "pi") is tokenised, parsed by recursive
// descent into a postfix list of at most `max_expres` entries, and the list
// evaluated on a stack of doubles.  The value is truncated toward zero to 32
// bits; anything that is not a valid expression, or whose evaluation fails (a
// division by zero, the root of a negative number), gives 0 and no message:
//
//     int32_t v = calculate("(2+3)*4", 7);    // 20
//
// Operators from the loosest to the tightest: and or xor (also & && | || ^
// ^^); << >>; + -; * / % mod; the unary + - not !; then ( ) and sqrt.
// Remainder, shifts and the bitwise operators work on the values truncated to
// 32-bit integers.  The state below is the evaluator's own; it is global, as
// the evaluator runs on the main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// Token codes; the postfix list uses the number and operator codes, 16 for
// not, 17 for square root and `tok_neg` for the unary minus.
enum : int32_t {
    tok_start,
    tok_end,
    tok_error,
    tok_number,
    tok_open,
    tok_close,
    tok_add,
    tok_sub,
    tok_mul,
    tok_div,
    tok_mod,
    tok_shl,
    tok_shr,
    tok_xor,
    tok_or,
    tok_and,
    tok_not,
    tok_sqrt,
    tok_neg
};

constexpr int max_expres = 64;      // entries of the postfix list
constexpr int max_calc_stack = 70;  // values on the evaluation stack
constexpr int max_calc_depth = 500; // nesting of parentheses, signs and roots

struct Expres {
    int32_t code;
    double value; // the number, for code tok_number
};

extern const uint8_t *expresion;  // read position in the text
extern int32_t token;             // the current token
extern double tnumero;            // value of the current number token
extern Expres expres[max_expres]; // the postfix list
extern int iexpres;               // entries in it

// Evaluates the text (at most len bytes; a zero byte ends it sooner).  Returns
// the value truncated to 32 bits (outside that range: INT32_MIN), or 0 when
// the text is not a valid expression or its evaluation fails.
int32_t calculate(const char *text, size_t len);
