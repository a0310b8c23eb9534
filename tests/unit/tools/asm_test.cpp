// Tests of the assembler library: image layout, template, strings, process
// start-up code, names and values, every mnemonic and built-in, and errors.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "assembler.h"
#include "vm/builtin_table.h"
#include "vm/memory.h"
#include "vm/opcodes.h"

namespace {

// An assembled program with its words 0 .. imem-1 unpacked.
struct Assembled {
    // The assembler's raw answer: the success flag, the image bytes, the header words, the symbol
    // and type maps and the message texts. The tests read header words from here and program words
    // from w.
    AsmResult r;
    std::vector<int32_t> w;
    // Bounds are checked, so a wrong index ends the test with an exception instead of comparing
    // stray memory; a negative index becomes a huge size_t and is caught the same way. The lookup
    // by name in sym() throws as well when the name is not defined.
    int32_t at(int64_t i) const { return w.at(size_t(i)); }
    int64_t sym(const std::string &name) const { return r.symbols.at(name); }
};

// Assembles the source and undoes the packing by hand instead of through the run-time's loader, so
// the layout tests do not depend on that loader. After a failed assembly it records the errors and
// returns with w empty.
Assembled assemble(const std::string &source) {
    Assembled a;
    a.r = ryx_assemble_text(source);
    EXPECT_TRUE(a.r.ok) << a.r.errors;
    if (!a.r.ok) return a;
    const int32_t *h = a.r.header;
    // The length is in bytes and leaves out the first nine words, which the compressed stream does
    // not hold: they are copied from the header below. An image of imem words thus has a length of
    // (imem - 9) * 4, and w ends up with exactly imem words.
    uLongf len = uLongf(h[hdr::unpacked_len]);
    a.w.assign(9 + len / 4, 0);
    for (int k = 0; k < 9; k++) a.w[size_t(k)] = h[k];
    // The third byte of the image decides where the header stands. The compressed stream follows
    // directly after the header's hdr::count words of four bytes, so both the start and the length
    // of the stream depend on this choice.
    long at = a.r.image[2] == 0x90 ? header_offset_90 : header_offset_j;
    const uint8_t *stream = a.r.image.data() + at + 4 * hdr::count;
    uLong stream_len = uLong(a.r.image.size() - size_t(at) - 4 * hdr::count);
    // zlib reads len as the room available in the output and writes back the size it produced. The
    // output starts at word 9, behind the words copied from the header.
    EXPECT_EQ(uncompress(reinterpret_cast<uint8_t *>(a.w.data() + 9), &len, stream, stream_len),
              Z_OK);
    return a;
}

// The words of the code of a one-statement program, after its header.
std::vector<int32_t> code_of(const std::string &line) {
    // Takes the words from the entry up to the template of the locals. With no program block the
    // entry is the first word of the code, so nothing is cut off in front; string literals lie
    // outside this range and do not show up in the result.
    Assembled a = assemble(line + "\n");
    int64_t entry = a.r.header[hdr::entry];
    return std::vector<int32_t>(a.w.begin() + entry, a.w.begin() + a.r.header[hdr::iloc]);
}

// Two blocks with one and five private words show how lengths are derived: the four declared
// public words follow the 39 predefined locals, and the privates of every block start at the same
// offset behind them, 43, since each process has its own copy.
TEST(Asm, HeaderAndLayout) {
    Assembled a = assemble(".global g\n"
                           ".local speed\n"
                           ".local spots[3]\n"
                           "program main\n"
                           "  private p\n"
                           "  FRAME\n"
                           "end\n"
                           "process other\n"
                           "  private q[5]\n"
                           "end\n");
    const int32_t *h = a.r.header;
    const std::vector<uint8_t> &img = a.r.image;
    EXPECT_EQ(img[2], 'j');
    // The offset 602 is written out here and below instead of using the header constant, so a
    // change of the file layout shows up even if the assembler and the constant change together.
    for (size_t i = 0; i < 602; i++)
        if (i != 2) {
            ASSERT_EQ(img[i], 0) << "byte " << i;
        }
    for (int k = 0; k < hdr::count; k++) {
        int32_t v;
        // 602 is not a multiple of four, so the word is copied out bytewise; reading it through an
        // int32_t pointer would be a misaligned access.
        memcpy(&v, img.data() + 602 + 4 * k, 4);
        EXPECT_EQ(v, h[k]) << "header word " << k;
    }
    EXPECT_EQ(h[hdr::flags], 0);
    EXPECT_EQ(h[hdr::max_procs], 0);
    EXPECT_EQ(h[hdr::public_len], 39 + 4);
    EXPECT_EQ(h[hdr::private_len], 5); // the largest block's privates
    EXPECT_EQ(a.sym("g"), glob::end);
    EXPECT_EQ(h[hdr::entry], a.sym("main"));
    EXPECT_GT(h[hdr::entry], a.sym("g"));
    // The image ends with the template of the public locals. Private words are counted in
    // private_len but take no room in the file, which is why only public_len is added.
    EXPECT_EQ(h[hdr::imem], h[hdr::iloc] + h[hdr::public_len]);
    EXPECT_EQ(h[hdr::unpacked_len], (h[hdr::imem] - 9) * 4);
    EXPECT_EQ(a.sym("speed"), 39);
    EXPECT_EQ(a.sym("spots"), 40);
    EXPECT_EQ(a.sym("main.p"), 43);
    EXPECT_EQ(a.sym("other.q"), 43);
    EXPECT_EQ(a.r.types.at("main"), 1);
    EXPECT_EQ(a.r.types.at("other"), 2);

    // The run-time's own loader accepts it and derives the same layout.
    std::string message;
    // From here on the checks read the run-time's own globals. The loader adds the lengths up
    // itself: 43 public and 5 private words make an iloc_len of 48.
    ASSERT_EQ(ryx_load_assembled(a.r.image, &message), image_ok) << message;
    EXPECT_EQ(iloc, h[hdr::iloc]);
    EXPECT_EQ(iloc_pub_len, 43);
    EXPECT_EQ(iloc_len, 48);
    // The loader makes the end of the image odd: an even imem grows by one word and an odd one
    // stays as it is.
    EXPECT_EQ(imem, h[hdr::imem] | 1);
    EXPECT_EQ(mem[iloc + loc::state], state_alive);
    // The loader filled the global mem, which outlives this test unless it is released here.
    mem_release();
}

TEST(Asm, TemplateValues) {
    Assembled a = assemble(".local speed = 7\n"
                           ".local pair[2] = 4, -5\n"
                           ".default priority = 10\n"
                           ".default graph = 3\n"
                           ".default z = -1\n"
                           "program p\n"
                           "end\n");
    int64_t t = a.r.header[hdr::iloc];
    // 39 predefined locals, then one word for speed and two for pair. State 2 and size 100 are
    // expected although the source never sets them: they are the assembler's own defaults, and all
    // other unnamed words are zero.
    std::vector<int32_t> want(39 + 3, 0);
    want[loc::state] = 2;
    want[loc::size] = 100;
    want[loc::priority] = 10;
    want[loc::graph] = 3;
    want[loc::z] = -1;
    want[39] = 7;
    want[40] = 4;
    want[41] = -5;
    // Comparing up to the end of w also proves that the template is the last thing in the image,
    // with no word after these 42.
    EXPECT_EQ(std::vector<int32_t>(a.w.begin() + t, a.w.end()), want);

    // Even state and size can be changed.
    Assembled b = assemble(".default state = 4\n.default size = 50\n");
    EXPECT_EQ(b.at(b.r.header[hdr::iloc] + loc::state), 4);
    EXPECT_EQ(b.at(b.r.header[hdr::iloc] + loc::size), 50);
}

TEST(Asm, StringVariablesAndLiterals) {
    Assembled a = assemble(".string name[10] = \"hello\"\n"
                           ".string plain = \"x\"\n"
                           ".string fit[] = \"abcd\"\n"
                           ".string one[1]\n"
                           ".global after\n"
                           "PUSH \"bye\\n\"\n"
                           "PUSH \"bye\\n\"\n"
                           "PUSH \"other\"\n");
    // A size of n characters gives a capacity field of n - 1 and room for n characters and a zero,
    // rounded up to words. For name[10] that is 9, and 11 bytes in 3 words. Without brackets the
    // size is 255, so 254 and 64 words; with empty brackets it is the length of the text, so
    // "abcd" gives 3, and 5 bytes in 2 words.
    struct Case {
        const char *name;
        uint32_t capacity;
        const char *text;
        int words; // header + characters + zero, in words
    } cases[] = {{"name", 9, "hello", 1 + 3},
                 {"plain", 254, "x", 1 + 64},
                 {"fit", 3, "abcd", 1 + 2},
                 {"one", 0, "", 1 + 1}};
    int64_t next = glob::end;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int64_t s = a.sym(c.name);
        // The symbol names the first word of the text, not the header word before it, so the
        // header is found at one less than the address. For name that word is 0xDAD00009.
        EXPECT_EQ(s, next + 1);
        EXPECT_EQ(uint32_t(a.at(s - 1)), 0xDAD00000u | c.capacity);
        EXPECT_STREQ(reinterpret_cast<const char *>(&a.w[size_t(s)]), c.text);
        // The strings lie one after another in the order of declaration. They take 4, 65, 3 and 2
        // words, so the global declared after them must be at glob::end + 74.
        next += c.words;
    }
    EXPECT_EQ(a.sym("after"), next);

    // Equal literals share one zero-terminated copy; the operand is its word index.
    std::vector<int32_t> code(a.w.begin() + a.r.header[hdr::entry], a.w.end());
    ASSERT_EQ(code[0], op_PUSH);
    // The operands of the three PUSH lines are at code words 1, 3 and 5. The first two are the
    // same text and must hold the same address.
    EXPECT_EQ(code[1], code[3]);
    EXPECT_NE(code[1], code[5]);
    EXPECT_STREQ(reinterpret_cast<const char *>(&a.w[size_t(code[1])]), "bye\n");
    EXPECT_STREQ(reinterpret_cast<const char *>(&a.w[size_t(code[5])]), "other");
}

// Checks the code the assembler puts in front of a block's own statements. The parameters of ship
// cover each kind of target: a predefined local, a declared local, a private, a global number and
// a global string.
TEST(Asm, ProcessAndFunctionStart) {
    Assembled a = assemble(".global score\n"
                           ".string label[8]\n"
                           ".local speed\n"
                           "program main\n"
                           "  CALLP ship\n"
                           "  CALLP add\n"
                           "  PUSH type(ship)\n"
                           "  PUSH type add\n"
                           "end\n"
                           "process ship(x, speed, n, score, label)\n"
                           "  private a = 5\n"
                           "  private n\n"
                           "  private t[2] = 8, 9\n"
                           "  FRAME\n"
                           "end\n"
                           "function add(y)\n"
                           "  RET\n"
                           "end\n");
    int32_t pub = a.r.header[hdr::public_len];
    int64_t ship = a.sym("ship");
    // Locals and privates are filled through PARAML with their offset; a global has its address
    // pushed first, then PARAM for a number or SPARAM for a string. The privates a, n and t start
    // at offsets pub, pub + 1 and pub + 2. The value of n comes from the caller, so PRIVSKIP steps
    // over its word; data written there would overwrite the argument. The first PRIVDATA stands at
    // ship + 16 with its single value at ship + 18, hence the end address ship + 19.
    std::vector<int32_t> want = {op_PTYPE,
                                 2,
                                 op_NPAR,
                                 5,
                                 op_PARAML,
                                 loc::x,
                                 op_PARAML,
                                 39,
                                 op_PARAML,
                                 pub + 1,
                                 op_PUSH,
                                 int32_t(a.sym("score")),
                                 op_PARAM,
                                 op_PUSH,
                                 int32_t(a.sym("label")),
                                 op_SPARAM,
                                 op_PRIVDATA,
                                 int32_t(ship + 19),
                                 5, // a
                                 op_PRIVSKIP,
                                 1, // n is a parameter
                                 op_PRIVDATA,
                                 int32_t(ship + 25),
                                 8,
                                 9,
                                 op_FRAME,
                                 op_RET};
    EXPECT_EQ(std::vector<int32_t>(a.w.begin() + ship, a.w.begin() + ship + long(want.size())),
              want);
    EXPECT_NE(a.at(ship + 2), 0); // a process: the word after PTYPE's operand is not 0

    int64_t add = a.sym("add");
    // A function has a 0 after its type number, and this word is what tells it from a process,
    // where NPAR follows at once. Of the two RETs, the first is the source's own and the second
    // comes from 'end'.
    std::vector<int32_t> fwant = {op_PTYPE, 3, 0, op_NPAR, 1, op_PARAML, loc::y, op_RET, op_RET};
    EXPECT_EQ(std::vector<int32_t>(a.w.begin() + add, a.w.begin() + add + long(fwant.size())),
              fwant);

    int64_t main = a.sym("main");
    // NPAR is written even for a block without parameters. Types are numbered in the order of the
    // blocks, so ship is 2 and add is 3, and type gives that number with or without parentheses.
    std::vector<int32_t> mwant = {op_PTYPE,      1,        op_NPAR,      0,       op_CALLP,
                                  int32_t(ship), op_CALLP, int32_t(add), op_PUSH, 2,
                                  op_PUSH,       3,        op_RET};
    EXPECT_EQ(std::vector<int32_t>(a.w.begin() + main, a.w.begin() + main + long(mwant.size())),
              mwant);
}

TEST(Asm, NamesAndValues) {
    Assembled a = assemble(".const N = 4\n"
                           ".const M = N * 3 + 1\n"
                           ".global t[N * 2]\n"
                           ".global ptr = t + 2\n"
                           "start: PUSH back\n"
                           "back:\n"
                           "  JMP start\n"
                           "  PUSH M\n"
                           "  PUSHL graph\n"
                           "  PUSHG timer + 3\n"
                           "  PUSH -1\n"
                           "  PUSH 0xFFFFFFFF\n"
                           "  PUSH 'A'\n"
                           "  PUSH (1 << 4) | 0b11\n"
                           "  PUSH -7 / 2\n"
                           "  PUSH $\n"
                           "  .word later, 33\n"
                           "later:\n"
                           "process p\n"
                           "loop: JMP loop\n"
                           "end\n"
                           "process q\n"
                           "loop: JMP loop\n"
                           "end\n");
    int64_t c = a.sym("start");
    EXPECT_EQ(a.sym("t"), glob::end);
    EXPECT_EQ(a.sym("ptr"), glob::end + 8);
    EXPECT_EQ(a.at(a.sym("ptr")), glob::end + 2);
    // The offsets from c can be counted off in this list. The label back is the third word, c + 2.
    // The operand $ means the first word of its own instruction, c + 20, not the operand's word c
    // + 21. The two data words are at c + 22 and c + 23, which puts later at c + 24. M is 4 * 3 +
    // 1 = 13, -7 / 2 is cut towards zero to -3, and 0xFFFFFFFF is accepted as a word and stored as
    // -1.
    std::vector<int32_t> want = {op_PUSH,         int32_t(c + 2),
                                 op_JMP,          int32_t(c),
                                 op_PUSH,         13,
                                 op_PUSHL,        loc::graph,
                                 op_PUSHG,        glob::timer + 3,
                                 op_PUSH,         -1,
                                 op_PUSH,         -1,
                                 op_PUSH,         65,
                                 op_PUSH,         19,
                                 op_PUSH,         -3,
                                 op_PUSH,         int32_t(c + 20),
                                 int32_t(c + 24), 33};
    EXPECT_EQ(std::vector<int32_t>(a.w.begin() + c, a.w.begin() + c + long(want.size())), want);
    EXPECT_EQ(a.sym("later"), c + 24);
    // Labels of a block are its own.
    EXPECT_EQ(a.at(a.sym("p.loop") + 1), a.sym("p.loop"));
    EXPECT_EQ(a.at(a.sym("q.loop") + 1), a.sym("q.loop"));
    EXPECT_NE(a.sym("p.loop"), a.sym("q.loop"));
    // Without a program block the entry is the first word of the code.
    EXPECT_EQ(a.r.header[hdr::entry], c);
}

TEST(Asm, EveryMnemonic) {
    // The rows are expanded from the same opcode list the virtual machine's header gives, so a new
    // instruction is covered here without being added by hand.
    struct Op {
        int code;
        const char *name;
        int operands;
    } ops[] = {
#define RYX_TEST_OP(code, name, operands) {code, #name, operands},
        RYX_OPCODES(RYX_TEST_OP)
#undef RYX_TEST_OP
    };
    for (const Op &op : ops) {
        SCOPED_TRACE(op.name);
        std::string line = op.name;
        std::vector<int32_t> want{op.code};
        if (op.code == op_PRIVDATA) continue; // its operand is written by the assembler
        // Each operand gets a different value, 100, 101 and so on, so that operands written in the
        // wrong order do not pass.
        for (int k = 0; k < op.operands; k++) {
            line += (k ? ", " : " ") + std::to_string(100 + k);
            want.push_back(100 + k);
        }
        EXPECT_EQ(code_of(line), want);
        // Mnemonics are read in any case.
        std::string low = line;
        for (char &ch : low) ch = char(tolower(uint8_t(ch)));
        EXPECT_EQ(code_of(low), want);
    }
    // Three values give five words: the opcode, the end address the assembler fills in, and the
    // data. The source therefore has one operand fewer than the code, which the general loop could
    // not express.
    std::vector<int32_t> privdata = code_of("PRIVDATA 7, 8, 9");
    ASSERT_EQ(privdata.size(), 5u);
    EXPECT_EQ(privdata[0], op_PRIVDATA);
    EXPECT_EQ(privdata[2], 7);
    EXPECT_EQ(privdata[4], 9);
    // The end address is the word after the data.
    Assembled a = assemble("PRIVDATA 7, 8, 9\nPRIVDATA\n");
    // The first PRIVDATA takes words e to e + 4, so its end address is e + 5. The second, at e +
    // 5, has no data: its operand at e + 6 points to the very next word, e + 7.
    int64_t e = a.r.header[hdr::entry];
    EXPECT_EQ(a.at(e + 1), e + 5);
    EXPECT_EQ(a.at(e + 6), e + 7);
}

TEST(Asm, BuiltinsByName) {
    struct B {
        int n;
        const char *ident;
        const char *name;
    } table[] = {
#define RYX_TEST_BUILTIN(n, ident, name, handler) {n, #ident, name},
        RYX_BUILTINS(RYX_TEST_BUILTIN)
#undef RYX_TEST_BUILTIN
    };
    // Each built-in is called once by its name and once by its identifier, and both must give the
    // same number. That makes four words per row, so built-in n is found at word 4 * n; this holds
    // only while the table is listed in the order of its numbers.
    std::string source;
    for (const B &b : table)
        source += std::string("CALLB ") + b.name + "\nCALLBD " + b.ident + "\n";
    std::vector<int32_t> code = code_of(source);
    ASSERT_EQ(code.size(), 4u * builtin_count);
    for (const B &b : table) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(code[size_t(4 * b.n)], op_CALLB);
        EXPECT_EQ(code[size_t(4 * b.n + 1)], b.n);
        EXPECT_EQ(code[size_t(4 * b.n + 2)], op_CALLBD);
        EXPECT_EQ(code[size_t(4 * b.n + 3)], b.n);
    }
    // The target may also be a constant, even one defined further down, or a plain number. The
    // slash in load_map/pcx belongs to the name and is not read as a division.
    EXPECT_EQ(code_of("CALLB W\nCALLB 200\nCALLB load_map/pcx\n.const W = 16"),
              (std::vector<int32_t>{op_CALLB, 16, op_CALLB, 200, op_CALLB, 73}));
}

TEST(Asm, HeaderOverridesAndPredefinedGlobals) {
    Assembled a = assemble(".header max_procs = 12\n"
                           ".header flags = 0x200\n"
                           ".init video_modes = 320, 200, 320200\n"
                           ".init mouse + 5 = 7\n"
                           ".codebyte 0x90\n"
                           "program p\n"
                           "end\n");
    // The code byte given in the source also moves the header, so assemble() has already unpacked
    // this image from its other offset when these checks run.
    EXPECT_EQ(a.r.header[hdr::max_procs], 12);
    EXPECT_EQ(a.r.header[hdr::flags], 0x200);
    EXPECT_EQ(a.r.image[2], 0x90);
    EXPECT_EQ(a.r.image.size() > size_t(header_offset_90) + 40, true);
    // A list of values fills consecutive words from the named one, so the third value lands two
    // words on. The target may be an expression, as with the mouse word below.
    EXPECT_EQ(a.at(glob::video_modes + 2), 320200);
    EXPECT_EQ(a.at(glob::mouse + 5), 7);

    // Without the directive the entry would be the FRAME, the first word of the code. It may name
    // a label defined before it and needs no program block.
    Assembled b = assemble("FRAME\nhere: RET\n.entry here\n");
    EXPECT_EQ(b.r.header[hdr::entry], b.sym("here"));
}

// The errors without columns, severity words and caret lines: "t.asm:2: text".
static std::string plain(const std::string &errors) {
    std::string out;
    size_t at = 0;
    while (at < errors.size()) {
        size_t nl = errors.find('\n', at);
        if (nl == std::string::npos) nl = errors.size();
        const std::string line = errors.substr(at, nl - at);
        at = nl + 1;
        if (line.rfind("    ", 0) == 0) continue; // a source line or its caret
        // For "t.asm:2:11: error: text" the first two colons enclose the line number and the third
        // ends the column. What follows the third still starts with the severity word, which the
        // next find removes, leaving "t.asm:2: text". The file name itself must hold no colon.
        const size_t first = line.find(':'), second = line.find(':', first + 1),
                     third = line.find(": ", second + 1);
        const std::string text = line.substr(third + 2);
        out += line.substr(0, second) + ": " + text.substr(text.find(": ") + 2) + "\n";
    }
    return out;
}

TEST(Asm, ErrorsWithLineNumbers) {
    struct Case {
        const char *source;
        const char *error; // the whole first error line
    } cases[] = {
        {"FRAME\nFROB 1\n", "t.asm:2: unknown instruction 'FROB'"},
        {"PUSH\n", "t.asm:1: PUSH takes 1 operand, 0 given"},
        {"\n\nPUSH2 1\n", "t.asm:3: PUSH2 takes 2 operands, 1 given"},
        {"RET 4\n", "t.asm:1: RET takes 0 operands, 1 given"},
        {"PUSH nowhere\n", "t.asm:1: undefined name 'nowhere'"},
        {"a: FRAME\na: RET\n", "t.asm:2: 'a' is already defined on line 1"},
        {".global x\n", "t.asm:1: 'x' is a predefined local"},
        {".global timer\n", "t.asm:1: 'timer' is a predefined global"},
        {"PUSH: RET\n", "t.asm:1: 'PUSH' is an instruction name"},
        {".const type = 1\n", "t.asm:1: 'type' is a reserved word"},
        {"CALLB nosuch\n", "t.asm:1: unknown built-in 'nosuch'"},
        {"CALLBD load_pcm/mp3\n",
         "t.asm:1: unknown built-in 'load_pcm/mp3'; did you mean 'load_pcm/wav'?"},
        {"program p\nFRAME\n", "t.asm:1: 'p' has no 'end'"},
        {"end\n", "t.asm:1: 'end' without 'process', 'function' or 'program'"},
        {"program a\nend\nprogram b\nend\n",
         "t.asm:3: a second 'program' (the first is on line 1)"},
        {"process child\n  private v\nend\n", "t.asm:1: 'child' is a predefined local"},
        {"program a(x)\nend\n", "t.asm:1: the program takes no parameters"},
        {"process a(q)\nend\n",
         "t.asm:1: parameter 'q' is not declared (use a local, a private or a global)"},
        {"private v\n", "t.asm:1: 'private' outside a process or function"},
        {"PUSH \"open\n", "t.asm:1: unterminated string"},
        {"PUSH \"a\\q\"\n", "t.asm:1: bad escape in string"},
        {"PUSH 'ab'\n", "t.asm:1: malformed character literal"},
        {"PUSH 12z\n", "t.asm:1: malformed number '12z'"},
        {"PUSH 0x1FFFFFFFF\n", "t.asm:1: number too large"},
        {"PUSH 0xFFFFFFFF + 1\n", "t.asm:1: value 4294967296 does not fit in a word"},
        {"PUSH 1 / 0\n", "t.asm:1: division by zero"},
        {"PUSH (1\n", "t.asm:1: ')' expected"},
        {"PUSH 1 2\n", "t.asm:1: unexpected '2' in expression"},
        {"PUSH #\n", "t.asm:1: unexpected character '#'"},
        {".const A = B\n.const B = A\nPUSH A\n", "t.asm:2: constant 'A' depends on itself"},
        {"l: FRAME\n.global t[l]\n", "t.asm:2: 'l' is not known before layout (sizes must be "
                                     "constants)"},
        {".global t[0]\n", "t.asm:1: size of 't' must be 1 to 4194304"},
        {".global t[2] = 1, 2, 3\n", "t.asm:1: 't' has 3 values for 2 words"},
        {".global v = 1, 2\n", "t.asm:1: 'v' takes one value; write 'v[2]' for a table"},
        {".string s[3] = \"four\"\n", "t.asm:1: text of 's' is longer than its 3 characters"},
        {".string s = 5\n", "t.asm:1: '.string name[chars] = \"text\"' expected"},
        {".init 1597 = 1\n",
         "t.asm:1: '.init' writes words 1597..1597, outside the predefined globals (9..1596)"},
        {".default score = 1\n.global score\n", "t.asm:1: 'score' is not a public local"},
        {".header size = 1\n", "t.asm:1: unknown header field 'size'"},
        {".frob 1\n", "t.asm:1: unknown directive '.frob'"},
        {"PUSH type(nothing)\n", "t.asm:1: 'nothing' is not a process or function"},
        {"process p\n.local v\nend\n",
         "t.asm:2: '.local' inside a process; declare it at the top level"},
    };
    // Only the first message is compared, since a single mistake may bring others after it. A
    // failed assembly must also leave no image behind.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        AsmResult r = ryx_assemble_text(c.source, "t.asm");
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.image.empty());
        EXPECT_EQ(plain(r.errors).substr(0, plain(r.errors).find('\n')), c.error);
    }
    // Errors come in line order: the unclosed block's line before the nested one.
    EXPECT_EQ(plain(ryx_assemble_text("process a\nprocess b\n", "t.asm").errors),
              "t.asm:1: 'a' has no 'end'\nt.asm:2: 'process' inside 'a' (missing 'end')\n");
    // Every bad line is reported, not only the first, and one error gives one message.
    EXPECT_EQ(plain(ryx_assemble_text("process x\n  private v\nend\n", "t.asm").errors),
              "t.asm:1: 'x' is a predefined local\n");
    AsmResult r = ryx_assemble_text("FROB\nPUSH\nRET\nPUSH1 2\n", "t.asm");
    EXPECT_EQ(plain(r.errors), "t.asm:1: unknown instruction 'FROB'\n"
                               "t.asm:2: PUSH takes 1 operand, 0 given\n"
                               "t.asm:4: unknown instruction 'PUSH1'; did you mean 'PUSH'?\n");
    // The vector starts out filled so that the last check proves a failed call empties it, rather
    // than finding it empty from the beginning.
    std::vector<uint8_t> image{1, 2, 3};
    std::string errors;
    EXPECT_FALSE(ryx_assemble("JMP\n", image, errors, "x.asm"));
    EXPECT_EQ(plain(errors), "x.asm:1: JMP takes 1 operand, 0 given\n");
    EXPECT_TRUE(image.empty());
}

TEST(Asm, AnErrorPointsAtItsWordAndSuggestsANameWithinASlip) {
    // Here the whole text is compared, without plain(). Columns count from 1 and a tab counts as
    // one, so scroe after a tab and "PUSH " is at column 7. The caret line repeats the tab, which
    // keeps the caret under the word whatever the tab width. Source and caret lines are indented
    // by four spaces, the mark by which plain() drops them.
    struct Case {
        const char *source;
        const char *errors; // whole, with the source lines and carets
    } cases[] = {
        {"program main\n    CALLB wirte\nend\n",
         "t.asm:2:11: error: unknown built-in 'wirte'; did you mean 'write'?\n"
         "        CALLB wirte\n"
         "              ^\n"},
        {".global score\n\tPUSH scroe\n",
         "t.asm:2:7: error: undefined name 'scroe'; did you mean 'score'?\n"
         "    \tPUSH scroe\n"
         "    \t     ^\n"},
        {"loop: FRAME\n  JMP lopo\n",
         "t.asm:2:7: error: undefined name 'lopo'; did you mean 'loop'?\n"
         "      JMP lopo\n"
         "          ^\n"},
        {"  FRAMES\n", "t.asm:1:3: error: unknown instruction 'FRAMES'; did you mean 'FRAME'?\n"
                       "      FRAMES\n"
                       "      ^\n"},
        // Too far from every name: no guess.
        {"  PUSH zzzzzz\n", "t.asm:1:8: error: undefined name 'zzzzzz'\n"
                            "      PUSH zzzzzz\n"
                            "           ^\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(ryx_assemble_text(c.source, "t.asm").errors, c.errors);
    }
}

TEST(Asm, Limits) {
    auto first_error = [](const std::string &source) {
        std::string e = plain(ryx_assemble_text(source, "t.asm").errors);
        return e.substr(0, e.find('\n'));
    };
    // Deep nesting is refused instead of exhausting the stack.
    EXPECT_EQ(first_error("PUSH " + std::string(300, '(') + "1" + std::string(300, ')') + "\n"),
              "t.asm:1: expression nested too deeply");
    // A row of signs nests just as parentheses do, so it needs the same limit.
    EXPECT_EQ(first_error("PUSH " + std::string(300, '-') + "1\n"),
              "t.asm:1: expression nested too deeply");
    // Each constant refers to the next, defined one line later, so the value of C0 can only be
    // found by going down through all 300. Single expressions are short here; it is the chain of
    // names that is too deep.
    std::string chain;
    for (int k = 0; k < 300; k++)
        chain += ".const C" + std::to_string(k) + " = C" + std::to_string(k + 1) + "\n";
    chain += ".const C300 = 1\nPUSH C0\n";
    // The file name and line are cut off before comparing, because the line depends on which
    // constant of the chain is the first to go past the limit.
    EXPECT_EQ(first_error(chain).substr(first_error(chain).find(": ")),
              ": expression nested too deeply");
    // A chain that stays within the limit works.
    EXPECT_EQ(code_of(".const A = B + 1\n.const B = C * 2\n.const C = 5\nPUSH A"),
              (std::vector<int32_t>{op_PUSH, 11}));
    // The program's size is bounded where it grows past the limit.
    std::string big;
    // Each table has the largest size a single one may have, so none is refused for itself; it is
    // the sum that is too large, and the message names the line of the fifth table.
    for (int k = 0; k < 5; k++) big += ".global t" + std::to_string(k) + "[4194304]\n";
    EXPECT_EQ(first_error(big), "t.asm:5: the program grows past 16777216 words here");
}

TEST(Asm, CommentsAndLabelsOnOneLine) {
    std::vector<int32_t> code = code_of("; only a comment\n"
                                        "a: b: PUSH ';'   ; a ';' inside quotes stays\n"
                                        "   PUSH \";\" ; so does this one\r\n"
                                        "\t\n");
    // Two PUSH instructions make four words, so the comment line, the blank line, the labels and
    // the carriage return add nothing. Two labels may stand before one instruction.
    ASSERT_EQ(code.size(), 4u);
    EXPECT_EQ(code[1], ';');
}

// The stack check: a way into a label that brings more words than another
// is warned of once, under the label; well-formed code of every kind that
// joins (branches, a switch, calls, frames, clones, exit) is not.
TEST(Asm, AValueLeftOnTheStackIsWarnedOfWhereTheWaysMeet) {
    struct Case {
        const char *what, *source;
        const char *warnings; // the first line, or "" for none
    } cases[] = {
        {"a built-in's result left in a loop",
         "program main\nloop:\n PUSH 1\n PUSH 6\n CALLB rand\n JMP loop\nend\n",
         "t.asm:2:1: warning: the stack is 1 word deeper at 'loop' coming from line 6 than from "
         "line 1 (a value left on the stack?); '.stack_varies loop' allows it"},
        {"a process's identifier left in a loop of a process",
         "program main\nend\nprocess p(x)\nagain:\n PUSH 3\n CALLP p\n PUSHG timer\n JPF again\n"
         "end\n",
         "t.asm:4:1: warning: the stack is 1 word deeper at 'again' coming from line 8 than from "
         "line 3 (a value left on the stack?); '.stack_varies again' allows it"},
        {"two words too few on one branch",
         "program main\n PUSHG timer\n JPF other\n PUSH2 1, 2\n JMP join\nother:\n PUSH 1\n"
         " POP\njoin:\n RET\nend\n",
         "t.asm:9:1: warning: the stack is 2 words deeper at 'join' coming from line 5 than from "
         "line 8 (a value left on the stack?); '.stack_varies join' allows it"},
        {"silenced for that label",
         "program main\n.stack_varies loop\nloop:\n PUSH 1\n JMP loop\nend\n", ""},
        {"branches, a switch and calls that take their arguments",
         "program main\n PUSH 1\n PUSH 2\n CALLP p\n POP\n PUSHG timer\n PUSH 1\n CASE two\n POP\n"
         " PUSH 5\n CALLBD abs\n JMP done\ntwo:\n PUSH 2\n CASE other\n POP\n JMP done\nother:\n"
         " POP\ndone:\n PUSHG timer\n JPF done\nend\nprocess p(x, y)\n PUSHL x\n RETV\nend\n",
         ""},
        {"a frame starts the next turn on an empty stack",
         "program main\nloop:\n PUSH 1\n FRAME\n JMP loop\nend\n", ""},
        {"the exit built-in does not come back",
         "program main\n PUSHG timer\n JPF fail\n PUSH \"ok\"\n PUSH 0\n CALLB exit\nfail:\n"
         " PUSH \"failed\"\n PUSH 1\n CALLB exit\nend\n",
         ""},
        {"a clone's copy starts its own turn",
         "program main\n PUSH 7\n CLONE source\nloop:\n FRAME\n JMP loop\nsource:\n POP\n JMP "
         "loop\n"
         "end\n",
         ""},
        {"the do-nothing built-ins take nothing",
         "program main\nloop:\n CALLB load_wld\n FRAME\n JMP loop\nend\n", ""},
    };
    for (const Case &c : cases) {
        AsmResult r = ryx_assemble_text(c.source, "t.asm");
        // A warning does not make the assembly fail: the image is still produced. Where no warning
        // is expected the first line is empty, which it can only be if the text holds none.
        EXPECT_TRUE(r.ok) << c.what << "\n" << r.errors;
        const std::string first = r.warnings.substr(0, r.warnings.find('\n'));
        EXPECT_EQ(first, c.warnings) << c.what << "\n" << r.warnings;
    }
    // A misspelt label in the directive is an error, not a warning, as otherwise the allowance
    // would silently apply to nothing. The suggestion comes from the labels of the same block.
    AsmResult bad =
        ryx_assemble_text("program main\nloop:\n .stack_varies lopo\n JMP loop\nend\n", "t.asm");
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.errors.substr(0, bad.errors.find('\n')),
              "t.asm:3:16: error: 'lopo' is not a label of this block; did you mean 'loop'?");
}

} // namespace
