// Message texts: parsing, the scrambler's byte stream, and finding the block
// at the end of an executable.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "message_block.h"
#include "vm/error_table.h"
#include "vm/messages.h"

namespace {

// Passes the byte count explicitly, since a block has no terminator of its own. The result lands
// in the global text table, where entries() reads it.
void parse(const std::string &block) {
    load_text_block(reinterpret_cast<const uint8_t *>(block.data()), block.size());
}

// The numbers that hold a text after parsing, with their texts.
std::vector<std::pair<int, std::string>> entries() {
    std::vector<std::pair<int, std::string>> out;
    // Going through the table by number gives ascending order whatever order the block used. A
    // null slot means no text, while an empty string is kept, so 3 "" gives {3, ""}.
    for (int n = 0; n < 256; n++)
        if (text[n]) out.emplace_back(n, text[n]);
    return out;
}

using Entries = std::vector<std::pair<int, std::string>>;

struct ParseCase {
    const char *name;
    std::string block;
    Entries expected;
};

TEST(Messages, ParsesNumbersTextsEscapesAndComments) {
    // All cases load into the same table, so each parse must also drop the texts of the case
    // before it; the empty block at the end expects nothing left from 3 "". Note that 300 goes to
    // 0 and is not wrapped to 300 - 256 = 44, and that numbering stops after 255 instead of
    // starting over at 0.
    const ParseCase cases[] = {
        {"number then two texts", "12 \"first\" \"second\"", {{12, "first"}, {13, "second"}}},
        {"unnumbered texts start at 0", "\"a\"\r\n\"b\"", {{0, "a"}, {1, "b"}}},
        {"backslash n is CR LF", "\"one\\ntwo\"", {{0, "one\r\ntwo"}}},
        {"backslash hash is CR", "\"one\\#two\"", {{0, "one\rtwo"}}},
        {"other escapes give the character", "\"q\\\"q\\\\\\x\"", {{0, "q\"q\\x"}}},
        {"300 becomes 0", "300 \"wrapped\"", {{0, "wrapped"}}},
        {"no text after 255", "255 \"last\" \"dropped\" \"dropped too\"", {{255, "last"}}},
        {"comment to the CR", "# 7 \"not a text\"\r\n8 \"text\"", {{8, "text"}}},
        {"a CR ends a text", "5 \"open\r\n6 \"next\"", {{5, "open"}, {6, "next"}}},
        {"text ends at the block's end", "9 \"unclosed", {{9, "unclosed"}}},
        {"later number wins", "1 \"a\" 1 \"b\"", {{1, "b"}}},
        {"stray bytes are skipped", "x,y; 20\t\"t\" z", {{20, "t"}}},
        {"empty text", "3 \"\"", {{3, ""}}},
        {"empty block", "", {}},
    };
    for (const ParseCase &c : cases) {
        parse(c.block);
        EXPECT_EQ(entries(), c.expected) << c.name;
    }
}

TEST(Messages, ScrambledBlockParsesLikeItsPlainForm) {
    std::string plain = "# errors\r\n100 \"No memory.\\nReally.\"\r\n\"Next\"\r\n300 \"zero\"\r\n";
    parse(plain);
    // Kept as a copy, because the scrambled load below refills the same table. The three entries
    // are 0 (from 300), 100 and 101, the last one numbered by following 100.
    Entries expected = entries();
    ASSERT_EQ(expected.size(), 3u);

    std::vector<uint8_t> block = make_block(plain, true);
    ASSERT_EQ(block.size(), 4 + plain.size() + 4);
    EXPECT_EQ(memcmp(block.data(), "Zk!\0", 4), 0);
    // Without this check a block left unscrambled would pass the comparison of entries too.
    EXPECT_NE(memcmp(block.data() + 4, plain.data(), plain.size()), 0);
    load_text_block(block.data(), block.size() - 4); // without the length word
    EXPECT_EQ(entries(), expected);
}

// One step of the generator, worked by hand from a chosen state.
TEST(Messages, GeneratorStepsFromAHandSetState) {
    // seed_coder[127] holds the current index and the other elements the state bytes. Each step
    // stores its result at the new index j, which is why the second step, again from a=0, finds 1
    // there and moves on to j=1.
    memset(seed_coder, 0, sizeof seed_coder);
    // a=0: j=0, b=0+0+1=1; a=0: j=1, b=1; a=1: j=1+1=2, b=1+0+1=2; a=2: j=4, b=3
    const uint8_t expected[] = {1, 1, 2, 3};
    for (uint8_t b : expected) EXPECT_EQ(rndb(), b);
    EXPECT_EQ(seed_coder[127], 4);

    // j = 127 is taken as 0.
    memset(seed_coder, 0, sizeof seed_coder);
    seed_coder[127] = 100;
    // 100 + 27 = 127 would land on the element that holds the index itself, so the step uses
    // element 0 instead and the result 151 is stored there.
    seed_coder[100] = 27;
    seed_coder[0] = 50;
    EXPECT_EQ(rndb(), 151); // 100 + 50 + 1
    EXPECT_EQ(seed_coder[127], 0);
    EXPECT_EQ(seed_coder[0], 151);

    // Sums wrap at 256 before the index is cut to 7 bits.
    memset(seed_coder, 0, sizeof seed_coder);
    seed_coder[127] = 126;
    seed_coder[126] = 200; // (126 + 200) mod 256 = 70
    seed_coder[70] = 250;
    // 126 + 250 + 1 = 377, which is 121 as a byte.
    EXPECT_EQ(rndb(), (126 + 250 + 1) & 255);
    EXPECT_EQ(seed_coder[127], 70);
}

// Stream bytes after initialisation, computed independently of this code.
TEST(Messages, GeneratorAfterInitialisation) {
    struct {
        int32_t n;
        const char *key;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0, nullptr, {212, 233, 227, 85, 134, 154, 28, 95}},
        {1234, "RyX5", {168, 228, 250, 98, 242, 67, 29, 227}},
        {-1, "RyX5", {159, 188, 152, 37}},
    };
    for (auto &c : cases) {
        // Starts each case afresh, so the bytes must not depend on what earlier cases or tests
        // left in seed_coder. The two cases with the same key differ just in n, which shows that n
        // shapes the stream.
        init_rnd_coder(c.n, c.key);
        std::vector<uint8_t> got;
        for (size_t i = 0; i < c.bytes.size(); i++) got.push_back(rndb());
        EXPECT_EQ(got, c.bytes) << c.n;
    }
}

TEST(Messages, BlockBytesOfAScrambledText) {
    // Four signature bytes, five scrambled text bytes, then a little-endian length of 9 = 4 + 5:
    // it counts the signature but not itself. The plain form below has no signature, so its length
    // is 5.
    std::vector<uint8_t> expected = {'Z', 'k', '!', 0, 0x4a, 0x03, 0x6e, 0x35, 0x34, 9, 0, 0, 0};
    EXPECT_EQ(make_block("1 \"A\"", true), expected);
    std::vector<uint8_t> plain = {'1', ' ', '"', 'A', '"', 5, 0, 0, 0};
    EXPECT_EQ(make_block("1 \"A\"", false), plain);
}

TEST(Messages, ExportRoundTripsEveryBuiltinText) {
    std::string file = export_builtin_texts();
    parse(file);
    Entries got = entries();
// RYX_RUN_ERRORS applies this to each of its entries, so the sum 0 +1 +1 ... is the number of
// texts. Two entries with the same number would leave fewer parsed texts than that and fail the
// check.
#define RYX_COUNT_TEXT(n, ident, message) +1
    EXPECT_EQ(got.size(), size_t(0 RYX_RUN_ERRORS(RYX_COUNT_TEXT)));
#undef RYX_COUNT_TEXT
    for (auto &[n, t] : got) {
        // Must stop the test here, since comparing a std::string with a null pointer is undefined.
        ASSERT_NE(builtin_error_text(n), nullptr) << n;
        EXPECT_EQ(t, builtin_error_text(n)) << n;
    }
    EXPECT_EQ(quote_text("a\r\nb\rc\"d\\"), "\"a\\nb\\#c\\\"d\\\\\"");
    // A line that already ends in CR LF is left alone rather than given a second CR.
    EXPECT_EQ(crlf_lines("a\nb\r\nc\n"), "a\r\nb\r\nc\r\n");
}

// A file holding `body`, removed at the end of the test.
struct TempFile {
    // mkstemp overwrites the six X's with the name it chose, so this has to be a writable array;
    // afterwards it is the path to open and to unlink.
    char path[64] = "/tmp/ryx-messages-XXXXXX";
    explicit TempFile(const std::vector<uint8_t> &body) {
        int fd = mkstemp(path);
        // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
        // used in a constructor.
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, body.data(), body.size()), ssize_t(body.size()));
        close(fd);
    }
    ~TempFile() { unlink(path); }
};

std::vector<uint8_t> bytes(const std::string &s) { return {s.begin(), s.end()}; }

// Takes the left side by value and appends to it, so program stays unchanged for the next case.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Messages, FindsTheBlockAtTheEndOfTheExecutable) {
    std::vector<uint8_t> program = bytes(std::string(1000, '\x7f'));
    std::vector<uint8_t> le_huge = {0xff, 0xff, 0xff, 0x7f};
    std::vector<uint8_t> just_past = {6, 0, 0, 0}; // the file has 5 bytes before it
    // The length word is the last four bytes of the file. In the image trailer case these are 0,
    // 0, 'D', 'X', which read as 0x58440000, far more than the file holds, so no text is expected
    // even though one stands before the trailer.
    struct {
        const char *name;
        std::vector<uint8_t> file;
        Entries expected;
    } cases[] = {
        {"plain block", program + make_block("7 \"seven\"", false), {{7, "seven"}}},
        {"scrambled block", program + make_block("7 \"seven\"", true), {{7, "seven"}}},
        {"block is the whole file", make_block("\"only\"", false), {{0, "only"}}},
        {"length beyond the file", program + bytes("2 \"x\"") + le_huge, {}},
        {"length one past the file", bytes("2 \"x\"") + just_past, {}},
        {"image trailer at the end",
         program + bytes("1 \"x\"") + std::vector<uint8_t>{5, 0, 0, 0, 0, 0, 0, 0, 'D', 'X'},
         {}},
        {"length 0", program + std::vector<uint8_t>{0, 0, 0, 0}, {}},
        {"shorter than a length", bytes("ab"), {}},
    };
    for (auto &c : cases) {
        // Leaves a text in the table first, so the cases that expect no entries show that the
        // table is emptied even when no block is found.
        parse("1 \"stale\"");
        TempFile f(c.file);
        inicializa_textos(f.path);
        EXPECT_EQ(entries(), c.expected) << c.name;
    }
    inicializa_textos("/nonexistent/ryx");
    EXPECT_EQ(entries(), Entries{});
}

} // namespace
