// The string built-ins: capacities and the errors 140, 164 and 122, the
// character-or-string operands, the case tables, strdel's order of steps and
// the scratch slots of itoa.
#include <gtest/gtest.h>

#include <climits>

#include "logic/logic_fixture.h"
#include "logic/strings.h"

using namespace bi_test;

namespace {

// Runs the string built-ins on texts laid out in mem and checks the result, the error number and
// the text left behind. string_var makes a destination with a header word just before its text;
// put_text writes bare text to serve as an operand. An operand is one int32_t, either a character
// value or the index of a text in mem. An error number as the last argument of call_builtin lets a
// test see the result that goes with that error.
struct Strings : LogicMem {};

TEST_F(Strings, CopyAndAppendRespectTheCapacity) {
    int32_t d = string_var(1000, 4, "old"); // holds 5 characters
    // With capacity 4 the limit is five characters, so "hello" just fits and "hello!" is one too
    // long.
    int32_t hello = put_text(2000, "hello"), longer = put_text(2010, "hello!");
    EXPECT_EQ(call_builtin(bi_strcpy, {d, hello}).result, d);
    EXPECT_EQ(text_at(d), "hello");
    EXPECT_EQ(call_builtin(bi_strcpy, {d, longer}).error, 140);
    Call kept = call_builtin(bi_strcpy, {d, longer}, 140);
    EXPECT_EQ(kept.result, d);
    EXPECT_EQ(text_at(d), "hello") << "a refused copy leaves the destination";

    // A character is stored as a whole word; the character 0 empties.
    EXPECT_EQ(call_builtin(bi_strcpy, {d, 'A'}).result, d);
    // The whole word is compared, so the three bytes after the letter must be zero too, which also
    // ends the string.
    EXPECT_EQ(mem[d], 'A');
    call_builtin(bi_strcpy, {d, 0});
    EXPECT_EQ(text_at(d), "");

    put_text(d, "ab");
    EXPECT_EQ(call_builtin(bi_strcat, {d, put_text(2020, "cd")}).error, 0);
    EXPECT_EQ(call_builtin(bi_strcat, {d, 'e'}).error, 0);
    EXPECT_EQ(text_at(d), "abcde");
    EXPECT_EQ(call_builtin(bi_strcat, {d, 'f'}).error, 140);
    EXPECT_EQ(text_at(d), "abcde");
    // The source may be the destination itself.
    int32_t big = string_var(3000, 20, "xyz");
    // Appending in place works only if the source's end is fixed before writing starts: the first
    // x lands on the old terminator, and a loop still looking for that zero would miss it.
    call_builtin(bi_strcat, {big, big});
    EXPECT_EQ(text_at(big), "xyzxyz");
}

TEST_F(Strings, DestinationsAndOperandsAreChecked) {
    int32_t plain = put_text(1000, "no header"), s = put_text(1100, "abc");
    // The word before the text is where a string variable keeps its header; zero there makes this
    // text no valid destination, whatever mem held before.
    mem[plain - 1] = 0;
    for (auto *h : {bi_strcpy, bi_strcat, bi_strset})
        EXPECT_EQ(call_builtin(h, {plain, s}).error, 164);
    EXPECT_EQ(call_builtin(bi_strdel, {plain, 1, 1}).error, 164);
    // As a destination, 0 is not a character but a bad index, so it gets 164, and so does a
    // negative value.
    EXPECT_EQ(call_builtin(bi_strcpy, {0, s}).error, 164);
    EXPECT_EQ(call_builtin(bi_strcpy, {-7, s}).error, 164);
    EXPECT_EQ(text_at(plain), "no header");

    int32_t d = string_var(2000, 9);
    // None of these is a character or an index into mem; mem_words is the first index past the
    // end.
    const int32_t bad[] = {-1, INT32_MIN, int32_t(mem_words), INT32_MAX};
    for (int32_t v : bad) {
        SCOPED_TRACE(v);
        EXPECT_EQ(call_builtin(bi_strcpy, {d, v}).error, 122);
        EXPECT_EQ(call_builtin(bi_strlen, {v}).error, 122);
        EXPECT_EQ(call_builtin(bi_strcmp, {s, v}).error, 122);
        EXPECT_EQ(call_builtin(bi_strchr, {v, 'a'}).error, 122);
        EXPECT_EQ(call_builtin(bi_strstr, {s, v}).error, 122);
        EXPECT_EQ(call_builtin(bi_strupr, {v}).error, 122);
        EXPECT_EQ(call_builtin(bi_char, {v}).error, 122);
        EXPECT_EQ(call_builtin(bi_strlen, {v}, 122).result, 0);
        EXPECT_EQ(call_builtin(bi_strchr, {v, 'a'}, 122).result, -1);
    }
}

TEST_F(Strings, StringsEndAtTheEndOfMem) {
    // The last word of mem holds four letters and no terminator.
    int32_t last = int32_t(mem_words) - 1;
    // memb is mem seen as bytes, hence the word index times 4. With four letters in the word, just
    // the end of mem can stop a scan.
    memcpy(memb + size_t(last) * 4, "wxyz", 4);
    EXPECT_EQ(call_builtin(bi_strlen, {last}).result, 4);
    EXPECT_GT(call_builtin(bi_strcmp, {last, put_text(1000, "wxy")}).result, 0);
    // Looking for the character 0 gives the length, although no zero byte is there to be found.
    EXPECT_EQ(call_builtin(bi_strchr, {last, 0}).result, 4);
    int32_t d = string_var(2000, 9);
    call_builtin(bi_strcpy, {d, last});
    EXPECT_EQ(text_at(d), "wxyz");
    // A header that claims more than mem holds: strset stops before the end.
    mem[last - 1] = int32_t((0xDADu << 20) | 0xFFFFF);
    call_builtin(bi_strset, {last, '#'});
    EXPECT_EQ(std::string(reinterpret_cast<char *>(memb) + size_t(last) * 4, 4), "###z");
}

TEST_F(Strings, LengthCompareAndSearch) {
    int32_t hello = put_text(1000, "hello"), empty = put_text(1010, "");
    EXPECT_EQ(call_builtin(bi_strlen, {hello}).result, 5);
    // The value 0 counts as a character, of length 1, unlike an empty text in mem, whose length is
    // 0.
    EXPECT_EQ(call_builtin(bi_strlen, {0}).result, 1);
    EXPECT_EQ(call_builtin(bi_strlen, {'x'}).result, 1);
    EXPECT_EQ(call_builtin(bi_strlen, {empty}).result, 0);

    struct Cmp {
        const char *a, *b;
        int sign;
    } cmps[] = {{"abc", "abd", -1}, {"abc", "abc", 0}, {"ab", "abc", -1},
                {"abc", "ab", 1},   {"\xff", "a", 1},  {"", "", 0}};
    for (const Cmp &c : cmps) {
        int32_t r = call_builtin(bi_strcmp, {put_text(2000, c.a), put_text(2100, c.b)}).result;
        // Only the sign of the result is fixed. The "\xff" row needs bytes compared as unsigned;
        // as a signed char it would sort before a.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
    EXPECT_EQ(call_builtin(bi_strcmp, {'a', put_text(2000, "a")}).result, 0);
    EXPECT_LT(call_builtin(bi_strcmp, {'a', 'b'}).result, 0);

    // strchr takes a text operand as a set: of "xyo" only o occurs in hello, at 4. strstr wants
    // the whole text in sequence. The character 0 is found at 5, the terminator. The texts have
    // separate addresses because the table is built before the first call.
    struct Find {
        void (*h)();
        int32_t x;
        int32_t at;
    } finds[] = {
        {bi_strchr, 'l', 2},
        {bi_strchr, 0, 5},
        {bi_strchr, 'z', -1},
        {bi_strchr, put_text(3000, "xyo"), 4},
        {bi_strchr, put_text(3010, "zq"), -1},
        {bi_strstr, 'e', 1},
        {bi_strstr, 0, 5},
        {bi_strstr, put_text(3020, "lo"), 3},
        {bi_strstr, put_text(3030, "hello!"), -1},
        {bi_strstr, put_text(3040, ""), 0},
    };
    for (const Find &f : finds) EXPECT_EQ(call_builtin(f.h, {hello, f.x}).result, f.at) << f.x;
    // A character as the searched string.
    EXPECT_EQ(call_builtin(bi_strchr, {'q', 'q'}).result, 0);
}

TEST_F(Strings, SetFillsEveryPosition) {
    int32_t d = string_var(1000, 5, "ab");
    mem[d + 2] = 0x12345678; // the word after the variable's 7 bytes (6 used + 1 room)
    // Only the first character of the source is used, and capacity 5 gives six positions to fill,
    // whatever the old length.
    EXPECT_EQ(call_builtin(bi_strset, {d, put_text(2000, "xyz")}).result, d);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(memb) + size_t(d) * 4, 6), "xxxxxx");
    EXPECT_EQ(memb[size_t(d) * 4 + 6], 0) << "the byte after cap + 1 characters was zero";
    EXPECT_EQ(mem[d + 2], 0x12345678);
    call_builtin(bi_strset, {d, '-'});
    EXPECT_EQ(std::string(reinterpret_cast<char *>(memb) + size_t(d) * 4, 6), "------");
}

TEST_F(Strings, CaseTables) {
    struct Case {
        void (*h)();
        int32_t c, to;
    } cases[] = {{bi_strupr, 131, 65},  {bi_strupr, 130, 130}, {bi_strupr, 'a', 'A'},
                 {bi_strupr, 'A', 'A'}, {bi_strupr, '1', '1'}, {bi_strupr, 152, 'Y'},
                 {bi_strupr, 163, 'U'}, {bi_strupr, 0, 0},     {bi_strlwr, 'Q', 'q'},
                 {bi_strlwr, 131, 131}, {bi_strlwr, 255, 255}};
    for (const Case &c : cases) EXPECT_EQ(call_builtin(c.h, {c.c}).result, c.to) << c.c;
    // 0x83 is 131, which becomes a plain A; lower-casing that gives a, so the round trip does not
    // bring 131 back.
    int32_t s = put_text(1000, "aB\x83z-\x82");
    EXPECT_EQ(call_builtin(bi_strupr, {s}).result, s);
    EXPECT_EQ(text_at(s), "ABAZ-\x82");
    call_builtin(bi_strlwr, {s});
    EXPECT_EQ(text_at(s), "abaz-\x82");
    int upper = 0, lower = 0;
    for (int c = 0; c < 256; c++) {
        upper += strupper[size_t(c)] != ' ';
        lower += strlower[size_t(c)] != ' ';
    }
    EXPECT_EQ(upper, 52 + 19);
    EXPECT_EQ(lower, 52);
}

TEST_F(Strings, DeleteFromBothEnds) {
    // A positive b or e removes that many characters from the start or the end, a negative one
    // adds blanks there: "abc" with 2, -3 loses two letters and gets three blanks after the c. In
    // the last row b + e is -1, which predicts four characters, yet the padding alone is
    // 2147483648, so a test of the sum would not be enough.
    struct Case {
        const char *text;
        int32_t cap, b, e;
        const char *out; // nullptr: error 140, text unchanged
    } cases[] = {
        {"abc", 9, 5, 0, nullptr},
        {"abc", 9, 0, -2, "abc  "},
        {"abc", 9, 1, 1, "b"},
        {"abc", 9, -2, 0, "  abc"},
        {"abc", 9, 2, -3, "c   "},
        {"abc", 9, -3, 2, "   a"},
        {"abc", 9, 3, 0, ""},
        {"abc", 9, 0, 0, "abc"},
        {"abc", 9, -1, 5, nullptr},
        {"abc", 1, -1, 0, nullptr},
        {"abc", 3, -1, 0, " abc"},
        {"abcd", 3, 6, -5, nullptr},
        // One count removes more than the string holds, the other pads: the
        // padding is all that is left, longer than b + e predicts.
        {"abc", 9, 5, -6, "      "},
        {"abc", 9, -4, 7, "    "},
        {"abc", 4, 5, -6, nullptr}, // four left by b + e, six in fact
        {"abc", 9, INT32_MIN, 0, nullptr},
        {"abc", 9, 0, INT32_MIN, nullptr},
        {"abc", 9, INT32_MAX, INT32_MIN, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " cap " << c.cap << " " << c.b << "," << c.e);
        int32_t s = string_var(1000, c.cap, c.text);
        Call r = call_builtin(bi_strdel, {s, c.b, c.e});
        EXPECT_EQ(r.error, c.out ? 0 : 140);
        EXPECT_EQ(text_at(s), c.out ? c.out : c.text);
    }
}

TEST_F(Strings, CharAndItoa) {
    EXPECT_EQ(call_builtin(bi_char, {65}).result, 65);
    EXPECT_EQ(call_builtin(bi_char, {0}).result, 0);
    EXPECT_EQ(call_builtin(bi_char, {put_text(1000, "xyz")}).result, 'x');
    // The byte comes back as 233, not sign-extended to -23.
    EXPECT_EQ(call_builtin(bi_char, {put_text(1000, "\xe9")}).result, 0xe9);
    EXPECT_EQ(call_builtin(bi_char, {put_text(1000, "")}).result, 0);

    nstring = 0;
    int32_t slots[5];
    // The lowest value is written as a subtraction because 2147483648 does not fit an int; for the
    // same reason its digits cannot come from simply negating it.
    const int32_t values[5] = {0, -2147483647 - 1, 123, 2147483647, -5};
    const char *texts[5] = {"0", "-2147483648", "123", "2147483647", "-5"};
    for (int k = 0; k < 5; k++) {
        slots[k] = call_builtin(bi_itoa, {values[k]}).result;
        // The text is read at once, because the fifth call writes over the first one's slot.
        EXPECT_EQ(text_at(slots[k]), texts[k]);
    }
    EXPECT_EQ(slots[0], nullstring[0]);
    EXPECT_EQ(slots[3], nullstring[3]);
    EXPECT_EQ(slots[4], nullstring[0]) << "the fifth temporary reuses the first slot";
}

} // namespace
