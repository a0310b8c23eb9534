// Tests of the disassembler library on assembled images and on damaged files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler.h"
#include "disassembler.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Assembles small programs, reads the images back and looks for expected pieces in the listing
// text. This source feeds the first test: it has a routine of each kind, named and unnamed locals,
// a label, strings, built-ins and code behind a RET. Addresses are taken from the assembler's
// symbol table, so the checks do not depend on where the code lands. The last test alters bytes of
// a good image and expects either a particular read error or a listing that copes with bad header
// values.
const char *const game = ".global hits\n"
                         ".local speed = 3\n"
                         ".default priority = 7\n"
                         "program main\n"
                         "  PUSH \"hello\"\n"
                         "  CALLBD write\n"
                         "  CALLB load_pcm/wav\n"
                         "  CALLP ship\n"
                         "  CALLP twice\n"
                         "loop:\n"
                         "  FRAME\n"
                         "  PUSHG timer + 2\n"
                         "  JPF loop\n"
                         "  RET\n"
                         "  PUSH 99 ; never reached\n"
                         "end\n"
                         "process ship(x, speed)\n"
                         "  private left = 4\n"
                         "  PUSHLA graph\n"
                         "end\n"
                         "function twice(y)\n"
                         "  .word 58\n"
                         "  RET\n"
                         "end\n";

// Uses EXPECT because a function that returns a value cannot use ASSERT; after a failed read the
// caller goes on with whatever im holds.
DisImage read(const std::vector<uint8_t> &bytes) {
    DisImage im;
    std::string err;
    EXPECT_TRUE(dis_read(bytes, im, err)) << err;
    return im;
}

TEST(AsmDis, ListingOfAnAssembledImage) {
    AsmResult r = ryx_assemble_text(game);
    ASSERT_TRUE(r.ok) << r.errors;
    std::string text = dis_listing(read(r.image), {});
    // Adds a newline on both sides, so a match must be a full line and not part of a longer one.
    auto line = [&](const std::string &s) { return "\n" + s + "\n"; };
    int64_t main = r.symbols.at("main"), ship = r.symbols.at("ship");
    int64_t twice = r.symbols.at("twice"), loop = r.symbols.at("main.loop");

    EXPECT_THAT(text, HasSubstr(line("entry          " + std::to_string(main))));
    EXPECT_THAT(text, HasSubstr(line("public_len     40")));
    // 40 public words are the 39 predefined locals plus speed, and the largest private block is
    // the one word of left.
    EXPECT_THAT(text, HasSubstr(line("private_len    1")));
    // 40 public and 1 private word make 41; the expected length is the next even number.
    EXPECT_THAT(text, HasSubstr(line("iloc_len       42")));
    EXPECT_THAT(text, HasSubstr(line("imem_max       524288")));
    EXPECT_THAT(text, HasSubstr(line("code_byte      'j' (header at 602)")));
    // The template's locals by name.
    EXPECT_THAT(text, HasSubstr(line("   4  state            2")));
    EXPECT_THAT(text, HasSubstr(line("  24  priority         7")));
    EXPECT_THAT(text, HasSubstr(line("  31  size             100")));
    // The image does not keep the name speed, so the local is listed by its number, 39, with its
    // start value 3.
    EXPECT_THAT(text, HasSubstr(line("  39  local 39         3")));
    // Routines found through CALLP, with their kind and type.
    EXPECT_THAT(text, HasSubstr(line("; program P" + std::to_string(main) + ", type 1")));
    EXPECT_THAT(text, HasSubstr(line("; process P" + std::to_string(ship) + ", type 2")));
    EXPECT_THAT(text, HasSubstr(line("; function P" + std::to_string(twice) + ", type 3")));
    // Instructions with built-in, local, global and label names.
    EXPECT_THAT(text, HasSubstr("CALLBD write                     ; 16\n"));
    EXPECT_THAT(text, HasSubstr("CALLB load_pcm/wav               ; 37\n"));
    EXPECT_THAT(text, HasSubstr("; \"hello\"\n"));
    EXPECT_THAT(text, HasSubstr("PARAML x\n"));
    // The parameter speed is a declared local, so it too appears by number, while x above has a
    // predefined name.
    EXPECT_THAT(text, HasSubstr("PARAML 39\n"));
    EXPECT_THAT(text, HasSubstr("PUSHLA graph\n"));
    EXPECT_THAT(text, HasSubstr("PUSHG timer+2\n"));
    // The start value of left; the second word of the instruction is an end address and is listed
    // as a remark.
    EXPECT_THAT(text, HasSubstr("PRIVDATA 4                       ; ends at"));
    const std::string label = std::string(1, 'L').append(std::to_string(loop));
    EXPECT_THAT(text, HasSubstr(line(label + ":")));
    EXPECT_THAT(text, HasSubstr("JPF " + label + "\n"));
    EXPECT_THAT(text, HasSubstr(".word 58                         ; no operation\n"));
    // The code after the program's RET (PUSH 99 and the RET of 'end') is not reached.
    EXPECT_THAT(text, Not(HasSubstr("PUSH 99")));
    // PUSH takes two words and the RET added by end takes one, which makes the 3 words counted
    // here.
    EXPECT_THAT(text, HasSubstr("\n; 3 words not reached\n\n; process P"));
}

// Lists a fixed address range without following the program flow, so data words and odd operands
// are decoded too. Offsets from the entry are 0 for FRAME, 1 and 2 for the words, 3 and 7 for the
// two PRIVDATA, 9 for the raw pair, 11 for RET and 12 for PUSH.
TEST(AsmDis, RangesDecodeEveryWord) {
    AsmResult r = ryx_assemble_text("FRAME\n"
                                    ".word 200, 58\n"
                                    "PRIVDATA 1, 2\n"
                                    "PRIVDATA\n"
                                    ".word 33, 5\n" // an end address before its own operand
                                    "RET\n"
                                    "PUSH 1\n");
    ASSERT_TRUE(r.ok) << r.errors;
    int64_t c = r.header[hdr::entry];
    DisOptions opt;
    // Leaves the table of locals out of the listing, which the last check on this text confirms.
    opt.template_locals = false;
    opt.ranges.push_back({c, c + 13});
    std::string text = dis_listing(read(r.image), opt);
    // Builds a listing line's start, the address right-aligned in 8 columns and two spaces. Adding
    // s makes a std::string, so the local buffer is not returned.
    auto at = [&](int64_t k, const std::string &s) {
        char buf[16];
        snprintf(buf, sizeof buf, "%8lld  ", (long long)(c + k));
        return buf + s;
    };
    EXPECT_THAT(text, HasSubstr(at(0, "FRAME\n")));
    EXPECT_THAT(text, HasSubstr(at(1, ".word 200")));
    EXPECT_THAT(text, HasSubstr(at(2, ".word 58")));
    EXPECT_THAT(text, HasSubstr(at(3, "PRIVDATA 1, 2 ")));
    EXPECT_THAT(text, HasSubstr(at(7, "PRIVDATA  ")));
    // Word 33 decodes as PRIVDATA, but its end address 5 lies before the instruction and cannot
    // delimit data, so it is shown as a plain operand.
    EXPECT_THAT(text, HasSubstr(at(9, "PRIVDATA 5") + "                       ; end address"));
    EXPECT_THAT(text, HasSubstr(at(11, "RET\n")));
    EXPECT_THAT(text, HasSubstr(at(12, "PUSH 1\n")));
    EXPECT_THAT(text, Not(HasSubstr("; template")));

    // An instruction whose operand would lie past the image.
    AsmResult t = ryx_assemble_text(".default resolution = 1\n");
    ASSERT_TRUE(t.ok);
    // The last word of the image is the local resolution, set to 1, which decodes as PUSH. Its
    // operand would be the first word past the image, and the range itself ends beyond the image
    // as well.
    opt.ranges = {{t.header[hdr::imem] - 1, t.header[hdr::imem] + 50}};
    EXPECT_THAT(dis_listing(read(t.image), opt),
                HasSubstr("PUSH                             ; operands run past the end"));
}

// Each case damages a copy of one valid image and names a part of the message it must give, so the
// reader has to tell the kinds of damage apart.
TEST(AsmDis, DamagedFiles) {
    AsmResult r = ryx_assemble_text("RET\n");
    ASSERT_TRUE(r.ok);
    const std::vector<uint8_t> &good = r.image;
    // Copies the good image before changing it, so the cases do not affect each other. The header
    // starts at byte 602 and has ten words: 602 + 36 is the unpacked length, lowest byte first,
    // and 642 the first packed byte. Setting its top byte to 0x7f claims about two billion bytes;
    // adding or taking 4 makes it wrong by one word.
    auto with = [&](auto change) {
        std::vector<uint8_t> b = good;
        change(b);
        return b;
    };
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        const char *error;
    } cases[] = {
        {"short", {0, 0}, "the file is too short to be an image"},
        {"code byte", with([](auto &b) { b[2] = 's'; }),
         "unknown code byte 0x73 (an image has 'j' or 0x90)"},
        {"header", std::vector<uint8_t>(good.begin(), good.begin() + 620),
         "the image is truncated before the end of its header"},
        {"huge", with([](auto &b) { b[602 + 36 + 3] = 0x7f; }), "bytes, more than an image holds"},
        {"ratio", with([](auto &b) { b[602 + 36 + 2] = 0x40; }), "bytes) cannot inflate to the"},
        {"cut", with([](auto &b) { b.resize(b.size() - 4); }), "the packed data is cut short"},
        {"damaged", with([](auto &b) { b[642] ^= 0xff; }), "the packed data is damaged"},
        {"longer", with([](auto &b) { b[602 + 36] -= 4; }),
         "the packed data inflates to more bytes than the header says"},
        {"shorter", with([](auto &b) { b[602 + 36] += 4; }), "the packed data inflates to "},
    };
    for (const Case &c : cases) {
        // Adds the case name to a failure message, since the checks are the same for the whole
        // table.
        SCOPED_TRACE(c.what);
        DisImage im;
        std::string err;
        EXPECT_FALSE(dis_read(c.bytes, im, err));
        EXPECT_THAT(err, HasSubstr(c.error));
    }
    // A header that points outside the image still lists what it can.
    std::vector<uint8_t> b = with([](auto &v) {
        // Bytes 4 and 5 are the low half of the entry word. With both at 0xff the entry is at
        // least 65535, far beyond this tiny image.
        v[602 + 4] = 0xff; // entry
        v[602 + 5] = 0xff;
        v[602 + 8] = 0xff; // iloc
        v[602 + 9] = 0xff;
    });
    // read expects success, so these two fields do not stop dis_read; it is the listing that has
    // to cope with them.
    std::string text = dis_listing(read(b), {});
    EXPECT_THAT(text, HasSubstr("(outside the image)"));
    EXPECT_THAT(text, HasSubstr("; the entry lies outside the image"));
}

} // namespace
