// The dispatch loop against the plain reference loop: small programs aimed at
// the instruction sequences the loop runs as one step (compare and jump,
// step of a local, constant and binary operation, set and pop, store through
// a local address) and at their edges - a fault at every position, jumps into
// the middle of a sequence and onto operand words, code rewritten after it
// has run, the execution budget running out inside a sequence, several
// processes over several frames - and a few thousand generated programs.
// Every case runs through both loops and must leave the same memory, stack,
// registers and output; most also check the expected result, so that both
// loops cannot agree on a wrong one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "assembler.h"
#include "differential.h"
#include "vm/exec_parts.h"
#include "vm/image.h"
#include "vm/interpreter.h"
#include "vm/memory.h"
#include "vm/processes.h"

namespace {

struct Program {
    std::vector<uint8_t> image;
    AsmResult asm_result;
    int32_t main_block = 0; // id of the main process
};

// Replaces every "{name}" of source by its value.
std::string fill(std::string source, const std::vector<std::pair<std::string, int64_t>> &values) {
    for (const auto &[name, v] : values)
        for (size_t at; (at = source.find("{" + name + "}")) != std::string::npos;)
            source.replace(at, name.size() + 2, std::to_string(v));
    return source;
}

// Assembles source; "{ID}" stands for the main process's block, found by a
// first assembly (a number of any size leaves the layout as it is).
Program assemble(const std::string &source) {
    Program p;
    p.asm_result = ryx_assemble_text(fill(source, {{"ID", 0}}), "diff.asm");
    EXPECT_TRUE(p.asm_result.ok) << p.asm_result.errors << source;
    if (!p.asm_result.ok) return p;
    if (ryx_load_assembled(p.asm_result.image) == image_ok) {
        init_processes();
        p.main_block = id_start;
    }
    mem_release();
    p.asm_result = ryx_assemble_text(fill(source, {{"ID", p.main_block}}), "diff.asm");
    p.image = p.asm_result.image;
    return p;
}

// A global name, or a label of main.
int64_t sym(const Program &p, const std::string &name) {
    auto it = p.asm_result.symbols.find(name);
    if (it == p.asm_result.symbols.end()) it = p.asm_result.symbols.find("main." + name);
    EXPECT_NE(it, p.asm_result.symbols.end()) << name;
    return it == p.asm_result.symbols.end() ? 0 : it->second;
}

int32_t word(const DiffOutcome &o, int64_t a) {
    const size_t pw = diff_detail::page_words();
    auto it = o.pages.find(size_t(a) / pw);
    return it == o.pages.end() ? 0 : it->second[size_t(a) % pw];
}

// Runs p through both loops, expects no difference and returns the reference run.
DiffOutcome both(const Program &p, const DiffLimits &lim = {}, const std::string &what = "") {
    DiffOutcome ref = diff_run(p.image, nucleo_exec_reference, lim);
    DiffOutcome fast = diff_run(p.image, nucleo_exec, lim);
    EXPECT_TRUE(ref.loaded) << what;
    EXPECT_EQ(diff_compare(ref, fast), "") << what;
    return ref;
}

const char *const decls = ".global count\n.global phase\n.global res[8]\n.global glim = 5\n"
                          ".local i\n.local lim = 5\n.local acc\n";

// The relations and what they give.
struct Rel {
    const char *name;
    bool (*f)(int32_t, int32_t);
};
const Rel relations[] = {
    {"EQ", [](int32_t x, int32_t y) { return x == y; }},
    {"NE", [](int32_t x, int32_t y) { return x != y; }},
    {"GT", [](int32_t x, int32_t y) { return x > y; }},
    {"LT", [](int32_t x, int32_t y) { return x < y; }},
    {"LE", [](int32_t x, int32_t y) { return x <= y; }},
    {"GE", [](int32_t x, int32_t y) { return x >= y; }},
};

// count = the values of i in -3 .. 12 for which `i REL 5` holds, with the 5
// pushed by each form; the comparison is followed by JPF (alone: after a sum).
TEST(Differential, CompareAndJumpInALoop) {
    const char *seconds[] = {"PUSHL lim", "PUSHG glim", "PUSH 5"};
    const char *firsts[] = {"PUSHL i", "PUSHL i\nPUSH 0\nADD"};
    for (const Rel &rel : relations)
        for (const char *first : firsts)
            for (const char *second : seconds) {
                std::string src = std::string(decls) +
                                  "program main\n PUSHLA i\n PUSH -3\n STOREP\n"
                                  "loop:\n" +
                                  first + "\n" + second + "\n " + rel.name +
                                  "\n JPF skip\n PUSH count\n INC\n POP\n"
                                  "skip:\n PUSHLA i\n INC\n POP\n"
                                  " PUSHL i\n PUSH 13\n LT\n JPF done\n JMP loop\ndone:\nend\n";
                Program p = assemble(src);
                int expected = 0;
                for (int i = -3; i < 13; i++) expected += rel.f(i, 5);
                DiffOutcome r = both(p, {}, src);
                EXPECT_EQ(word(r, sym(p, "count")), expected) << src;
                EXPECT_EQ(r.value("procesos"), 0);
            }
}

// The steps of a local, each followed by POP, and then read back.
TEST(Differential, StepOfALocalInALoop) {
    struct Step {
        const char *op;
        int per_round;
    } steps[] = {{"INC", 1}, {"DEC", -1}, {"POSTINC", 1}, {"POSTDEC", -1}};
    for (const Step &s : steps) {
        std::string src = std::string(decls) + "program main\nloop:\n PUSHLA acc\n " + s.op +
                          "\n POP\n PUSHLA i\n INC\n POP\n PUSHL i\n PUSH 7\n LT\n JPF done\n"
                          " JMP loop\ndone:\n PUSH res\n PUSHL acc\n STOREP\nend\n";
        Program p = assemble(src);
        DiffOutcome r = both(p, {}, src);
        EXPECT_EQ(word(r, sym(p, "res")), 7 * s.per_round) << s.op;
    }
}

// out[j] = a OP k for every pair of edge values (zero divisors, INT_MIN / -1,
// powers of two, shifts past 31): a pushed by PUSH, PUSHL or PUSHG, then k by
// PUSH, PUSHL or PUSHG and the operation, or k the operand of ADDK .. QUOTK.
TEST(Differential, SourceThenOperation) {
    struct Op {
        const char *name;
        int32_t (*f)(int32_t, int32_t);
        bool constant; // k is the operand
    } ops[] = {{"ADD", w_add, false},   {"SUB", w_sub, false},  {"MUL", w_mul, false},
               {"QUOT", w_quot, false}, {"MOD", w_mod, false},  {"AND", w_and, false},
               {"OR", w_or, false},     {"XOR", w_xor, false},  {"SHL", w_shl, false},
               {"SHR", w_shr, false},   {"ADDK", w_add, true},  {"SUBK", w_sub, true},
               {"MULK", w_mul, true},   {"QUOTK", w_quot, true}};
    const int32_t as[] = {INT32_MIN, INT32_MIN + 1, -1000000007, -7, -1, 0, 1,
                          6,         123456789,     INT32_MAX};
    // Divisors get the long list (constant ones are decoded into a multiplier).
    const std::vector<int32_t> divisors = {0,  1,  -1, 2,     -2,        3,        7,
                                           -7, 10, 33, 65536, INT32_MIN, INT32_MAX};
    const std::vector<int32_t> others = {0, -1, 3, 33, INT32_MIN};
    const char *firsts[] = {"PUSH {A}", "PUSHL acc", "PUSHG out+129"};
    const char *forms[] = {"PUSH {K}", "PUSHL lim", "PUSHG glim"};
    for (const Op &op : ops)
        for (const char *first : firsts)
            for (const char *form : forms) {
                if (op.constant && form != forms[0]) continue;
                const std::string name = op.name;
                const bool divides = name == "QUOT" || name == "MOD" || name == "QUOTK";
                const std::vector<int32_t> &ks = divides ? divisors : others;
                std::string src = std::string(decls) + ".global out[130]\nprogram main\n";
                int j = 0;
                for (int32_t k : ks)
                    for (int32_t a : as) {
                        std::string code = std::string(first) + "\n " +
                                           (op.constant ? std::string(op.name) + " {K}"
                                                        : std::string(form) + "\n " + op.name);
                        src += fill(
                            " PUSHLA lim\n PUSH {K}\n STOREP\n PUSH glim\n PUSH {K}\n STOREP\n"
                            " PUSHLA acc\n PUSH {A}\n STOREP\n PUSH out+129\n PUSH {A}\n STOREP\n"
                            " PUSH out+{J}\n " +
                                code + "\n STOREP\n",
                            {{"K", k}, {"A", a}, {"J", j++}});
                    }
                src += "end\n";
                const std::string what = std::string(op.name) + " " + first + " " + form;
                Program p = assemble(src);
                DiffOutcome r = both(p, {}, what);
                j = 0;
                for (int32_t k : ks)
                    for (int32_t a : as)
                        EXPECT_EQ(word(r, sym(p, "out") + j++), op.f(a, k))
                            << what << " " << a << ", " << k;
            }
}

// Set operations and POP: the value a pushed form gives, and a computed one.
TEST(Differential, SetOperationThenPop) {
    struct Op {
        const char *name;
        int32_t (*f)(int32_t, int32_t);
    } ops[] = {{"ADDSET", w_add}, {"SUBSET", w_sub}, {"MULSET", w_mul}, {"QUOTSET", w_quot},
               {"MODSET", w_mod}, {"ANDSET", w_and}, {"ORSET", w_or},   {"XORSET", w_xor},
               {"SHRSET", w_shr}, {"SHLSET", w_shl}};
    const char *forms[] = {"PUSH 5", "PUSHL lim", "PUSHG glim", "PUSH 2\n PUSH 3\n ADD"};
    const char *targets[] = {"PUSH res", "PUSHLA acc"}; // a global, a local
    for (const Op &op : ops)
        for (const char *target : targets)
            for (const char *form : forms) {
                std::string src =
                    std::string(decls) +
                    "program main\n PUSH res\n PUSH -100\n STOREP\n"
                    " PUSHLA acc\n PUSH -100\n STOREP\n"
                    "loop:\n " +
                    target + "\n " + form + "\n " + op.name +
                    "\n POP\n PUSHLA i\n INC\n POP\n PUSHL i\n PUSH 3\n LT\n JPF done\n"
                    " JMP loop\ndone:\n" +
                    (target == targets[1] ? " PUSH res\n PUSHL acc\n STOREP\n" : "") + "end\n";
                Program p = assemble(src);
                int32_t expected = -100;
                for (int n = 0; n < 3; n++) expected = op.f(expected, 5);
                DiffOutcome r = both(p, {}, src);
                EXPECT_EQ(word(r, sym(p, "res")), expected) << src;
            }
}

// A store through a local address of a constant, a local and a global.
TEST(Differential, StoreThroughALocalAddress) {
    const char *forms[] = {"PUSH 77", "PUSHL lim", "PUSHG glim"};
    const int32_t values[] = {77, 5, 5};
    for (int f = 0; f < 3; f++) {
        std::string src = std::string(decls) + "program main\n PUSHLA acc\n " + forms[f] +
                          "\n STOREP\n PUSH res\n PUSHL acc\n STOREP\nend\n";
        Program p = assemble(src);
        DiffOutcome r = both(p, {}, src);
        EXPECT_EQ(word(r, sym(p, "res")), values[f]) << src;
    }
}

// A fault at every position of each sequence; "bad" labels the faulting
// instruction and "@" in the expected line stands for its address.
TEST(Differential, FaultAtEveryPosition) {
    struct Fault {
        const char *code;
        const char *expected;
    } cases[] = {
        {"bad: PUSHL 0x7fff0000\n PUSHL lim\n LT\n JPF 0", "by PUSHL at @."},
        {"PUSHL i\nbad: PUSHL -0x7fff0000\n LT\n JPF 0", "by PUSHL at @."},
        {"PUSHL i\nbad: PUSHG -5\n LT\n JPF 0", "(address -5) by PUSHG at @."},
        {"PUSHL i\nbad: PUSHG 0x7fffffff\n EQ\n JPF 0", "(address 2147483647) by PUSHG at @."},
        {"bad: EQ\n JPF 0", "Stack underflow in EQ at @."},
        {"PUSHL i\nbad: GE\n JPF 0", "Stack underflow in GE at @."},
        {"bad: JPF 0", "Stack underflow in JPF at @."},
        {"PUSH 1\nbad: ADD", "Stack underflow in ADD at @."},
        {"PUSHL lim\nbad: SHL", "Stack underflow in SHL at @."},
        {"bad: PUSHL 0x7fff0000\n ADD", "by PUSHL at @."},
        {"PUSH 1\nbad: PUSHG -1\n MUL", "(address -1) by PUSHG at @."},
        {"bad: PUSHLA 0x7fff0000\n INC\n POP", ""},
        {"PUSHLA 0x7fff0000\nbad: INC\n POP", "by INC at @."},
        {"PUSHLA -0x7fff0000\nbad: POSTDEC\n POP", "by POSTDEC at @."},
        {"PUSH -3\n PUSH 1\nbad: ADDSET\n POP", "(address -3) by ADDSET at @."},
        {"PUSH 1\nbad: SUBSET\n POP", "Stack underflow in SUBSET at @."},
        {"PUSH -3\nbad: PUSHL lim\n XORSET\n POP", ""},
        {"PUSH -3\n PUSHL lim\nbad: XORSET\n POP", "(address -3) by XORSET at @."},
        {"PUSH res\n PUSHG -2\n ADDSET\n POP", "(address -2) by PUSHG"},
        {"PUSH 0x7fffffff\n PUSH 4\nbad: MULSET\n POP", "by MULSET at @."},
        {"PUSHLA 0x7fff0000\n PUSH 1\nbad: STOREP", "by STOREP at @."},
        {"PUSHLA acc\nbad: PUSHL 0x7fff0000\n STOREP", "by PUSHL at @."},
        {"PUSHLA acc\nbad: PUSHG -9\n STOREP", "(address -9) by PUSHG at @."},
        {"PUSHLA -0x7fff0000\n PUSHG glim\nbad: STOREP", "by STOREP at @."},
        {"PUSH 5\nbad: STOREP", "Stack underflow in STOREP at @."},
        {"PUSH res\n PUSH -5\nbad: SADDSET\n POP", "Not a string (value -5) in SADDSET at @."},
        {"PUSH -5\n PUSH \"ab\"\nbad: SSTORE\n POP", "Not a string (value -5) in SSTORE at @."},
    };
    for (const Fault &c : cases) {
        std::string src = std::string(decls) + "program main\n" + c.code + "\nend\n";
        Program p = assemble(src);
        DiffOutcome r = both(p, {}, src);
        EXPECT_EQ(r.value("exit status"), exit_status) << src;
        std::string expected = c.expected;
        if (size_t at = expected.find('@'); at != std::string::npos)
            expected.replace(at, 1, std::to_string(sym(p, "bad")));
        EXPECT_NE(r.out.find(expected), std::string::npos) << src << r.out;
    }
}

// The stack full before each push of a sequence: "pos" values of room left.
TEST(Differential, StackFullBeforeEachPush) {
    const char *sequences[] = {"PUSHL i\n PUSHL lim\n LT\n JPF 0",
                               "PUSHL i\n PUSHG glim\n NE\n JPF 0",
                               "PUSHL i\n PUSH 3\n GT\n JPF 0",
                               "PUSHLA acc\n INC\n POP",
                               "PUSH 4\n PUSHL lim\n ADD",
                               "PUSHLA acc\n PUSHL lim\n STOREP",
                               "PUSH res\n PUSHG glim\n ORSET\n POP",
                               "PUSHLA acc\n PUSH 9\n STOREP",
                               "PUSH res\n PUSH \"ab\"\n SADDSET\n POP"};
    for (const char *seq : sequences)
        for (int room = 0; room <= 2; room++) {
            // Fill to 2600 in a loop, the rest in straight pushes.
            const int target = pila_size - 1 - room;
            std::string src = std::string(decls) +
                              "program main\nfill:\n PUSH 7\n PUSH count\n INC\n POP\n"
                              " PUSHG count\n PUSH 2600\n LT\n JPF filled\n JMP fill\nfilled:\n";
            for (int k = 2600; k < target; k++) src += " PUSH 7\n";
            src += std::string(seq) + "\n PUSH phase\n PUSH 1\n STOREP\nend\n";
            Program p = assemble(src);
            DiffOutcome r = both(p, {}, src);
            if (room == 0) {
                EXPECT_NE(r.out.find("Stack overflow!"), std::string::npos) << src;
                EXPECT_EQ(r.value("sp"), target) << src;
            }
        }
}

// Jumps onto the second and later instructions of a sequence and onto its
// operand words (which then run as instructions).
TEST(Differential, JumpsIntoTheMiddleOfSequences) {
    const char *bodies[] = {
        // onto the second push of a compare and jump
        "PUSHL lim\n JMP mid\nseq: PUSHL i\nmid: PUSHL lim\n EQ\n JPF out\n PUSH count\n INC\n "
        "POP\n"
        "out:",
        // onto the relation, and onto JPF
        "PUSH 3\n PUSH 3\n JMP mid\nseq: PUSHL i\n PUSH 5\nmid: LT\n JPF out\n PUSH count\n INC\n"
        " POP\nout: PUSH 0\n JMP j2\n PUSHL i\n PUSH 5\n LT\nj2: JPF out2\n PUSH count\n INC\n "
        "POP\n"
        "out2:",
        // onto the operand of PUSHL (1: PUSH, which takes the next word)
        "JMP seq+1\nseq: PUSHL 1\n PUSHL lim\n LT\n JPF out\n PUSH count\n INC\n POP\nout:",
        // onto the operand of PUSH (28: POP) after two pushes
        "PUSH 1\n PUSH 2\n PUSH 3\n JMP seq+3\nseq: PUSHL i\n PUSH 28\n ADD\n PUSH res\n PUSH 9\n "
        "STOREP",
        // onto the operand of JPF (24: JPF again, its operand is the next word)
        "PUSH 0\n PUSH 1\n JMP seq+6\nseq: PUSHL i\n PUSH 5\n LT\n JPF 24\n JPF out\n PUSH count\n"
        " INC\n POP\nout:",
        // onto INC of a step, and onto POP
        "PUSH res\n JMP mid\n PUSHLA acc\nmid: INC\n POP\n PUSH res+1\n JMP p\n PUSHLA acc\n INC\n"
        "p: POP",
        // onto the set operation, its constant's operand, and STOREP
        "PUSH res\n PUSH 4\n JMP s\n PUSH res\n PUSH 5\ns: ADDSET\n POP\n PUSH res+2\n PUSH 6\n"
        " JMP t\n PUSHLA acc\n PUSH 3\nt: STOREP\n PUSH 0\n JPF u+1\nu: PUSH 29",
        // a backward jump into a sequence that has run as a whole
        "loop: PUSHL i\nmid: PUSH 3\n LT\n JPF out\n PUSHLA i\n INC\n POP\n PUSH 1\n PUSH 2\n JMP "
        "mid\n"
        "out:",
    };
    for (const char *body : bodies) {
        std::string src = std::string(decls) + "program main\n" + body + "\nend\n";
        Program p = assemble(src);
        both(p, {}, src);
    }
    // Into the start of a function: onto its type operand, its no-op word, its NPAR.
    for (int at = 1; at <= 4; at++) {
        std::string src = std::string(decls) + "program main\n PUSH 1\n PUSH 2\n JMP f+" +
                          std::to_string(at) +
                          "\nend\nfunction f(acc)\n PUSHL acc\n MULK 3\n RETV\nend\n";
        Program p = assemble(src);
        both(p, {}, src);
    }
    // Past the first push of a sum: res = 0 + lim.
    std::string src =
        std::string(decls) +
        "program main\n PUSH res\n PUSH 0\n JMP mid\nseq: PUSHL i\nmid: PUSHL lim\n ADD\n"
        " STOREP\nend\n";
    Program p = assemble(src);
    DiffOutcome r = both(p, {}, src);
    EXPECT_EQ(word(r, sym(p, "res")), 5); // the jump skipped the PUSHL i
}

// A loop counts i < 5 over i = 0 .. 9, is rewritten, then runs again: count
// is 5 plus what the rewritten loop counts.
TEST(Differential, CodeRewrittenAfterItRan) {
    struct Rewrite {
        const char *name;
        const char *code; // k: the PUSH 5 of the sequence, op: its LT
        int count;        // -1: not checked
        std::vector<int> builtins;
    } cases[] = {
        {"STOREK", "PUSH k+1\n STOREK 3", 8, {}},
        {"STORE", "PUSH k+1\n PUSH 3\n STORE\n POP", 8, {}},
        {"STOREP", "PUSH k+1\n PUSH 3\n STOREP", 8, {}},
        {"STOREP through a local address", "PUSHLA k+1-{ID}\n PUSH 2\n STOREP", 7, {}},
        {"DEC", "PUSH k+1\n DEC\n POP", 9, {}},
        {"INC of the code", "PUSH op\n INC\n POP", 11, {}}, // LT + 1 = LE: i <= 5
        {"ADDSET", "PUSH k+1\n PUSH -2\n ADDSET\n POP", 8, {}},
        {"BSTORE of the code", "PUSH op\n PUSH 0\n PUSH 8\n BSTORE\n POP", 9, {}}, // GT
        {"BSTORE of the operand", "PUSH k+1\n PUSH 0\n PUSH 1\n BSTORE\n POP", 6, {}},
        {"WSTORE of the code", "PUSH op\n PUSH 0\n PUSH 11\n WSTORE\n POP", 10, {}}, // GE
        {"WSTORE of the operand's high half",
         "PUSH k+1\n PUSH 1\n PUSH 0xffff\n WSTORE\n POP",
         5,
         {}},
        {"SSTORE", "PUSH k+1\n PUSH \"\\x03\"\n SSTORE\n POP", 8, {}},
        {"PRIVDATA", "PRIVSKIP k+1-{ID}-{PRIV}\n PRIVDATA 3", 8, {}},
        // sort(k+1, 1, 2, 0, 0, 1): the operand 5 and LT swap, i AND 9 holds for odd i
        {"a built-in (sort)",
         "PUSH k+1\n PUSH 1\n PUSH 2\n PUSH 0\n PUSH 0\n PUSH 1\n CALLB sort\n POP",
         10,
         {112}},
        {"the push becomes PUSHG", "PUSH k\n PUSH 65\n STOREP", -1, {}},
        {"the sequence becomes no-ops",
         "PUSH k\n PUSH 0\n STOREP\n PUSH k+1\n PUSH 0\n STOREP",
         -1,
         {}},
        {"JPF's target", "PUSH op+2\n PUSH again\n STOREP", -1, {}},
    };
    for (const Rewrite &c : cases) {
        std::string src =
            std::string(decls) +
            "program main\nagain:\n PUSHLA i\n PUSH 0\n STOREP\n"
            "loop:\n PUSHL i\nk: PUSH 5\nop: LT\n JPF skip\n PUSH count\n INC\n POP\n"
            "skip:\n PUSHLA i\n INC\n POP\n PUSHL i\n PUSH 10\n LT\n JPF out\n JMP loop\n"
            "out:\n PUSHG phase\n JPF first\n RET\n"
            "first:\n PUSH phase\n PUSH 1\n STOREP\n" +
            c.code + "\n JMP again\nend\n";
        // inicio_privadas in main's body: the public locals (main has no privates).
        Program probe = assemble(fill(src, {{"PRIV", 0}}));
        src = fill(src, {{"PRIV", probe.asm_result.header[hdr::public_len]}});
        Program p = assemble(src);
        DiffLimits lim;
        lim.builtins = c.builtins;
        DiffOutcome r = both(p, lim, c.name);
        if (c.count >= 0) {
            EXPECT_EQ(word(r, sym(p, "count")), c.count) << c.name << "\n" << r.out;
            EXPECT_EQ(r.value("procesos"), 0) << c.name;
        }
    }
    // A store into the next instruction takes effect at once.
    std::string src =
        std::string(decls) +
        "program main\n PUSH res\n PUSH nx+1\n PUSH 3\n STOREP\nnx: PUSH 5\n STOREP\n"
        " PUSH res+1\n PUSHLA ny+1-{ID}\n PUSH 4\n STOREP\nny: PUSH 6\n STOREP\nend\n";
    Program p = assemble(src);
    DiffOutcome r = both(p, {}, src);
    EXPECT_EQ(word(r, sym(p, "res")), 3);
    EXPECT_EQ(word(r, sym(p, "res") + 1), 4);
    // A string store that turns its own POP into a code without an
    // instruction (57, "9"), which does nothing: the address stays on the
    // stack and the next STOREP writes into the code instead of res.
    src = std::string(decls) +
          "program main\n PUSH res\n PUSH w\n PUSH \"9\"\n SSTORE\nw: POP\n PUSH 5\n STOREP\n"
          " PUSH res+1\n PUSH 6\n STOREP\nend\n";
    p = assemble(src);
    r = both(p, {}, src);
    EXPECT_EQ(word(r, sym(p, "res")), 0);
    EXPECT_EQ(word(r, sym(p, "res") + 1), 6);
    EXPECT_EQ(word(r, sym(p, "w")), 5);
}

// Code at word 0 (a headerless string can start there) rewritten by a string
// store after it ran: word 0 goes from JMP back to PUSH, which then pushes
// back and runs the JMP other at word 2.
TEST(Differential, StringStoreIntoWordZero) {
    std::string src =
        std::string(decls) +
        "program main\n PUSH 0\n PUSH 23\n STOREP\n PUSH 1\n PUSH back\n STOREP\n"
        " PUSH 2\n PUSH 23\n STOREP\n PUSH 3\n PUSH other\n STOREP\n JMP 0\n"
        "back:\n PUSHG phase\n JPF first\n PUSH res\n PUSH 1\n STOREP\n RET\n"
        "first:\n PUSH phase\n PUSH 1\n STOREP\n PUSH 0\n PUSH \"\\x01\"\n SSTORE\n POP\n"
        " JMP 0\nother:\n POP\n PUSH res\n PUSH 2\n STOREP\nend\n";
    Program p = assemble(src);
    DiffOutcome r = both(p);
    EXPECT_EQ(word(r, sym(p, "res")), 2) << r.out;
}

// A string store whose range (from the word before the string, where a
// header would be) starts below the highest decoded word and runs past it,
// that word being the only decoded one in the range: the RET there becomes
// RETV ("5"), so the second call returns the 77 it pushed.
TEST(Differential, StringStoreOverTheHighestDecodedWord) {
    // f+10: past PTYPE t, the no-op word, NPAR 0, PUSH 77, JMP r and the word skipped.
    std::string src =
        ".global res[4]\n"
        "program main\n PUSH res\n CALLP f\n STOREP\n PUSH f+10\n PUSH \"5\"\n SSTORE\n POP\n"
        " PUSH res+1\n CALLP f\n STOREP\n PUSH res+2\n PUSH f+10\n LOAD\n STOREP\nend\n"
        "function f()\n PUSH 77\n JMP r\n .word 0\nr: RET\nend\n";
    Program p = assemble(src);
    DiffOutcome r = both(p, {}, src);
    EXPECT_EQ(word(r, sym(p, "res") + 2), op_RETV) << "the RET was rewritten";
    EXPECT_NE(word(r, sym(p, "res")), 77) << "the first call returned its identifier";
    EXPECT_EQ(word(r, sym(p, "res") + 1), 77) << r.out;
}

// The budget runs out at every point of a loop of sequences: without a poll
// the run ends ("Execution limit reached."), with one it is refilled a few
// times; both loops stop at the same instruction with the same budget left.
TEST(Differential, BudgetRunsOutInsideSequences) {
    std::string src = std::string(decls) +
                      "program main\nloop:\n PUSHL i\n PUSHL lim\n LT\n JPF done\n PUSHLA i\n INC\n"
                      " POP\n PUSH res\n PUSHL i\n ADDSET\n POP\n PUSHLA acc\n PUSH 1\n STOREP\n"
                      " .word 0\n JMP loop\ndone:\n PUSHL i\n PUSH 5\n GE\n JPF loop\nend\n";
    // Calls: the starts of a function (PTYPE, a no-op word, NPAR) and of a process.
    std::string calls =
        std::string(decls) +
        "program main\nloop:\n PUSH 3\n CALLP f\n POP\n PUSH 2\n CALLP w\n POP\n"
        " PUSHLA i\n INC\n POP\n PUSHL i\n PUSH 4\n LT\n JPF done\n JMP loop\ndone:\nend\n"
        "function f(acc)\n PUSHL acc\n MULK 3\n RETV\nend\n"
        "process w(acc)\n PUSH res\n PUSHL acc\n ADDSET\n POP\nend\n";
    const Program programs[] = {assemble(src), assemble(calls)};
    for (const Program &p : programs)
        for (int64_t budget = 0; budget < 40; budget++) {
            DiffLimits lim;
            lim.budget = budget;
            DiffOutcome r = both(p, lim, "budget " + std::to_string(budget));
            if (r.value("procesos") != 0) {
                EXPECT_NE(r.out.find("Execution limit reached."), std::string::npos) << budget;
            }
            for (int64_t refill = 1; refill < 4; refill++) {
                lim.refills = 3;
                lim.refill = refill;
                both(p, lim,
                     "budget " + std::to_string(budget) + " refill " + std::to_string(refill));
            }
        }
    DiffOutcome r = both(programs[0]);
    EXPECT_EQ(word(r, sym(programs[0], "res")), 1 + 2 + 3 + 4 + 5); // i after each step
    r = both(programs[1]);
    EXPECT_EQ(word(r, sym(programs[1], "res")), 2 * 4);
}

// A poll that rewrites the code where the run stands (the jump target) and
// the words after it: the rewritten words run from then on.
TEST(Differential, PollThatRewritesCode) {
    std::string src =
        std::string(decls) +
        "program main\nloop:\n PUSHL i\n PUSH 50\n LT\n JPF done\n PUSHLA i\n INC\n POP\n"
        " PUSH count\n PUSH 2\n ADDSET\n POP\n JMP loop\ndone:\nend\n";
    Program p = assemble(src);
    for (int at = -1; at < 7; at++)
        for (int32_t flip : {1, 2, 0x100})
            for (int64_t refill : {0, 1, 2, 5}) {
                DiffLimits lim;
                lim.budget = 3;
                lim.refills = 30;
                lim.refill = refill;
                lim.poll_at = at;
                lim.poll_xor = flip;
                both(p, lim,
                     "at " + std::to_string(at) + " flip " + std::to_string(flip) + " refill " +
                         std::to_string(refill));
            }
    // The limit 50 becomes 51 at the first poll, 50 at the second...: i runs to 51.
    DiffLimits lim;
    lim.budget = 0;
    lim.refills = 1000;
    lim.refill = 0;
    lim.poll_at = 3;
    lim.poll_xor = 1;
    DiffOutcome r = both(p, lim);
    EXPECT_EQ(r.value("procesos"), 0) << r.out;
}

// Several processes over several frames: children made with CALLP, a
// function that frames and returns a value, FRAMEP with credits.
TEST(Differential, ProcessesOverFrames) {
    const std::string src = std::string(decls) + R"(
program main
    PUSH 3
    CALLP worker
    POP
    PUSH 5
    CALLP worker
    POP
    PUSH 40
    CALLP slow
    POP
loop:
    PUSH res
    PUSH 2
    CALLP f
    ADDSET
    POP
    FRAME
    PUSHL i
    PUSH 1
    ADD
    PUSHLA i
    PUSH 0
    ADDSET
    POP
    PUSHLA i
    INC
    POP
    PUSHL i
    PUSH 6
    LT
    JPF done
    JMP loop
done:
    CALLB let_me_alone
    POP
end
process worker(lim)
w:
    PUSH count
    PUSHL lim
    ADDSET
    POP
    FRAME
    JMP w
end
process slow(acc)
s:
    PUSH res+1
    INC
    POP
    PUSHL acc
    FRAMEP
    JMP s
end
function f(n)
    private n
    FRAME
    PUSHL n
    PUSH 10
    MUL
    RETV
end
)";
    Program p = assemble(src);
    DiffLimits lim;
    lim.frames = 12;
    DiffOutcome r = both(p, lim);
    EXPECT_EQ(r.out, "");
    EXPECT_GT(word(r, sym(p, "count")), 0);
    EXPECT_GT(word(r, sym(p, "res") + 1), 0);
}

// Loading the same image again gives the same start: two runs through the
// same loop agree, also after a run of another program.
TEST(Differential, ReloadingGivesTheSameStart) {
    Program a =
        assemble(std::string(decls) + "program main\n PUSH 9\n CALLB ignore_error\n"
                                      " PUSH 1\n PUSH 2\n PUSH 3\n PUSH 1\n PUSH 2\n CALLP f\n"
                                      " FRAME\n PUSH 1\n PUSH 2\n PUSH 3\n ADD\nend\n"
                                      "function f(x, y)\n FRAME\n FRAME\n PUSH 3\n RETV\nend\n");
    Program b = assemble(std::string(decls) + "program main\n PUSH 4\n CALLP f\n POP\n RET\nend\n"
                                              "function f(x)\n loop: FRAME\n JMP loop\nend\n");
    for (void (*loop)() : {nucleo_exec_reference, nucleo_exec}) {
        DiffLimits lim;
        lim.frames = 2; // a's stack is saved while f waits
        DiffOutcome first = diff_run(a.image, loop, lim);
        diff_run(b.image, loop, lim);
        DiffOutcome again = diff_run(a.image, loop, lim);
        EXPECT_EQ(diff_compare(first, again, "first", "again"), "");
        EXPECT_EQ(first.value("saved stacks"), 1);
    }
}

// The same code under two block lengths: a local offset that lies in the
// block of the first image lies, in the second, on the state word of the next
// process.  Code decoded for the first image must not be taken for the second,
// where that store wakes the worker, asleep since its first turn, before its
// turn of the third frame: the scheduler must see it.
TEST(Differential, SameCodeUnderAnotherBlockLength) {
    const std::string src = std::string(decls) + R"(
program main
    PUSH 0
    CALLP worker
    POP
    FRAME
    FRAME
    PUSHLA {K}
    DEC
    POP
    JMP next
next:
    FRAME
    FRAME
end
process worker(lim)
w:
    PUSH count
    INC
    POP
    PUSHLA {STATE}
    PUSH 3
    STOREP
    FRAME
    JMP w
end
)";
    Program b = assemble(fill(src, {{"K", 0}, {"STATE", loc::state}}));
    ASSERT_EQ(ryx_load_assembled(b.image), image_ok);
    const int32_t k = iloc_len + loc::state;
    mem_release();
    b = assemble(fill(src, {{"K", k}, {"STATE", loc::state}}));
    // a: the same image with 64 more private words, so that k is main's own.
    std::vector<uint8_t> a = b.image;
    const size_t at = size_t(header_offset_j) + 4 * hdr::private_len;
    ASSERT_EQ(a[2], 'j');
    a[at] = uint8_t(a[at] + 64);
    DiffLimits lim;
    lim.frames = 3;
    DiffOutcome first = diff_run(a, nucleo_exec, lim);
    EXPECT_EQ(word(first, sym(b, "count")), 1);
    DiffOutcome second = both(b, lim);
    EXPECT_EQ(word(second, sym(b, "count")), 2);
    EXPECT_EQ(second.out, "");
}

// The comparison is not blind: a loop that leaves one word of the arena's
// last page, one guard word of the stack or the budget different is caught.
void reference_then_arena() {
    nucleo_exec_reference();
    mem[mem_words - 3] ^= 1;
}
void reference_then_guard() {
    nucleo_exec_reference();
    pila[-pila_guard] ^= 1;
}
void reference_then_budget() {
    nucleo_exec_reference();
    exec_budget--;
}

TEST(Differential, EveryPartIsCompared) {
    Program p = assemble(std::string(decls) + "program main\n PUSH res\n PUSH 1\n STOREP\nend\n");
    DiffOutcome ref = diff_run(p.image, nucleo_exec_reference, {});
    std::string d = diff_compare(ref, diff_run(p.image, reference_then_arena, {}));
    EXPECT_NE(d.find("mem[" + std::to_string(ref.words - 3) + "] (1 words differ)"),
              std::string::npos)
        << d;
    d = diff_compare(ref, diff_run(p.image, reference_then_guard, {}));
    EXPECT_NE(d.find("stack slot -64: reference 0, nucleo_exec 1"), std::string::npos) << d;
    d = diff_compare(ref, diff_run(p.image, reference_then_budget, {}));
    EXPECT_NE(d.find("exec_budget: reference 20000, nucleo_exec 19999"), std::string::npos) << d;
    Program q =
        assemble(std::string(decls) + "program main\n PUSH res\n PUSH 2\n STOREP\n POP\nend\n");
    d = diff_compare(ref, diff_run(q.image, nucleo_exec_reference, {}));
    EXPECT_NE(d.find("Stack underflow in POP"), std::string::npos) << d;
    EXPECT_NE(d.find("words differ"), std::string::npos) << d;
}

// ---------------------------------------------------------------- generated programs

// A fixed-seed generator of programs made mostly of the sequences above, with
// small local offsets, globals inside the image and jump targets inside the
// code (labels, and words after them).
struct Gen {
    uint32_t s;
    uint32_t next() {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
    int below(int n) { return int(next() % uint32_t(n)); }
    template <size_t N> const char *pick(const char *const (&a)[N]) { return a[below(int(N))]; }

    std::string local() { return std::to_string(39 + below(4)); } // i, lim, acc and one more
    std::string global() { return "res+" + std::to_string(below(8)); }
    std::string push() {
        switch (below(4)) {
        case 0:
            return "PUSH " + std::to_string(below(9) - 2);
        case 1:
            return "PUSHL " + local();
        case 2:
            return "PUSHG " + global();
        default:
            return "PUSH res+" + std::to_string(below(8));
        }
    }
    std::string target(int labels) {
        std::string t = "L" + std::to_string(below(labels));
        if (below(4) == 0) t += "+" + std::to_string(1 + below(2));
        return t;
    }

    std::string program() {
        static const char *const rels[] = {"EQ", "NE", "GT", "LT", "LE", "GE"};
        static const char *const bins[] = {"ADD", "SUB", "MUL", "QUOT", "MOD", "AND",
                                           "OR",  "XOR", "SHL", "SHR",  "EQ",  "LT"};
        static const char *const steps[] = {"INC", "DEC", "POSTINC", "POSTDEC"};
        static const char *const consts[] = {"ADDK", "SUBK", "MULK", "QUOTK"};
        static const char *const sets[] = {"ADDSET", "SUBSET", "MULSET", "QUOTSET", "MODSET",
                                           "ANDSET", "ORSET",  "XORSET", "SHRSET",  "SHLSET"};
        const int n = 6 + below(14);
        std::string src = std::string(decls) +
                          ".local spare\nprogram main\n PUSH res\n PUSH res+1\n"
                          " PUSH 3\n PUSH res+2\n";
        for (int l = 0; l < n; l++) {
            src += "L" + std::to_string(l) + ":\n";
            switch (below(16)) {
            case 12:
                src += " PUSHL " + local() + "\n " + push() + "\n " + pick(bins) + "\n";
                break;
            case 13:
                src += " PUSHLA " + local() + "\n " + push() + "\n " + pick(sets) + "\n POP\n";
                break;
            case 14:
                src +=
                    " " + push() + "\n " + pick(consts) + " " + std::to_string(below(9) - 4) + "\n";
                break;
            case 15:
                src += " PUSH " + std::to_string(below(5)) + "\n CALLP " + (below(2) ? "f" : "w") +
                       "\n";
                break;
            case 0:
                src += " PUSHL " + local() + "\n " + push() + "\n " + pick(rels) + "\n JPF " +
                       target(n) + "\n";
                break;
            case 1:
                src += " " + std::string(pick(rels)) + "\n JPF " + target(n) + "\n";
                break;
            case 2:
                src += " PUSHLA " + local() + "\n " + pick(steps) + "\n POP\n";
                break;
            case 3:
                src += " " + push() + "\n " + pick(bins) + "\n";
                break;
            case 4:
                src += " " + std::string(pick(sets)) + "\n POP\n";
                break;
            case 5:
                src += " PUSH " + global() + "\n " + push() + "\n " + pick(sets) + "\n POP\n";
                break;
            case 6:
                src += " PUSHLA " + local() + "\n " + push() + "\n STOREP\n";
                break;
            case 7:
                src += " " + push() + "\n";
                break;
            case 8:
                src += " JMP " + target(n) + "\n";
                break;
            case 9:
                src += below(2) ? " FRAME\n" : " POP\n";
                break;
            case 10: // a store into the code
                src += " PUSH " + target(n) + "\n " + push() + "\n STOREP\n";
                break;
            default:
                src += " PUSHLA " + local() + "\n PUSH " + global() + "\n STOREP\n";
                break;
            }
        }
        // A function that may frame and a process, called with one parameter.
        return src + "end\nfunction f(acc)\n PUSHL acc\n " + push() + "\n " + pick(bins) +
               (below(2) ? "\n FRAME" : "") + "\n RETV\nend\nprocess w(acc)\n PUSHLA acc\n " +
               push() + "\n " + pick(sets) + "\n POP\n FRAME\nend\n";
    }
};

TEST(Differential, GeneratedPrograms) {
    Gen g{20261219};
    DiffLimits lim;
    lim.frames = 4;
    lim.budget = 300;
    int ran = 0;
    for (int k = 0; k < 1000; k++) {
        std::string src = g.program();
        AsmResult a = ryx_assemble_text(src, "gen.asm");
        ASSERT_TRUE(a.ok) << a.errors << src;
        lim.refills = k % 3 == 0 ? 2 : 0;
        lim.refill = 1 + k % 7;
        DiffOutcome ref = diff_run(a.image, nucleo_exec_reference, lim);
        DiffOutcome fast = diff_run(a.image, nucleo_exec, lim);
        ASSERT_EQ(diff_compare(ref, fast), "") << src;
        ran += ref.loaded;
    }
    EXPECT_EQ(ran, 1000);
}

} // namespace
