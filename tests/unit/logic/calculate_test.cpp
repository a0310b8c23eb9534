// The expression evaluator: the worked examples, precedence, the token forms,
// the limits (64 postfix entries, nesting depth, long words and numbers) and
// the built-in on strings in mem.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "builtin_call.h"
#include "logic/calculate.h"

using namespace bi_test;

namespace {

int32_t calc(const std::string &s) { return calculate(s.c_str(), s.size()); }

std::string repeat(const std::string &s, int n) {
    std::string r;
    for (int i = 0; i < n; i++) r += s;
    return r;
}

TEST(Calculate, Expressions) {
    const struct {
        const char *text;
        int32_t value;
    } cases[] = {
        // The worked examples.
        {"2+3*4", 14},
        {"(2+3)*4", 20},
        {"7/2", 3},
        {"-7/2", -3},
        {"7 mod 3", 1},
        {"7%3", 1},
        {"1<<4", 16},
        {"6 and 3", 2},
        {"not 0", -1},
        {"sqrt 16 + 1", 5},
        {"sqrt(-1)", 0},
        {"pi*1000", 3141},
        {"0x1F", 31},
        {".5*4", 2},
        {"2 < 3", 0},
        {"abc", 0},
        {"5.", 0},
        {"", 0},
        {"1/0", 0},
        {"1/0.5", 2},
        // Precedence and association.
        {"10-4-3", 3},
        {"64/4/2", 8},
        {"2*3%4", 2},
        {"1+2<<3", 24},
        {"1<<2+3", 32},
        {"6 or 1 and 3", 3},
        {"1 and 3 or 4", 5},
        {"5 xor 1 and 7", 4},
        {"-2*-3", 6},
        {"--5", 5},
        {"+-+5", -5},
        {"not not 7", 7},
        {"!1", -2},
        {"-(2+3)", -5},
        {"sqrt sqrt 16", 2},
        {"sqrt(2)*sqrt(2)*1000", 2000},
        {"sqrt 2*1000", 1414},
        // Operator spellings and case.
        {"6 & 3", 2},
        {"6 && 3", 2},
        {"6 | 1", 7},
        {"6 || 1", 7},
        {"6 ^ 3", 5},
        {"6 ^^ 3", 5},
        {"6 XOR 3", 5},
        {"6 Or 1", 7},
        {"7 MOD 4", 3},
        {"NOT 0", -1},
        {"SQRT 9", 3},
        {"PI", 3},
        {"0X10", 16},
        {"0xff", 255},
        {"0xFFFFFFFF", INT32_MIN},
        {"3.999", 3},
        {"  12  ", 12},
        {"1.25*4", 5},
        {"0.1*10", 1},
        // Integer operations on truncated values.
        {"7.9 mod 2.9", 1},
        {"-7 mod 3", -1},
        {"7 mod -3", 1},
        {"5 mod 0", 0},
        {"5 mod 0.5", 0},
        {"1<<33", 2},
        {"-16>>2", -4},
        {"1<<31", INT32_MIN},
        {"-1>>31", -1},
        {"0x80000000 mod -1", 0},
        {"-2147483648 mod -1", 0},
        {"not 2147483648", 2147483647},
        // Range of the result.
        {"2147483647", 2147483647},
        {"2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"-2147483648.5", -2147483648},
        {"sqrt 2147483647", 46340},
        {"sqrt 2147483648", 0},
        // Not expressions.
        {"1 2", 0},
        {"(1", 0},
        {"1)", 0},
        {"()", 0},
        {"+", 0},
        {"1+", 0},
        {"0x", 0},
        {"0xg", 0},
        {".", 0},
        {"1..2", 0},
        {"1 < < 2", 0},
        {"1 > 2", 0},
        {"2pi", 0},
        {"sqrt", 0},
        {"1 = 1", 0},
        {"1,5", 0},
        {"\t1", 0},
        {"sin(1)", 0},
        {"0x1.5", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(calc(c.text), c.value) << '"' << c.text << '"';
}

TEST(Calculate, PostfixListHoldsAtMost64Entries) {
    // n numbers joined by n - 1 additions take 2n - 1 entries.
    std::string negated = "-(";
    negated += repeat("1+", 31) + "1)";
    EXPECT_EQ(calc(repeat("1+", 31) + "1"), 32); // 63 entries
    EXPECT_EQ(calc(negated), -32);               // 64
    EXPECT_EQ(calc(repeat("1+", 32) + "1"), 0);  // 65
    EXPECT_EQ(iexpres, max_expres);
    EXPECT_EQ(calc(repeat("-", 63) + "1"), -1);     // 64
    EXPECT_EQ(calc(repeat("-", 64) + "1"), 0);      // 65
    EXPECT_EQ(calc(repeat("1+", 100000) + "1"), 0); // stops at the limit
}

TEST(Calculate, NestingIsBounded) {
    auto nested = [](int n) { return repeat("(", n) + "7" + repeat(")", n); };
    EXPECT_EQ(calc(nested(max_calc_depth)), 7);
    EXPECT_EQ(calc(nested(max_calc_depth + 1)), 0);
    // Far deeper texts end without exhausting the machine stack.
    EXPECT_EQ(calc(nested(1000000)), 0);
    EXPECT_EQ(calc(repeat("+", 1000000) + "1"), 0);
    EXPECT_EQ(calc(repeat("sqrt ", 1000000) + "1"), 0);
    EXPECT_EQ(calc(repeat("+", max_calc_depth) + "1"), 1);
}

TEST(Calculate, LongWordsAndNumbers) {
    // Words of up to 30 letters are looked up; a longer one is an error.
    EXPECT_EQ(calc("1 " + repeat("x", 30)), 0);
    EXPECT_EQ(calc(repeat("x", 31) + " 1"), 0);
    EXPECT_EQ(calc(repeat("0", 100000) + "42"), 42);
    EXPECT_EQ(calc(repeat("9", 400)), INT32_MIN); // beyond double: infinity
    EXPECT_EQ(calc("0x" + repeat("f", 300)), INT32_MIN);
    EXPECT_EQ(calc("1." + repeat("9", 400)), 1);
    EXPECT_EQ(calc(repeat("9", 400) + "-" + repeat("9", 400)), INT32_MIN); // NaN
    EXPECT_EQ(calc(repeat("9", 400) + "/" + repeat("9", 400)), INT32_MIN);
}

TEST(Calculate, StopsAtTheEndOfTheText) {
    const char text[] = {'1', '+', '2'}; // no terminating zero
    EXPECT_EQ(calculate(text, 3), 3);
    EXPECT_EQ(calculate(text, 2), 0); // "1+"
    EXPECT_EQ(calculate("1+2\0+5", 6), 3);
}

TEST(Calculate, Builtin) {
    BuiltinMem m;
    int32_t a = 5000;
    strcpy(reinterpret_cast<char *>(memb + 4 * a), "(1+2)*0x10");
    EXPECT_EQ(call_builtin(bi_calculate, {a}).result, 48);
    // A character value is a one-character text.
    EXPECT_EQ(call_builtin(bi_calculate, {'7'}).result, 7);
    EXPECT_EQ(call_builtin(bi_calculate, {0}).result, 0);
    // Addresses outside mem, and a text that runs into the end of mem.
    for (int32_t bad : {-1, INT32_MIN, int32_t(mem_words), INT32_MAX}) {
        Call c = call_builtin(bi_calculate, {bad});
        EXPECT_EQ(c.error, 0);
        EXPECT_EQ(c.result, 0) << bad;
    }
    int32_t last = int32_t(mem_words) - 1;
    memcpy(memb + 4 * size_t(last), "1234", 4);
    EXPECT_EQ(call_builtin(bi_calculate, {last}).result, 1234);
}

} // namespace
