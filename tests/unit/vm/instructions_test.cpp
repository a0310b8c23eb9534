// The instruction set: arithmetic, comparisons and truth, constants and
// addressing, byte and 16-bit elements, strings.  Each table becomes one
// program that stores the value of every case into res[i].
#include <climits>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "vm/opcodes.h"
#include "vm/string_ops.h"
#include "vm_fixture.h"

namespace {

// One row of a table: a snippet, the value it must leave and the text shown when it leaves
// another. The row holds bare pointers and owns nothing, so string literals can be used directly,
// while strings built at run time must outlive the call to check().
struct Case {
    const char *name;
    // Its net effect on the stack must be exactly one value, since check() has already pushed the
    // result's address below it and follows it with STOREP. Anything else left over has to be
    // popped inside the snippet.
    const char *code; // pushes one value; "%" is replaced by a label suffix
    int32_t expected;
};

// All rows of a table run in order in one process, so they share the globals and main's locals.
// Many rows build on what the row before stored, so moving, adding or removing one can change what
// later rows should expect.
class Instructions : public VmTest {
  protected:
    // Runs every case in one program and compares res[i] with its expectation.
    void check(const std::vector<Case> &cases, const std::string &decls = "") {
        // res has one word per case. The other globals are scratch for the snippets: w for single
        // words, tab for indexed reads, bytes for byte and 16-bit elements, and three strings of
        // different capacity, of which small is there to be overfilled.
        std::string src = decls + ".global res[" + std::to_string(cases.size()) + "]\n" +
                          ".global w\n.global tab[] = 10, 20, 30, 40\n.global bytes[4]\n" +
                          ".string s[12]\n.string small[3]\n.string big[2000]\n" + "program main\n";
        for (size_t i = 0; i < cases.size(); i++) {
            std::string code = cases[i].code;
            std::string tag = "_";
            tag += std::to_string(i);
            // All snippets end up in one program, so a label such as J% has to become unique: in
            // case 6 it turns into J_6. The loop ends because the tag itself holds no percent
            // sign.
            for (size_t at; (at = code.find('%')) != std::string::npos;) code.replace(at, 1, tag);
            // The address goes on the stack before the snippet runs because STOREP expects it
            // below the value. It stays there untouched while the snippet works above it.
            src += "PUSH res+" + std::to_string(i) + "\n" + code + "\nSTOREP\n";
        }
        src += "end\n";
        ASSERT_TRUE(load(src));
        VmRun r = run();
        ASSERT_FALSE(r.exited) << r.out;
        // The address of res is known only once the program has been assembled, so it is looked up
        // after load().
        int32_t res = int32_t(sym("res"));
        // The comparison does not stop at the first mismatch, so one run reports every wrong case
        // by its name. When rows depend on each other, the first one reported is the one to look
        // at.
        for (size_t i = 0; i < cases.size(); i++)
            EXPECT_EQ(mem[res + int32_t(i)], cases[i].expected) << cases[i].name;
    }
};

// The left operand is pushed first, so PUSH -7, PUSH 2, QUOT is -7 / 2. The table fixes results
// for inputs that C++ leaves undefined, such as a zero divisor or INT_MIN / -1, and does the same
// for some of the forms that carry their right operand in the instruction.
TEST_F(Instructions, ArithmeticWrapsAndDividesWithDefinedResults) {
    // Some values worked out: 65537 * 65537 is 2^32 + 131072 + 1, whose low 32 bits are 131073.
    // Shift counts keep only their low 5 bits, so 33 acts as 1 and 8 >> 1 gives 4, while 32 acts
    // as 0 and leaves the value alone.
    check({
        {"add wraps", "PUSH 0x7fffffff\nPUSH 1\nADD", INT_MIN},
        {"sub wraps", "PUSH -2147483648\nPUSH 1\nSUB", INT_MAX},
        {"mul keeps the low 32 bits", "PUSH 65537\nPUSH 65537\nMUL", 131073},
        {"mul of two 2^16", "PUSH 0x10000\nPUSH 0x10000\nMUL", 0},
        {"quot truncates toward zero", "PUSH -7\nPUSH 2\nQUOT", -3},
        {"quot by a negative", "PUSH 7\nPUSH -2\nQUOT", -3},
        {"mod takes the dividend's sign", "PUSH -7\nPUSH 2\nMOD", -1},
        {"mod by a negative", "PUSH 7\nPUSH -2\nMOD", 1},
        {"quot by zero is 0", "PUSH 7\nPUSH 0\nQUOT", 0},
        {"mod by zero is the dividend", "PUSH -7\nPUSH 0\nMOD", -7},
        {"INT_MIN / -1 wraps", "PUSH -2147483648\nPUSH -1\nQUOT", INT_MIN},
        {"INT_MIN mod -1 is 0", "PUSH -2147483648\nPUSH -1\nMOD", 0},
        {"QUOTK by zero", "PUSH 9\nQUOTK 0", 0},
        {"QUOTK INT_MIN by -1", "PUSH -2147483648\nQUOTK -1", INT_MIN},
        {"neg", "PUSH 5\nNEG", -5},
        {"neg INT_MIN", "PUSH -2147483648\nNEG", INT_MIN},
        {"not 1 is -2", "PUSH 1\nNOT", -2},
        {"not 0 is -1", "PUSH 0\nNOT", -1},
        {"shr is arithmetic", "PUSH -8\nPUSH 1\nSHR", -4},
        {"shr count uses 5 bits", "PUSH 8\nPUSH 33\nSHR", 4},
        {"shl into the sign", "PUSH 1\nPUSH 31\nSHL", INT_MIN},
        {"shl by 32 is by 0", "PUSH 1\nPUSH 32\nSHL", 1},
        {"and", "PUSH 12\nPUSH 10\nAND", 8},
        {"or", "PUSH 12\nPUSH 10\nOR", 14},
        {"xor", "PUSH 12\nPUSH 10\nXOR", 6},
        {"ADDK", "PUSH 5\nADDK -7", -2},
        {"SUBK", "PUSH 5\nSUBK 7", -2},
        {"MULK", "PUSH -3\nMULK 7", -21},
        {"QUOTK", "PUSH -22\nQUOTK 7", -3},
    });
}

// A constant divisor is decoded once into a multiplier; every sign, the
// divisors the wrapping rules treat apart and the extremes give what the
// division itself gives, whether the divisor is a constant, a local or a
// global, and in the set-op forms (word 26 of a block is its x).
TEST_F(Instructions, DivisionByAConstantMatchesDivisionByAValue) {
    // 0 and -1 have results of their own in the expectations below. 1, 65536 and the two extremes
    // are the other edge values; the rest are ordinary divisors of both signs.
    const int32_t divisors[] = {2, 3, 7, 10, 1000, 65536, -2, -7, 1, -1, 0, INT_MIN, INT_MAX};
    // 6, 7 and -7 lie just below and on a multiple of the divisor 7, where a quotient that is off
    // by one would show. The extremes do the same at the ends of the range.
    const int32_t dividends[] = {0, 1, -1, 6, 7, -7, 123456789, -123456789, INT_MIN, INT_MAX};
    std::vector<std::string> codes; // kept alive for the cases' pointers
    std::vector<Case> cases;
    for (int32_t k : divisors)
        for (int32_t x : dividends) {
            // INT_MIN / -1 does not fit in 32 bits and is undefined in C++, so the test must not
            // compute it directly. Negating as unsigned wraps instead: 0 - 0x80000000 is
            // 0x80000000 again, which is INT_MIN.
            const int32_t q = k == 0 ? 0 : k == -1 ? int32_t(0u - uint32_t(x)) : x / k;
            // x % -1 is undefined for INT_MIN too, so the remainder is given as 0 without
            // dividing. With a zero divisor the remainder is the dividend itself.
            const int32_t r = k == 0 ? x : k == -1 ? 0 : x % k;
            const std::string X = std::to_string(x), K = std::to_string(k);
            // Five programs follow for each pair. In the first two the divisor is a constant
            // pushed right before the division.
            codes.push_back("PUSH " + X + "\nPUSH " + K + "\nQUOT");
            codes.push_back("PUSH " + X + "\nPUSH " + K + "\nMOD");
            // Here the divisor is first stored in local word 26 and then read back with PUSHL, so
            // the instruction before MOD is not a constant push. The word is written anew in each
            // snippet that reads it, so nothing carries over from another case.
            codes.push_back("PUSHLA 26\nPUSH " + K + "\nSTOREP\nPUSH " + X + "\nPUSHL 26\nMOD");
            // The set-op forms drop the value the instruction leaves and read the variable again.
            // This checks what was written to memory and not just what was left on the stack.
            codes.push_back("PUSH w\nPUSH " + X + "\nSTOREP\nPUSH w\nPUSH " + K +
                            "\nQUOTSET\nPOP\nPUSHG w");
            codes.push_back("PUSHLA 26\nPUSH " + X + "\nSTOREP\nPUSHLA 26\nPUSH " + K +
                            "\nMODSET\nPOP\nPUSHL 26");
            // The order must match the five push_back calls above: quotient, remainder, remainder,
            // quotient, remainder. A form added above needs its entry here and a higher bound in
            // the loop below.
            const int32_t want[] = {q, r, r, q, r};
            // The pointers stay null for now because codes is still growing. When a vector
            // reallocates, its strings move, and a short string may keep its characters inside the
            // object, so a c_str() taken here could be left dangling.
            for (int i = 0; i < 5; i++) cases.push_back({"", nullptr, want[i]});
        }
    // Both vectors grew in step, so index i means the same case in each: 13 divisors * 10
    // dividends * 5 forms make 650. From here on codes must not change until check() returns.
    for (size_t i = 0; i < cases.size(); i++) {
        // The name is the program text itself, so a failure prints both operands and the form that
        // went wrong.
        cases[i].name = codes[i].c_str();
        cases[i].code = codes[i].c_str();
    }
    check(cases, "");
}

// Comparisons leave 1 or 0, but JPF looks at the lowest bit alone. -2 is even and counts as false,
// so the jump is taken, while 3 and -1 are odd and fall through. That is also why NOT, which flips
// all bits, works as a logical not on 1: it gives -2.
TEST_F(Instructions, ComparisonsGiveOneOrZeroAndConditionsTestBitZero) {
    // CASE and CASER take their comparison values off the stack and leave the selector below,
    // whether or not they jump, so both branches of these snippets start with POP. CASER takes the
    // low bound and then the high one, and both belong to the range: with 2 and 4, the selectors 2
    // and 4 match while 1 and 5 jump.
    check({
        {"eq", "PUSH 3\nPUSH 3\nEQ", 1},
        {"ne", "PUSH 3\nPUSH 3\nNE", 0},
        {"gt is signed", "PUSH -1\nPUSH 1\nGT", 0},
        {"lt is signed", "PUSH -1\nPUSH 1\nLT", 1},
        {"le on equal", "PUSH 4\nPUSH 4\nLE", 1},
        {"ge on smaller", "PUSH 3\nPUSH 4\nGE", 0},
        {"JPF jumps on -2", "PUSH -2\nJPF J%\nPUSH 0\nJMP K%\nJ%:\nPUSH 1\nK%:", 1},
        {"JPF falls through on -1", "PUSH -1\nJPF J%\nPUSH 0\nJMP K%\nJ%:\nPUSH 1\nK%:", 0},
        {"JPF falls through on 3", "PUSH 3\nJPF J%\nPUSH 0\nJMP K%\nJ%:\nPUSH 1\nK%:", 0},
        {"NOT of true is false", "PUSH 1\nNOT\nJPF J%\nPUSH 0\nJMP K%\nJ%:\nPUSH 1\nK%:", 1},
        {"CASE equal does not jump",
         "PUSH 5\nPUSH 5\nCASE J%\nPOP\nPUSH 1\nJMP K%\nJ%:\nPOP\nPUSH 0\nK%:", 1},
        {"CASE different jumps",
         "PUSH 5\nPUSH 6\nCASE J%\nPOP\nPUSH 1\nJMP K%\nJ%:\nPOP\nPUSH 0\nK%:", 0},
        {"CASE keeps the selector", "PUSH 5\nPUSH 6\nCASE J%\nJ%:", 5},
        {"CASER at lo",
         "PUSH 2\nPUSH2 2, 4\nCASER J%\nPOP\nPUSH 1\nJMP K%\nJ%:\nPOP\nPUSH 0\nK%:", 1},
        {"CASER at hi",
         "PUSH 4\nPUSH2 2, 4\nCASER J%\nPOP\nPUSH 1\nJMP K%\nJ%:\nPOP\nPUSH 0\nK%:", 1},
        {"CASER above hi",
         "PUSH 5\nPUSH2 2, 4\nCASER J%\nPOP\nPUSH 1\nJMP K%\nJ%:\nPOP\nPUSH 0\nK%:", 0},
        {"CASER below lo",
         "PUSH 1\nPUSH2 2, 4\nCASER J%\nPOP\nPUSH 1\nJMP K%\nJ%:\nPOP\nPUSH 0\nK%:", 0},
    });
}

// The rows up to SHLSET are one running calculation on w. It is 9 after STORE, goes up to 11 and
// back to 9, is set to 100, and then becomes 105, 95, -190, -27, -2 and 0. Set to 100 again, it
// runs through 101, 154 and 77 to 308, where the shift count 34 acts as 2.
TEST_F(Instructions, StoresAddressingAndConstants) {
    // PUSH4 leaves its last operand on top, so the three SUBs compute 3 - 4 = -1, then 2 - -1 = 3,
    // then 1 - 3 = -2. IDXK 2 adds the index times two to the address, hence 3 * 2 = 6. LOADL
    // relies on the 44 that the row before it stored in x.
    check({
        {"STORE leaves the value", "PUSH w\nPUSH 9\nSTORE", 9},
        {"STORE wrote it", "PUSHG w", 9},
        {"INC", "PUSH w\nINC", 10},
        {"POSTINC gives the old value", "PUSH w\nPOSTINC", 10},
        {"DEC", "PUSH w\nDEC", 10},
        {"POSTDEC", "PUSH w\nPOSTDEC", 10},
        {"after POSTDEC", "PUSHG w", 9},
        {"ADDSET", "PUSH w\nPUSH 100\nSTOREP\nPUSH w\nPUSH 5\nADDSET", 105},
        {"SUBSET", "PUSH w\nPUSH 10\nSUBSET", 95},
        {"MULSET", "PUSH w\nPUSH -2\nMULSET", -190},
        {"QUOTSET", "PUSH w\nPUSH 7\nQUOTSET", -27},
        {"MODSET", "PUSH w\nPUSH 5\nMODSET", -2},
        {"QUOTSET by zero", "PUSH w\nPUSH 0\nQUOTSET", 0},
        {"MODSET by zero", "PUSH w\nPUSH 100\nSTOREP\nPUSH w\nPUSH 0\nMODSET", 100},
        {"ANDSET", "PUSH w\nPUSH 0x64\nANDSET", 100},
        {"ORSET", "PUSH w\nPUSH 1\nORSET", 101},
        {"XORSET", "PUSH w\nPUSH 0xFF\nXORSET", 154},
        {"SHRSET", "PUSH w\nPUSH 1\nSHRSET", 77},
        {"SHLSET", "PUSH w\nPUSH 34\nSHLSET", 308},
        {"STOREP pops both", "PUSH 1\nPUSH w\nPUSH 5\nSTOREP", 1},
        {"STOREK", "PUSH w\nSTOREK 77\nPUSHG w", 77},
        {"INDEX", "PUSH tab\nPUSH 2\nINDEX", 30},
        {"LOADK", "PUSH tab\nLOADK 3", 40},
        {"LOAD", "PUSH tab+1\nLOAD", 20},
        {"IDXK", "PUSH tab\nPUSH 3\nIDXK 2\nPUSH tab\nSUB", 6},
        {"PUSH2", "PUSH2 7, 3\nSUB", 4},
        {"PUSH3", "PUSH3 1, 2, 3\nADD\nADD", 6},
        {"PUSH4 order", "PUSH4 1, 2, 3, 4\nSUB\nSUB\nSUB", -2},
        {"ADDID", "PUSH x\nADDID\nPUSHID\nSUB", 26},
        {"PUSHLA", "PUSHLA y\nPUSHID\nSUB", 27},
        {"PUSHL reads a local", "PUSHLA x\nPUSH 44\nSTOREP\nPUSHL x", 44},
        {"LOADL", "PUSH x\nLOADL", 44},
        {"SKIP ignores its operand", "PUSH 1\nSKIP 99\nPUSH 2\nADD", 3},
        {"no-op codes", ".word 0, 57, 58, 59, 126, 200, 255\nPUSH 4", 4},
        {"upper bits of the code word are ignored", ".word 0xABCDEF01, 42", 42},
    });
}

// An element is named by a word address and an index that counts bytes or 16-bit units from there.
// The index may leave the word in either direction: byte 5 of bytes is byte 1 of bytes+1, and byte
// -1 of bytes+1 is byte 3 of bytes.
TEST_F(Instructions, BytesAnd16BitUnitsWrapUnsigned) {
    // The right operand is cut to the element's width before use, so 256 is a zero divisor for a
    // byte. Byte 0 runs through 200 + 100 = 300, kept as 44, then 44 - 50 as 250, then 250 * 3 =
    // 750 as 238, and 238 / 7 = 34. For a 16-bit unit, 300 * 300 = 90000 is kept as 24464.
    check({
        {"BSTORE keeps 8 bits", "PUSH bytes\nPUSH 1\nPUSH 0x1FF\nBSTORE", 255},
        {"BLOAD", "PUSH bytes\nPUSH 1\nBLOAD", 255},
        {"byte 1 is bits 8..15", "PUSHG bytes", 0xFF00},
        {"index past the word", "PUSH bytes\nPUSH 5\nPUSH 7\nBSTORE\nPOP\nPUSHG bytes+1", 0x700},
        {"negative index", "PUSH bytes+1\nPUSH -1\nPUSH 9\nBSTORE\nPOP\nPUSH bytes\nPUSH 3\nBLOAD",
         9},
        {"BINC on 255 gives 0", "PUSH bytes\nPUSH 1\nBINC", 0},
        {"BPOSTDEC on 0 gives 0", "PUSH bytes\nPUSH 1\nBPOSTDEC", 0},
        {"and leaves 255", "PUSH bytes\nPUSH 1\nBLOAD", 255},
        {"BPOSTINC", "PUSH bytes\nPUSH 1\nBPOSTINC", 255},
        {"BDEC", "PUSH bytes\nPUSH 1\nBDEC", 255},
        {"BADDSET wraps",
         "PUSH bytes\nPUSH 0\nPUSH 200\nBSTORE\nPOP\nPUSH bytes\nPUSH 0\nPUSH 100\nBADDSET", 44},
        {"BSUBSET wraps", "PUSH bytes\nPUSH 0\nPUSH 50\nBSUBSET", 250},
        {"BMULSET", "PUSH bytes\nPUSH 0\nPUSH 0x103\nBMULSET", 238},
        {"BQUOTSET is unsigned", "PUSH bytes\nPUSH 0\nPUSH 7\nBQUOTSET", 34},
        {"BQUOTSET by low bits 0", "PUSH bytes\nPUSH 0\nPUSH 256\nBQUOTSET", 0},
        {"BMODSET by low bits 0",
         "PUSH bytes\nPUSH 0\nPUSH 77\nBSTORE\nPOP\nPUSH bytes\nPUSH 0\nPUSH 512\nBMODSET", 77},
        {"BMODSET", "PUSH bytes\nPUSH 0\nPUSH 10\nBMODSET", 7},
        {"BSHLSET drops high bits", "PUSH bytes\nPUSH 0\nPUSH 6\nBSHLSET", 192},
        {"BSHRSET", "PUSH bytes\nPUSH 0\nPUSH 6\nBSHRSET", 3},
        {"BANDSET", "PUSH bytes\nPUSH 0\nPUSH 0xF2\nBANDSET", 2},
        {"BORSET", "PUSH bytes\nPUSH 0\nPUSH 0x1F0\nBORSET", 0xF2},
        {"BXORSET", "PUSH bytes\nPUSH 0\nPUSH 0xFF\nBXORSET", 0x0D},
        {"WSTORE keeps 16 bits", "PUSH bytes+2\nPUSH 1\nPUSH 0x12345\nWSTORE", 0x2345},
        {"unit 1 is the high half", "PUSHG bytes+2", 0x23450000},
        {"WLOAD", "PUSH bytes+2\nPUSH 1\nWLOAD", 0x2345},
        {"WINC on 65535 gives 0",
         "PUSH bytes+2\nPUSH 0\nPUSH 65535\nWSTORE\nPOP\nPUSH bytes+2\nPUSH 0\nWINC", 0},
        {"WPOSTDEC on 0 gives 0", "PUSH bytes+2\nPUSH 0\nWPOSTDEC", 0},
        {"and leaves 65535", "PUSH bytes+2\nPUSH 0\nWLOAD", 65535},
        {"WPOSTINC", "PUSH bytes+2\nPUSH 0\nWPOSTINC", 65535},
        {"WDEC", "PUSH bytes+2\nPUSH 0\nWDEC", 65535},
        {"WMULSET wraps",
         "PUSH bytes+2\nPUSH 0\nPUSH 300\nWSTORE\nPOP\nPUSH bytes+2\nPUSH 0\nPUSH 300\nWMULSET",
         24464},
        {"WQUOTSET is unsigned",
         "PUSH bytes+2\nPUSH 0\nPUSH 65535\nWSTORE\nPOP\nPUSH bytes+2\nPUSH 0\nPUSH 2\nWQUOTSET",
         32767},
        {"WQUOTSET by low bits 0", "PUSH bytes+2\nPUSH 0\nPUSH 0x10000\nWQUOTSET", 0},
        {"WMODSET by low bits 0",
         "PUSH bytes+2\nPUSH 0\nPUSH 99\nWSTORE\nPOP\nPUSH bytes+2\nPUSH 0\nPUSH 0\nWMODSET", 99},
        {"WADDSET", "PUSH bytes+2\nPUSH 0\nPUSH 65500\nWADDSET", 63},
        {"WSUBSET", "PUSH bytes+2\nPUSH 0\nPUSH 64\nWSUBSET", 65535},
        {"WSHLSET", "PUSH bytes+2\nPUSH 0\nPUSH 4\nWSHLSET", 65520},
        {"WSHRSET", "PUSH bytes+2\nPUSH 0\nPUSH 8\nWSHRSET", 255},
        {"WANDSET", "PUSH bytes+2\nPUSH 0\nPUSH 0x0F\nWANDSET", 15},
        {"WORSET", "PUSH bytes+2\nPUSH 0\nPUSH 0x100\nWORSET", 0x10F},
        {"WXORSET", "PUSH bytes+2\nPUSH 0\nPUSH 0x101\nWXORSET", 0x0E},
    });
}

// A string operand from 0 to 255 stands for a single character and anything from 256 up for an
// address. Character 0 has length 1, yet it compares equal to the empty string.
TEST_F(Instructions, StringsOfCharactersAndAddresses) {
    // s carries over from row to row: "hello", "Z", "Zab", "Zabc", "ZabcZabc", and then 12
    // characters once the capacity cuts the append. The limits differ by target: SSUB pads up to
    // 1025, SCAT cuts 1025 + 4 to 1027, and SADDSET into big reaches 1029 because there the
    // declared capacity counts. With four scratch slots, the fifth SCAT returns the address of the
    // first, so a result must be used or copied before four more are made.
    check({
        {"SLEN of character 0", "PUSH 0\nSLEN", 1},
        {"SLEN of character 255", "PUSH 255\nSLEN", 1},
        {"256 is an address, not a character", "PUSH 256\nSLEN", 0},
        {"SLEN of a literal", "PUSH \"abc\"\nSLEN", 3},
        {"SLEN of an empty string", "PUSH \"\"\nSLEN", 0},
        {"SEQ of two characters", "PUSH2 65, 65\nSEQ", 1},
        {"SEQ of a character and a string", "PUSH 65\nPUSH \"A\"\nSEQ", 1},
        {"SEQ of a string and a character", "PUSH \"A\"\nPUSH 65\nSEQ", 1},
        {"SEQ of character 0 and the empty string", "PUSH 0\nPUSH \"\"\nSEQ", 1},
        {"SNE", "PUSH \"abc\"\nPUSH \"abd\"\nSNE", 1},
        {"SLT", "PUSH \"abc\"\nPUSH \"abd\"\nSLT", 1},
        {"SGT on a longer string", "PUSH \"abcd\"\nPUSH \"abc\"\nSGT", 1},
        {"SGT is unsigned", "PUSH \"\\xE9\"\nPUSH \"z\"\nSGT", 1},
        {"two characters compare as integers", "PUSH2 200, 100\nSGT", 1},
        {"SLE on equal", "PUSH \"ab\"\nPUSH \"ab\"\nSLE", 1},
        {"SGE", "PUSH \"a\"\nPUSH \"b\"\nSGE", 0},
        {"SSTORE leaves the destination", "PUSH s\nPUSH \"hello\"\nSSTORE\nPUSH s\nSUB", 0},
        {"SSTORE copied", "PUSH s\nSLEN", 5},
        {"SSTORE truncates at the capacity", "PUSH small\nPUSH \"abcdefg\"\nSSTORE\nSLEN", 3},
        {"SSTORE of a character", "PUSH s\nPUSH 'Z'\nSSTORE\nPUSH \"Z\"\nSEQ", 1},
        {"SADDSET", "PUSH s\nPUSH \"ab\"\nSADDSET\nPUSH \"Zab\"\nSEQ", 1},
        {"SADDSET of a character", "PUSH s\nPUSH 'c'\nSADDSET\nPUSH \"Zabc\"\nSEQ", 1},
        {"SADDSET of itself", "PUSH s\nPUSH s\nSADDSET\nPUSH \"ZabcZabc\"\nSEQ", 1},
        {"SADDSET truncates", "PUSH s\nPUSH \"0123456789\"\nSADDSET\nPUSH \"ZabcZabc0123\"\nSEQ",
         1},
        {"SADDSET into a full string", "PUSH small\nPUSH \"xyz\"\nSADDSET\nPUSH \"abc\"\nSEQ", 1},
        {"SCAT", "PUSH \"ab\"\nPUSH 'c'\nSCAT\nPUSH \"abc\"\nSEQ", 1},
        {"SCAT of two characters", "PUSH2 'x', 'y'\nSCAT\nPUSH \"xy\"\nSEQ", 1},
        {"four scratch slots rotate",
         "PUSH2 1, 2\nSCAT\nPUSH2 1, 2\nSCAT\nPOP\nPUSH2 1, 2\nSCAT\nPOP\nPUSH2 1, 2\nSCAT\nPOP\n"
         "PUSH2 1, 2\nSCAT\nSUB",
         0},
        {"consecutive slots differ", "PUSH2 1, 2\nSCAT\nPUSH2 1, 2\nSCAT\nSUB\nPUSH 0\nNE", 1},
        {"SSUB removes characters", "PUSH \"abc\"\nPUSH 1\nSSUB\nPUSH \"ab\"\nSEQ", 1},
        {"SSUB of more than the length", "PUSH \"abc\"\nPUSH 5\nSSUB\nSLEN", 0},
        {"SSUB pads with spaces", "PUSH \"abc\"\nPUSH -2\nSSUB\nPUSH \"abc  \"\nSEQ", 1},
        {"SSUB by 0 copies", "PUSH \"abc\"\nPUSH 0\nSSUB\nPUSH \"abc\"\nSEQ", 1},
        {"SSUB padding stops at 1025", "PUSH 'x'\nPUSH -5000\nSSUB\nSLEN", 1025},
        {"SSUB of INT_MIN pads to 1025", "PUSH 'x'\nPUSH -2147483648\nSSUB\nSLEN", 1025},
        {"SCAT stops at 1027", "PUSH 'x'\nPUSH -5000\nSSUB\nPUSH \"abcd\"\nSCAT\nSLEN", 1027},
        {"long string",
         "PUSH big\nPUSH 'x'\nPUSH -5000\nSSUB\nSSTORE\nPUSH \"abcd\"\nSADDSET\nSLEN", 1029},
        {"SSUB of more than 1027 is empty", "PUSH big\nPUSH -3\nSSUB\nSLEN", 0},
        {"SSUB of 1025 does not pad", "PUSH 'x'\nPUSH -5000\nSSUB\nPUSH -3\nSSUB\nSLEN", 1025},
        {"SSUBSET", "PUSH s\nPUSH \"hello\"\nSSTORE\nPUSH 2\nSSUBSET\nPUSH \"hel\"\nSEQ", 1},
        {"SSUBSET pads", "PUSH s\nPUSH -3\nSSUBSET\nPUSH \"hel   \"\nSEQ", 1},
        {"SSUBSET of more than the length", "PUSH s\nPUSH 50\nSSUBSET\nSLEN", 0},
        {"SSUBSET pads up to the capacity",
         "PUSH small\nPUSH \"a\"\nSSTORE\nPUSH -9\nSSUBSET\nSLEN", 3},
        {"SPREP past the end pads",
         "PUSH s\nPUSH \"ab\"\nSSTORE\nPUSH 4\nSPREP\nPUSH 'x'\nBSTORE\nPOP\nPUSH s\nPUSH \"ab  "
         "x\"\nSEQ",
         1},
        {"SPREP at the end",
         "PUSH s\nPUSH 5\nSPREP\nPUSH 'y'\nBSTORE\nPOP\nPUSH s\nPUSH \"ab  xy\"\nSEQ", 1},
        {"SPREP inside",
         "PUSH s\nPUSH 0\nSPREP\nPUSH 'z'\nBSTORE\nPOP\nPUSH s\nPUSH \"zb  xy\"\nSEQ", 1},
        {"SPREP keeps its operands", "PUSH s\nPUSH 3\nSPREP\nSUB\nPUSH s\nSUB", -3},
        {"SPREP beyond the capacity stays inside",
         "PUSH small\nPUSH \"\"\nSSTORE\nPUSH 9\nSPREP\nPOP\nSLEN", 3},
        // The terminator after the prepared character hides what a longer
        // string left behind.
        {"SPREP at the end over stale bytes",
         "PUSH s\nPUSH \"abcdefgh\"\nSSTORE\nPOP\nPUSH s\nPUSH \"abc\"\nSSTORE\nPOP\n"
         "PUSH s\nPUSH 3\nSPREP\nPUSH 'X'\nBSTORE\nPOP\nPUSH s\nPUSH \"abcX\"\nSEQ",
         1},
    });
}

// The slots are 258 words or 1032 bytes apart. The 1027 characters and their terminator take 257
// words, which leaves one word between the text of one slot and the start of the next.
TEST_F(Instructions, ScratchSlotsAreTheFourAfterTheImage) {
    // The program can be empty: the slots are placed from imem_max, which is set by loading, and
    // nothing has to run.
    ASSERT_TRUE(load("program main\nend\n"));
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(nullstring[k], imem_max + 1 + 258 * k);
        EXPECT_EQ(str_room(nullstring[k]), 1027);
    }
    // A destination without header holds what fits before the end of mem.
    EXPECT_EQ(str_room(int32_t(mem_words) - 1), 3);
    // An address outside mem gives -1 on either side, which keeps it apart from a valid
    // destination of small capacity. The last word still has room for 3 characters and a
    // terminator.
    EXPECT_EQ(str_room(-1), -1);
    EXPECT_EQ(str_room(int32_t(mem_words)), -1);
    // A string running to the end of mem ends there.
    memset(memb + (size_t(mem_words) - 2) * 4, 'a', 8);
    // The last two words are filled with 8 characters and no terminator, so the count can end at 8
    // only if the scan stops at the edge of mem.
    EXPECT_EQ(str_length(int32_t(mem_words) - 2), 8);
}

// IMPORT loads nothing. It reports the skipped name among the trace lines, leaves the program's
// own output empty and lets the run go on to its normal end.
TEST_F(Instructions, ImportPrintsAndSkips) {
    ASSERT_TRUE(load("program main\nIMPORT \"net.dll\"\nend\n"));
    VmRun r = run();
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.trace_lines, std::vector<std::string>{"skipping dll net.dll"});
}

// The parameter instructions take the caller's values in order: into a
// word, a local, a byte and a 16-bit unit (a value that is no string address
// cut to its low bits, a string address giving its first element) and a
// string.
TEST_F(Instructions, ParametersTakeTheCallersValuesInOrder) {
    // The caller pushes six values and the callee takes them first to last, whatever kind of
    // target each instruction names: 7, -212, -61072, the address of from, "hi" and 11. The two
    // negative numbers cannot be addresses, so they are cut to the width of their element. x
    // belongs to the callee's own block, so its value is copied to got_local before RET for the
    // test to read.
    ASSERT_TRUE(load(R"(
.global word
.global bytes[2]
.global units[2]
.global got_local
.string s[12]
.string from[] = "xyz"
program main
    PUSH 7
    PUSH -212
    PUSH -61072
    PUSH from
    PUSH "hi"
    PUSH 11
    CALLP taker
    POP
    RET
taker:
    PTYPE 9
    NPAR 6
    PUSH word
    PARAM
    PUSH bytes
    PUSH 1
    BPARAM
    PUSH units
    PUSH 1
    WPARAM
    PUSH bytes
    PUSH 2
    BPARAM
    PUSH s
    SPARAM
    PARAML x
    PUSH got_local
    PUSHL x
    STOREP
    RET
end
)"));
    VmRun r = run();
    ASSERT_FALSE(r.exited) << r.out;
    EXPECT_EQ(global("word"), 7);
    // Word addresses become byte indexes by multiplying by 4. The low 8 bits of -212 are 256 - 212
    // = 44.
    EXPECT_EQ(memb[sym("bytes") * 4 + 1], -212 & 0xFF);
    // A word holds two 16-bit units, so the address is doubled here. The low 16 bits of -61072 are
    // 65536 - 61072 = 4464.
    EXPECT_EQ(memw[sym("units") * 2 + 1], -61072 & 0xFFFF);
    EXPECT_EQ(memb[sym("bytes") * 4 + 2], 'x') << "a string address gives its first character";
    EXPECT_STREQ(reinterpret_cast<const char *>(memb + sym("s") * 4), "hi");
    EXPECT_EQ(global("got_local"), 11);
}

// The stack counts of opcode_info (from the instruction table; the
// assembler's stack check uses them) are the interpreter's: each instruction
// with fixed counts runs on a stack of six addresses inside a scratch table,
// and a built-in put in place of number 0 reads how deep the stack is after
// it.
int32_t depth_seen = -1;
// Runs as a built-in inside the interpreter and copies the stack top at that moment. It is a plain
// function without arguments, so the result has to travel through a variable at namespace scope.
void read_depth() { depth_seen = sp; }

TEST_F(Instructions, EachInstructionMovesTheStackByItsCounts) {
    // The list is expanded from the instruction table itself, so an instruction added there is
    // tested here without further work. If it cannot run with the default operand 1, it also needs
    // an entry in the map below.
    const std::vector<int> codes = {
#define RYX_CODE(code, name, operands) code,
        RYX_OPCODES(RYX_CODE)
#undef RYX_CODE
    };
    // Operands that keep the instruction inside the scratch table or jump to
    // the next line; the others take 1.
    const std::map<std::string, std::string> operands = {
        {"JMP", "next"},   {"JPF", "next"},    {"CASE", "next"}, {"CASER", "next"},
        {"PUSHG", "area"}, {"IMPORT", "area"}, {"PARAML", "x"},
    };
    // Builds and runs a small program around one instruction and returns the stack top seen right
    // after it. The checks inside are EXPECTs because gtest's ASSERT macros return without a
    // value, which a lambda returning a number does not allow.
    auto depth_after = [&](const std::string &instruction) {
        // area points 2000 words into the table, so small steps to either side of it stay within
        // scratch.
        std::string src = ".global scratch[6000]\n.const area = scratch + 2000\nprogram main\n";
        for (int k = 0; k < 6; k++) src += "PUSH area\n";
        // The label sits directly behind the instruction, so a jump taken and a jump not taken
        // both arrive at CALLB 0 and are measured alike.
        src += instruction + "\nnext:\nCALLB 0\nRET\nend\n";
        // Cleared before each run, so that a program that never reaches the probe yields -1 and
        // not the depth of the instruction tested before it.
        depth_seen = -1;
        EXPECT_TRUE(load(src)) << instruction;
        // From here on CALLB 0 in the loaded program calls read_depth.
        set_builtin_handler(0, read_depth);
        VmRun r = run(1);
        EXPECT_FALSE(r.exited) << instruction << ": " << r.out;
        // Well over a hundred programs are loaded within this one test, so the memory of each is
        // released before the next load.
        mem_release();
        return depth_seen;
    };
    // SKIP leaves the stack alone, so this is the depth with the six addresses and whatever else
    // is there when the probe runs. Comparing against it means the test does not depend on where
    // the stack starts.
    const int32_t base = depth_after("SKIP 0");
    // Without this check a probe that never ran would make the base -1 and every comparison below
    // meaningless.
    ASSERT_GT(base, 0);
    int checked = 0;
    for (int code : codes) {
        const OpcodeInfo &c = opcode_info(code);
        const std::string name = c.name;
        // Calls, frames and returns set the top themselves; CLONE and
        // PRIVDATA are checked by their own tests.
        if (c.pops < 0 || name == "CLONE" || name == "PRIVDATA") continue;
        std::string instruction = name;
        auto op = operands.find(name);
        // All operands of an instruction get the same text, taken from the map or else 1. An
        // instruction with two operands and no entry, such as PUSH2, becomes "PUSH2 1, 1".
        for (int k = 0; k < c.operands; k++)
            instruction +=
                (k ? ", " : " ") + (op != operands.end() ? op->second : std::string("1"));
        // For example, an instruction that pops two values and pushes one must be seen one below
        // the base, and PUSH2 two above it.
        EXPECT_EQ(depth_after(instruction), base - c.pops + c.pushes) << instruction;
        checked++;
    }
    // Guards against a pass that tested almost nothing, which would happen if the table were short
    // or most entries had negative counts and were skipped.
    EXPECT_GT(checked, 100);
}

} // namespace
