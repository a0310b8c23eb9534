// Faults: every access outside mem, every stack overflow and underflow, a
// jump outside mem and a damaged caller link end the run with one clear line
// and status 26, never with undefined behaviour.
#include <string>

#include "vm_fixture.h"

namespace {

// A row of the table that EndTheRunWithALineNamingAddressAndInstruction runs as a program of its
// own.
struct Fault {
    const char *name;
    // Pasted between "program main" and "end". A row without the label bad must not use "@" in its
    // expected line, because the label is looked up only when that mark is present.
    const char *code;     // the faulting instruction carries the label "bad"
    // Holds the text without the leading "Error: " and the newline, which the loop adds. nullptr
    // means that only the "Error: " prefix is checked.
    const char *expected; // the line printed; "@" stands for bad's address
};

class Faults : public VmTest {};

TEST_F(Faults, EndTheRunWithALineNamingAddressAndInstruction) {
    // The printed numbers are computed wider than 32 bits: INDEX on 0x7fffffff and 1 names
    // 2147483648 instead of a wrapped negative, BSTORE names byte 0x7fffffff * 4 + 0 = 8589934588,
    // and WINC names unit 0x7fffffff * 2 + 0x7fffffff = 6442450941. LOADK adds its operand to the
    // address, so 10 and -11 give -1. SSUBSET by -1048577 on the empty word w asks for one
    // character more than 1048576, and so does a character prepared at index 1048576 by SPREP.
    const Fault cases[] = {
        {"LOAD below mem", "PUSH -1\nbad: LOAD",
         "Memory access out of range (address -1) by LOAD at @."},
        {"STORE beyond mem", "PUSH 0x7fffffff\nPUSH 1\nbad: STORE",
         "Memory access out of range (address 2147483647) by STORE at @."},
        {"INDEX past the end of the words", "PUSH 0x7fffffff\nPUSH 1\nbad: INDEX",
         "Memory access out of range (address 2147483648) by INDEX at @."},
        {"PUSHG", "bad: PUSHG -5", "Memory access out of range (address -5) by PUSHG at @."},
        {"PUSHL", "bad: PUSHL 0x7fff0000", nullptr},
        {"LOADK", "PUSH 10\nbad: LOADK -11",
         "Memory access out of range (address -1) by LOADK at @."},
        {"STOREK", "PUSH -2\nbad: STOREK 0",
         "Memory access out of range (address -2) by STOREK at @."},
        {"INC", "PUSH -3\nbad: INC", "Memory access out of range (address -3) by INC at @."},
        {"ADDSET", "PUSH -3\nPUSH 1\nbad: ADDSET",
         "Memory access out of range (address -3) by ADDSET at @."},
        {"BLOAD", "PUSH 0\nPUSH -1\nbad: BLOAD",
         "Memory access out of range (byte -1) by BLOAD at @."},
        {"BSTORE", "PUSH 0x7fffffff\nPUSH 0\nPUSH 1\nbad: BSTORE",
         "Memory access out of range (byte 8589934588) by BSTORE at @."},
        {"WSTORE", "PUSH -1\nPUSH 1\nPUSH 1\nbad: WSTORE",
         "Memory access out of range (16-bit unit -1) by WSTORE at @."},
        {"WINC", "PUSH 0x7fffffff\nPUSH 0x7fffffff\nbad: WINC",
         "Memory access out of range (16-bit unit 6442450941) by WINC at @."},
        {"SSTORE to a negative address", "PUSH -3\nPUSH \"x\"\nbad: SSTORE",
         "Not a string (value -3) in SSTORE at @."},
        {"SSTORE from beyond mem", "PUSH 2000\nPUSH 0x7fffffff\nbad: SSTORE",
         "Not a string (value 2147483647) in SSTORE at @."},
        {"SLEN", "PUSH -300\nbad: SLEN", "Not a string (value -300) in SLEN at @."},
        {"SEQ", "PUSH \"a\"\nPUSH -1\nbad: SEQ", "Not a string (value -1) in SEQ at @."},
        {"SCAT", "PUSH -7\nPUSH \"a\"\nbad: SCAT", "Not a string (value -7) in SCAT at @."},
        {"SADDSET", "PUSH 0x7ffffff0\nPUSH 'a'\nbad: SADDSET",
         "Not a string (value 2147483632) in SADDSET at @."},
        {"SPREP", "PUSH -1\nPUSH 0\nbad: SPREP", "Not a string (value -1) in SPREP at @."},
        {"SSUBSET", "PUSH -1\nPUSH 1\nbad: SSUBSET", "Not a string (value -1) in SSUBSET at @."},
        {"SSUB", "PUSH -1\nPUSH 1\nbad: SSUB", "Not a string (value -1) in SSUB at @."},
        // A word without a string header grows no further than the largest header states.
        {"SSUBSET padding past the largest string", "PUSH w\nPUSH -1048577\nbad: SSUBSET",
         "A string without a header would grow past 1048576 characters in SSUBSET at @."},
        {"SPREP past the largest string", "PUSH w\nPUSH 1048576\nbad: SPREP",
         "A string without a header would grow past 1048576 characters in SPREP at @."},
        {"IMPORT", "bad: IMPORT -9", "Not a string (value -9) in IMPORT at @."},
        {"ADD on an empty stack", "PUSH 1\nbad: ADD", "Stack underflow in ADD at @."},
        {"POP on an empty stack", "bad: POP", "Stack underflow in POP at @."},
        {"BSTORE on two values", "PUSH 1\nPUSH 2\nbad: BSTORE", "Stack underflow in BSTORE at @."},
        {"JPF on nothing", "bad: JPF 0", "Stack underflow in JPF at @."},
        {"pushing forever", "loop: PUSH 1\nJMP loop", "Stack overflow!"},
        {"PUSH4 at the top", "loop: PUSH 1\nPUSH 1\nPUSH 1\nJMP loop", "Stack overflow!"},
        {"jump outside mem", "JMP 0x7ffffff0",
         "Instruction address 2147483632 is outside the program memory."},
        {"jump below mem", "JMP -5", "Instruction address -5 is outside the program memory."},
        {"a parameter slot below the stack", "NPAR 5000\nPUSH 2000\nbad: PARAM",
         "Stack index -4999 out of range in PARAM at @."},
        {"a return slot below the stack", "NPAR 5000\nbad: RET",
         "Stack index -9999 out of range in RET at @."},
        {"a frame slot above the stack", "NPAR -4000\nbad: FRAME", "Stack overflow!"},
        {"a caller that is no process", "PUSHLA caller\nPUSH 7\nSTOREP\nbad: FRAME", nullptr},
        {"private data beyond mem", "PRIVSKIP 0x7ff00000\nPRIVDATA 1, 2", nullptr},
        {"a process at the end of mem", "bad: CALLP 0x7ffffffe", nullptr},
        {"an endless loop", "loop: JMP loop", "Execution limit reached."},
    };
    // Rows do not affect one another, since the program is loaded afresh for each. A row that
    // fails to load ends the whole test, because ASSERT_TRUE returns from the function.
    for (const Fault &c : cases) {
        SCOPED_TRACE(c.name);
        // The word w is declared for the rows that need a valid address without a string header;
        // the other rows ignore it.
        ASSERT_TRUE(load(std::string(".global w\nprogram main\n") + c.code + "\nend\n"));
        VmRun r = run(5, 100'000);
        EXPECT_TRUE(r.exited);
        // The status is the same for memory faults, stack faults, bad jumps and the execution
        // limit, so a new kind of fault added to the table is held to 26 as well.
        EXPECT_EQ(r.status, 26);
        if (c.expected) {
            std::string line = std::string("Error: ") + c.expected + "\n";
            size_t at = line.find('@');
            // Lines such as "Stack overflow!" have no mark and are left as they are. The guard
            // also keeps sym from being asked for a label that programs like "pushing forever" do
            // not define.
            if (at != std::string::npos) line.replace(at, 1, std::to_string(sym("main.bad")));
            // The comparison covers the whole output, so a second message or a partial line before
            // the fault fails the row.
            EXPECT_EQ(r.out, line);
        } else {
            // rfind with start position 0 can match only at the very beginning, which makes this a
            // "starts with" test. The output is shown on failure because the row has no text to
            // compare with.
            EXPECT_EQ(r.out.rfind("Error: ", 0), 0u) << r.out;
        }
    }
}

// The last word, byte and 16-bit unit of mem are reachable; the first ones
// past it are not.
TEST_F(Faults, TheFirstUnitPastMemIsOutOfRange) {
    // This load is here to set mem_words. The expected texts are built from it before the cases
    // are loaded, so the test relies on the programs below getting a memory of the same size.
    ASSERT_TRUE(load("program main\nend\n"));
    const std::string w = std::to_string(mem_words);
    const std::string last = std::to_string(mem_words - 1);
    struct Case {
        std::string code, expected; // expected "" : the run goes on
    };
    // With the address of the last word, index 3 is the last byte and index 4 is byte (mem_words -
    // 1) * 4 + 4 = mem_words * 4, the first one outside. For 16-bit units the same step lies
    // between index 1 and index 2. The products are taken in 64 bits so that the expected number
    // cannot wrap.
    const Case cases[] = {
        {"PUSH " + last + "\nbad: LOAD", ""},
        {"PUSH " + w + "\nbad: LOAD",
         "Memory access out of range (address " + w + ") by LOAD at @."},
        {"PUSH " + last + "\nPUSH 3\nbad: BLOAD", ""},
        {"PUSH " + last + "\nPUSH 4\nbad: BLOAD",
         "Memory access out of range (byte " + std::to_string(int64_t(mem_words) * 4) +
             ") by BLOAD at @."},
        {"PUSH " + last + "\nPUSH 1\nbad: WLOAD", ""},
        {"PUSH " + last + "\nPUSH 2\nbad: WLOAD",
         "Memory access out of range (16-bit unit " + std::to_string(int64_t(mem_words) * 2) +
             ") by WLOAD at @."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // A load that succeeds leaves one value, which POP takes off before FRAME. In the faulting
        // cases the run ends at bad and does not get that far.
        ASSERT_TRUE(load("program main\n" + c.code + "\nPOP\nFRAME\nend\n"));
        VmRun r = run(1, 100'000);
        if (c.expected.empty()) {
            EXPECT_FALSE(r.exited) << r.out;
            // These cases have no line to build; going on would search an empty text for "@".
            continue;
        }
        std::string line = "Error: " + c.expected + "\n";
        // The position is not tested because each non-empty expectation contains the mark. One
        // added without it would make replace throw std::out_of_range.
        line.replace(line.find('@'), 1, std::to_string(sym("main.bad")));
        EXPECT_EQ(r.out, line);
    }
}

TEST_F(Faults, ARunThroughZeroedMemoryCountsAgainstTheLimit) {
    // Code 0 does nothing; the memory-block arena is millions of zero words.
    ASSERT_TRUE(load("program main\nJMP 0\nend\n"));
    // The address has to be known before the real program can be written as text, so a first
    // program is loaded just to ask for it. The second load must place the arena at the same
    // address.
    int32_t zeros = arena_start();
    ASSERT_TRUE(load("program main\nJMP " + std::to_string(zeros) + "\nend\n"));
    // There is no loop in this program: control walks from one zero word to the next. The arena is
    // far longer than 100'000 words, so the limit has to stop the run before the end of memory
    // does.
    VmRun r = run(5, 100'000);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.out, "Error: Execution limit reached.\n");
}

// The program overwrites the caller word of its own block with 7, and FRAME then finds no process
// with that id. The table above has the same program but checks only the prefix; here the full
// line is compared, with the id of the damaged process, the bad link and the address of FRAME.
TEST_F(Faults, ADamagedCallerLinkIsNamed) {
    ASSERT_TRUE(load("program main\nPUSHLA caller\nPUSH 7\nSTOREP\nbad: FRAME\nend\n"));
    VmRun r = run();
    EXPECT_EQ(r.out, "Error: Process " + std::to_string(id_start) +
                         " names 7 as its caller, which is not a process (FRAME at " +
                         std::to_string(sym("main.bad")) + ").\n");
}

// The message names the instruction CALLB, not the built-in, and gives the address of the call.
TEST_F(Faults, ABuiltinThatTakesArgumentsBelowTheStackEndsTheRun) {
    // set_fps takes two arguments; called on an empty stack it reads below
    // slot 1 (slot 0 and a guard word) and leaves sp at -1.
    ASSERT_TRUE(load("program main\nbad: CALLB set_fps\nend\n"));
    VmRun r = run();
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.out,
              "Error: Stack underflow in CALLB at " + std::to_string(sym("main.bad")) + ".\n");
}

// The store after the call is the probe. Had CALLBD dropped a value that was not there, the stack
// pointer would be one too low and the following pushes would start from a wrong slot.
TEST_F(Faults, DroppingTheResultOfANoResultBuiltinOnAnEmptyStackLeavesItEmpty) {
    // stop_mode8 leaves nothing, so CALLBD has nothing to drop.
    ASSERT_TRUE(load(".global r\nprogram main\nCALLBD stop_mode8\nPUSH r\nPUSH 5\nSTOREP\nend\n"));
    VmRun r = run();
    EXPECT_FALSE(r.exited) << r.out;
    EXPECT_EQ(mem[sym("r")], 5);
}

} // namespace
