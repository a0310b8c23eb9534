// opcode_docs.h - what every instruction does, for the reference page and
// the assembler's stack check.
//
// RYX_OPCODE_DOCS(X) expands X(NAME, pops, pushes, "operands", "stack",
// "effect") for every instruction of RYX_OPCODES (opcodes.h), in the same
// order: how many words it takes off the evaluation stack and how many it
// leaves (-1 for both where that depends on what is called, or where the
// instruction sets the stack's top itself: calls, frames and returns), the
// operand words by name, the stack before and after ("x y → x + y"), and a
// short description.  opcode_info (opcodes.h) gives the counts by code;
// refgen writes docs/instructions.md from the two tables;
// a test checks that every instruction has its line here and that the
// interpreter moves the stack by the counts given.
#pragma once

// clang-format off
#define RYX_OPCODE_DOCS(X) \
    X(PUSH, 0, 1, "k", "→ k", "push a constant") \
    X(STORE, 2, 1, "", "a v → v", "mem[a] = v") \
    X(OR, 2, 1, "", "x y → x or y", "bitwise") \
    X(XOR, 2, 1, "", "x y → x xor y", "bitwise") \
    X(AND, 2, 1, "", "x y → x and y", "bitwise") \
    X(EQ, 2, 1, "", "x y → (x = y)", "1 or 0") \
    X(NE, 2, 1, "", "x y → (x ≠ y)", "") \
    X(GT, 2, 1, "", "x y → (x > y)", "signed") \
    X(LT, 2, 1, "", "x y → (x < y)", "signed") \
    X(LE, 2, 1, "", "x y → (x ≤ y)", "signed") \
    X(GE, 2, 1, "", "x y → (x ≥ y)", "signed") \
    X(ADD, 2, 1, "", "x y → x + y", "") \
    X(SUB, 2, 1, "", "x y → x − y", "") \
    X(MUL, 2, 1, "", "x y → x · y", "low 32 bits") \
    X(QUOT, 2, 1, "", "x y → x / y", "") \
    X(MOD, 2, 1, "", "x y → x mod y", "") \
    X(NEG, 1, 1, "", "x → −x", "") \
    X(LOAD, 1, 1, "", "a → mem[a]", "") \
    X(NOT, 1, 1, "", "x → complement of x", "") \
    X(ADDID, 1, 1, "", "o → o + id", "address of a local") \
    X(PUSHID, 0, 1, "", "→ id", "") \
    X(SKIP, 0, 0, "k", "", "the operand is ignored") \
    X(JMP, 0, 0, "a", "", "ip = a") \
    X(JPF, 1, 0, "a", "x →", "if x is even, ip = a") \
    X(CALLB, -1, -1, "n", "arguments → result", "built-in function n") \
    X(CALLP, -1, -1, "a", "parameters → result", "create a process running the instructions at a") \
    X(RET, -1, -1, "", "", "end the process; the call's value is its identifier") \
    X(POP, 1, 0, "", "x →", "") \
    X(FRAME, -1, -1, "", "", "end the process's turn for this frame") \
    X(NPAR, 0, 0, "n", "", "param_count = n; param_next = sp − n + 1") \
    X(PARAM, 1, 0, "", "a →", "mem[a] = pila[param_next]; param_next + 1") \
    X(PTYPE, 0, 0, "t", "", "type_code = t; inicio_privadas = header word 6 (iloc_pub_len)") \
    X(PRIVDATA, 0, 0, "e, then data words", "", "copy the words between the operand and e (count = e − operand address − 1) into the block from id + inicio_privadas; inicio_privadas + count; ip = e") \
    X(CASE, 2, 1, "a", "s v → s", "if s ≠ v, ip = a") \
    X(CASER, 3, 1, "a", "s lo hi → s", "if s < lo or s > hi, ip = a") \
    X(SHR, 2, 1, "", "x y → x >> y", "arithmetic shift") \
    X(SHL, 2, 1, "", "x y → x << y", "") \
    X(INC, 1, 1, "", "a → mem[a] + 1", "mem[a] incremented first") \
    X(POSTINC, 1, 1, "", "a → old mem[a]", "then mem[a] incremented") \
    X(DEC, 1, 1, "", "a → mem[a] − 1", "") \
    X(POSTDEC, 1, 1, "", "a → old mem[a]", "") \
    X(ADDSET, 2, 1, "", "a v → new mem[a]", "mem[a] = mem[a] op v with the operations of codes 12, 13, 14, 15, 16, 5, 3, 4, 36, 37") \
    X(SUBSET, 2, 1, "", "a v → new mem[a]", "mem[a] = mem[a] op v with the operations of codes 12, 13, 14, 15, 16, 5, 3, 4, 36, 37") \
    X(MULSET, 2, 1, "", "a v → new mem[a]", "mem[a] = mem[a] op v with the operations of codes 12, 13, 14, 15, 16, 5, 3, 4, 36, 37") \
    X(QUOTSET, 2, 1, "", "a v → new mem[a]", "mem[a] = mem[a] op v with the operations of codes 12, 13, 14, 15, 16, 5, 3, 4, 36, 37") \
    X(MODSET, 2, 1, "", "a v → new mem[a]", "mem[a] = mem[a] op v with the operations of codes 12, 13, 14, 15, 16, 5, 3, 4, 36, 37") \
    X(ANDSET, 2, 1, "", "a v → new mem[a]", "mem[a] = mem[a] op v with the operations of codes 12, 13, 14, 15, 16, 5, 3, 4, 36, 37") \
    X(ORSET, 2, 1, "", "a v → new mem[a]", "mem[a] = mem[a] op v with the operations of codes 12, 13, 14, 15, 16, 5, 3, 4, 36, 37") \
    X(XORSET, 2, 1, "", "a v → new mem[a]", "mem[a] = mem[a] op v with the operations of codes 12, 13, 14, 15, 16, 5, 3, 4, 36, 37") \
    X(SHRSET, 2, 1, "", "a v → new mem[a]", "mem[a] = mem[a] op v with the operations of codes 12, 13, 14, 15, 16, 5, 3, 4, 36, 37") \
    X(SHLSET, 2, 1, "", "a v → new mem[a]", "mem[a] = mem[a] op v with the operations of codes 12, 13, 14, 15, 16, 5, 3, 4, 36, 37") \
    X(PRIVSKIP, 0, 0, "n", "", "inicio_privadas + n") \
    X(RETV, -1, -1, "", "v →", "end the process; the call's value is v") \
    X(CLONE, 0, 0, "a", "", "duplicate the process") \
    X(FRAMEP, -1, -1, "", "p →", "frame with a percentage") \
    X(IMPORT, 0, 0, "s", "", "print \"skipping dll %s\\n\" with the string at word s; nothing else (extension libraries are not supported)") \
    X(PUSH2, 0, 2, "k1 k2", "→ k1 k2", "") \
    X(PUSH3, 0, 3, "k1 k2 k3", "→ k1 k2 k3", "") \
    X(PUSH4, 0, 4, "k1 k2 k3 k4", "→ k1 k2 k3 k4", "") \
    X(STOREP, 2, 0, "", "a v →", "mem[a] = v") \
    X(PUSHLA, 0, 1, "o", "→ id + o", "address of a local") \
    X(PUSHG, 0, 1, "a", "→ mem[a]", "") \
    X(LOADL, 1, 1, "", "o → mem[id + o]", "") \
    X(PUSHL, 0, 1, "o", "→ mem[id + o]", "") \
    X(PARAML, 0, 0, "o", "", "mem[id + o] = pila[param_next]; param_next + 1") \
    X(INDEX, 2, 1, "", "b i → mem[b + i]", "") \
    X(CALLBD, -1, -1, "n", "arguments →", "as CALLB, then the result is dropped") \
    X(ADDK, 1, 1, "k", "x → x + k", "") \
    X(LOADK, 1, 1, "k", "a → mem[a + k]", "") \
    X(MULK, 1, 1, "k", "x → x · k", "") \
    X(IDXK, 2, 1, "k", "a i → a + i · k", "") \
    X(STOREK, 1, 0, "k", "a →", "mem[a] = k") \
    X(SUBK, 1, 1, "k", "x → x − k", "") \
    X(QUOTK, 1, 1, "k", "x → x / k", "") \
    X(BLOAD, 2, 1, "", "b i → byte", "") \
    X(BSTORE, 3, 1, "", "b i v → v and 255", "byte = low 8 bits of v") \
    X(BINC, 2, 1, "", "b i → new byte", "byte + 1 modulo 256") \
    X(BPOSTINC, 2, 1, "", "b i → old byte", "") \
    X(BDEC, 2, 1, "", "b i → new byte", "") \
    X(BPOSTDEC, 2, 1, "", "b i → old byte", "") \
    X(BADDSET, 3, 1, "", "b i v → new byte", "byte = byte op (low 8 bits of v), kept to 8 bits; division and remainder unsigned") \
    X(BSUBSET, 3, 1, "", "b i v → new byte", "byte = byte op (low 8 bits of v), kept to 8 bits; division and remainder unsigned") \
    X(BMULSET, 3, 1, "", "b i v → new byte", "byte = byte op (low 8 bits of v), kept to 8 bits; division and remainder unsigned") \
    X(BQUOTSET, 3, 1, "", "b i v → new byte", "byte = byte op (low 8 bits of v), kept to 8 bits; division and remainder unsigned") \
    X(BMODSET, 3, 1, "", "b i v → new byte", "byte = byte op (low 8 bits of v), kept to 8 bits; division and remainder unsigned") \
    X(BANDSET, 3, 1, "", "b i v → new byte", "byte = byte op (low 8 bits of v), kept to 8 bits; division and remainder unsigned") \
    X(BORSET, 3, 1, "", "b i v → new byte", "byte = byte op (low 8 bits of v), kept to 8 bits; division and remainder unsigned") \
    X(BXORSET, 3, 1, "", "b i v → new byte", "byte = byte op (low 8 bits of v), kept to 8 bits; division and remainder unsigned") \
    X(BSHRSET, 3, 1, "", "b i v → new byte", "byte = byte op (low 8 bits of v), kept to 8 bits; division and remainder unsigned") \
    X(BSHLSET, 3, 1, "", "b i v → new byte", "byte = byte op (low 8 bits of v), kept to 8 bits; division and remainder unsigned") \
    X(BPARAM, 2, 0, "", "b i →", "byte = next parameter converted to a byte; param_next + 1") \
    X(SSTORE, 2, 1, "", "d s → d", "string d = s (a character gives a one-character string)") \
    X(SPREP, 2, 2, "", "s i → s i", "prepares a store into character i of string s: when i is greater than the length L, characters L to i − 1 become spaces and byte i + 1 becomes 0; when i = L, byte i + 1 becomes 0; otherwise nothing") \
    X(SADDSET, 2, 1, "", "d s → d", "append s (character or string) to d") \
    X(SCAT, 2, 1, "", "a b → t", "t = next scratch string slot holding a followed by b") \
    X(SSUB, 2, 1, "", "s n → t", "t = next scratch slot: see *String subtraction*") \
    X(SSUBSET, 2, 1, "", "d n → d", "d changed in place: see *String subtraction*") \
    X(SLEN, 1, 1, "", "s → length", "a character (0 included) has length 1") \
    X(SEQ, 2, 1, "", "a b → 1 or 0", "two characters compare as integers; otherwise byte-wise unsigned comparison of the strings") \
    X(SNE, 2, 1, "", "a b → 1 or 0", "two characters compare as integers; otherwise byte-wise unsigned comparison of the strings") \
    X(SGT, 2, 1, "", "a b → 1 or 0", "two characters compare as integers; otherwise byte-wise unsigned comparison of the strings") \
    X(SLT, 2, 1, "", "a b → 1 or 0", "two characters compare as integers; otherwise byte-wise unsigned comparison of the strings") \
    X(SLE, 2, 1, "", "a b → 1 or 0", "two characters compare as integers; otherwise byte-wise unsigned comparison of the strings") \
    X(SGE, 2, 1, "", "a b → 1 or 0", "two characters compare as integers; otherwise byte-wise unsigned comparison of the strings") \
    X(SPARAM, 1, 0, "", "d →", "string d = next parameter (character or string); param_next + 1") \
    X(WLOAD, 2, 1, "", "b i → unit", "") \
    X(WSTORE, 3, 1, "", "b i v → v and 65535", "") \
    X(WINC, 2, 1, "", "b i → new unit", "modulo 65536") \
    X(WPOSTINC, 2, 1, "", "b i → old unit", "") \
    X(WDEC, 2, 1, "", "b i → new unit", "") \
    X(WPOSTDEC, 2, 1, "", "b i → old unit", "") \
    X(WADDSET, 3, 1, "", "b i v → new unit", "as codes 84..93 on 16-bit units with the low 16 bits of v") \
    X(WSUBSET, 3, 1, "", "b i v → new unit", "as codes 84..93 on 16-bit units with the low 16 bits of v") \
    X(WMULSET, 3, 1, "", "b i v → new unit", "as codes 84..93 on 16-bit units with the low 16 bits of v") \
    X(WQUOTSET, 3, 1, "", "b i v → new unit", "as codes 84..93 on 16-bit units with the low 16 bits of v") \
    X(WMODSET, 3, 1, "", "b i v → new unit", "as codes 84..93 on 16-bit units with the low 16 bits of v") \
    X(WANDSET, 3, 1, "", "b i v → new unit", "as codes 84..93 on 16-bit units with the low 16 bits of v") \
    X(WORSET, 3, 1, "", "b i v → new unit", "as codes 84..93 on 16-bit units with the low 16 bits of v") \
    X(WXORSET, 3, 1, "", "b i v → new unit", "as codes 84..93 on 16-bit units with the low 16 bits of v") \
    X(WSHRSET, 3, 1, "", "b i v → new unit", "as codes 84..93 on 16-bit units with the low 16 bits of v") \
    X(WSHLSET, 3, 1, "", "b i v → new unit", "as codes 84..93 on 16-bit units with the low 16 bits of v") \
    X(WPARAM, 2, 0, "", "b i →", "unit = next parameter converted to 16 bits; param_next + 1")
// clang-format on
