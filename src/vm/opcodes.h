// opcodes.h - the instruction set, written once.
//
// RYX_OPCODES(X) expands X(code, NAME, operands) for every operation code.
// `operands` is the number of operand words that follow the instruction word;
// PRIVDATA takes one operand (the end address) followed by inline data words up
// to that address.  The interpreter's handler table, the assembler's mnemonic
// map and the disassembler are all generated from this list.  Codes absent
// from it (0, 57, 58, 59, above 125) are one-word instructions that do nothing.
#pragma once

// Ties instruction numbers, names and operand counts together in one list that is expanded
// wherever a table or a set of names is needed. A user passes its own macro as X; entries carry no
// separators, so X must supply a comma if one is needed. The enum below takes its op_ constants
// from the list, and opcode_info leads from a code back to the name and count used in fault lines.
// A name is the tail of its handler's label, as in L_PUSH. PRIVDATA is longer than its count
// suggests: at 200 with end 205, its data fills 202 to 204 and execution resumes at 205.
#define RYX_OPCODES(X)                                                                             \
    X(1, PUSH, 1)                                                                                  \
    X(2, STORE, 0)                                                                                 \
    X(3, OR, 0)                                                                                    \
    X(4, XOR, 0)                                                                                   \
    X(5, AND, 0)                                                                                   \
    X(6, EQ, 0)                                                                                    \
    X(7, NE, 0)                                                                                    \
    X(8, GT, 0)                                                                                    \
    X(9, LT, 0)                                                                                    \
    X(10, LE, 0)                                                                                   \
    X(11, GE, 0)                                                                                   \
    X(12, ADD, 0)                                                                                  \
    X(13, SUB, 0)                                                                                  \
    X(14, MUL, 0)                                                                                  \
    X(15, QUOT, 0)                                                                                 \
    X(16, MOD, 0)                                                                                  \
    X(17, NEG, 0)                                                                                  \
    X(18, LOAD, 0)                                                                                 \
    X(19, NOT, 0)                                                                                  \
    X(20, ADDID, 0)                                                                                \
    X(21, PUSHID, 0)                                                                               \
    X(22, SKIP, 1)                                                                                 \
    X(23, JMP, 1)                                                                                  \
    X(24, JPF, 1)                                                                                  \
    X(25, CALLB, 1)                                                                                \
    X(26, CALLP, 1)                                                                                \
    X(27, RET, 0)                                                                                  \
    X(28, POP, 0)                                                                                  \
    X(29, FRAME, 0)                                                                                \
    X(30, NPAR, 1)                                                                                 \
    X(31, PARAM, 0)                                                                                \
    X(32, PTYPE, 1)                                                                                \
    X(33, PRIVDATA, 1)                                                                             \
    X(34, CASE, 1)                                                                                 \
    X(35, CASER, 1)                                                                                \
    X(36, SHR, 0)                                                                                  \
    X(37, SHL, 0)                                                                                  \
    X(38, INC, 0)                                                                                  \
    X(39, POSTINC, 0)                                                                              \
    X(40, DEC, 0)                                                                                  \
    X(41, POSTDEC, 0)                                                                              \
    X(42, ADDSET, 0)                                                                               \
    X(43, SUBSET, 0)                                                                               \
    X(44, MULSET, 0)                                                                               \
    X(45, QUOTSET, 0)                                                                              \
    X(46, MODSET, 0)                                                                               \
    X(47, ANDSET, 0)                                                                               \
    X(48, ORSET, 0)                                                                                \
    X(49, XORSET, 0)                                                                               \
    X(50, SHRSET, 0)                                                                               \
    X(51, SHLSET, 0)                                                                               \
    X(52, PRIVSKIP, 1)                                                                             \
    X(53, RETV, 0)                                                                                 \
    X(54, CLONE, 1)                                                                                \
    X(55, FRAMEP, 0)                                                                               \
    X(56, IMPORT, 1)                                                                               \
    X(60, PUSH2, 2)                                                                                \
    X(61, PUSH3, 3)                                                                                \
    X(62, PUSH4, 4)                                                                                \
    X(63, STOREP, 0)                                                                               \
    X(64, PUSHLA, 1)                                                                               \
    X(65, PUSHG, 1)                                                                                \
    X(66, LOADL, 0)                                                                                \
    X(67, PUSHL, 1)                                                                                \
    X(68, PARAML, 1)                                                                               \
    X(69, INDEX, 0)                                                                                \
    X(70, CALLBD, 1)                                                                               \
    X(71, ADDK, 1)                                                                                 \
    X(72, LOADK, 1)                                                                                \
    X(73, MULK, 1)                                                                                 \
    X(74, IDXK, 1)                                                                                 \
    X(75, STOREK, 1)                                                                               \
    X(76, SUBK, 1)                                                                                 \
    X(77, QUOTK, 1)                                                                                \
    X(78, BLOAD, 0)                                                                                \
    X(79, BSTORE, 0)                                                                               \
    X(80, BINC, 0)                                                                                 \
    X(81, BPOSTINC, 0)                                                                             \
    X(82, BDEC, 0)                                                                                 \
    X(83, BPOSTDEC, 0)                                                                             \
    X(84, BADDSET, 0)                                                                              \
    X(85, BSUBSET, 0)                                                                              \
    X(86, BMULSET, 0)                                                                              \
    X(87, BQUOTSET, 0)                                                                             \
    X(88, BMODSET, 0)                                                                              \
    X(89, BANDSET, 0)                                                                              \
    X(90, BORSET, 0)                                                                               \
    X(91, BXORSET, 0)                                                                              \
    X(92, BSHRSET, 0)                                                                              \
    X(93, BSHLSET, 0)                                                                              \
    X(94, BPARAM, 0)                                                                               \
    X(95, SSTORE, 0)                                                                               \
    X(96, SPREP, 0)                                                                                \
    X(97, SADDSET, 0)                                                                              \
    X(98, SCAT, 0)                                                                                 \
    X(99, SSUB, 0)                                                                                 \
    X(100, SSUBSET, 0)                                                                             \
    X(101, SLEN, 0)                                                                                \
    X(102, SEQ, 0)                                                                                 \
    X(103, SNE, 0)                                                                                 \
    X(104, SGT, 0)                                                                                 \
    X(105, SLT, 0)                                                                                 \
    X(106, SLE, 0)                                                                                 \
    X(107, SGE, 0)                                                                                 \
    X(108, SPARAM, 0)                                                                              \
    X(109, WLOAD, 0)                                                                               \
    X(110, WSTORE, 0)                                                                              \
    X(111, WINC, 0)                                                                                \
    X(112, WPOSTINC, 0)                                                                            \
    X(113, WDEC, 0)                                                                                \
    X(114, WPOSTDEC, 0)                                                                            \
    X(115, WADDSET, 0)                                                                             \
    X(116, WSUBSET, 0)                                                                             \
    X(117, WMULSET, 0)                                                                             \
    X(118, WQUOTSET, 0)                                                                            \
    X(119, WMODSET, 0)                                                                             \
    X(120, WANDSET, 0)                                                                             \
    X(121, WORSET, 0)                                                                              \
    X(122, WXORSET, 0)                                                                             \
    X(123, WSHRSET, 0)                                                                             \
    X(124, WSHLSET, 0)                                                                             \
    X(125, WPARAM, 0)

// Operation codes as named constants: op_PUSH, op_STORE, ...
enum Opcode : int {
// The pasted op_ prefix keeps these unscoped enumerators from taking plain words such as INDEX,
// LOAD or SKIP in every scope that includes the header. Because name stands next to ##, it is
// pasted as written, even if some other header defines a macro of the same name. The operand count
// is ignored here. The comma at the end separates the entries, and C++ accepts the one left after
// the last enumerator.
#define RYX_OPCODE_ENUM(code, name, operands) op_##name = code,
    // Expands to op_PUSH = 1, op_STORE = 2 and so on up to op_WPARAM = 125. The values are written
    // out, so moving a row changes nothing and the gaps survive: op_IMPORT = 56 is followed
    // directly by op_PUSH2 = 60. A repeated name stops the build here, but a repeated number does
    // not, since two enumerators may share a value; check a new row's number against the list by
    // hand. The enumerators convert to int by themselves, which lets them be passed as the int op
    // of the fault functions.
    RYX_OPCODES(RYX_OPCODE_ENUM)
#undef RYX_OPCODE_ENUM
};

// Eight bits select 0 to 255, so a table indexed by the code needs all 256 entries, including the
// no-op codes 126 to 255 at its end. A word of 321 is 256 + 65 and therefore selects 65, PUSHG;
// the whole word must be reduced this way before it is used as an index. A new row in the list has
// to stay below this limit, because a code of 256 would come out of the low bits as 0, which does
// nothing.
constexpr int opcode_limit = 256; // the low 8 bits of an instruction word

// Name, operand count and stack counts of an operation code (the words it
// takes off the stack and leaves, from opcode_docs.h: -1 for both where the
// call, frame or return sets the top itself); nullptr and 0s for the no-op
// codes.
struct OpcodeInfo {
    // Fault functions such as bad_address and underflow hand this pointer straight to a %s in
    // their message, so they have to be called with a code that is in the list. Other users that
    // may meet any code, for example while walking through memory, must test for nullptr before
    // they print it. The test also tells a no-op code from a real instruction without operands,
    // since both have an operand count of 0.
    const char *name;
    // The instruction word itself is not counted. instruction_at relies on this to step back from
    // the ip just after the operands: PUSH3 at 500 leaves ip at 504, and 504 - 1 - 3 gives 500
    // again. The handlers in plain_handlers.h move past their operands in their own code, so a
    // count changed in the list alone would not change what they read but would shift the address
    // in fault lines; change both together. For PRIVDATA this is 1, without the inline data, so
    // the next instruction is found from its end address and not from this count.
    int operands;
    // The stack top moves by pushes - pops. STORE uses an address and a value and leaves the
    // value, a change of -1, while STOREP leaves neither, a change of -2. CASE compares two words
    // but drops just the upper one, so the tested value stays for the next CASE. Look for -1
    // before doing this sum: -1 - (-1) is 0, which would make a call or return look as if it left
    // the top where it was. The defaults let an entry that gives a name and an operand count alone
    // start with 0 for both.
    int pops = 0, pushes = 0;
};
// Takes the bare operation code, not the whole instruction word, so a caller holding a word must
// cut it to its low 8 bits first. The result is a const reference: the caller reads it in place
// and has nothing to free. A no-op code gets a record too, so operands can be read without a test.
// With its count of 0, instruction_at goes back one word, from 41 to 40 for example, which is
// right for a one-word instruction. The name is the field that needs a check.
const OpcodeInfo &opcode_info(int code);
