// opcode_docs.h - what every instruction does, for the reference page.
//
// RYX_OPCODE_DOCS(X) expands X(NAME, "operands", "stack", "effect") for every
// instruction of RYX_OPCODES (opcodes.h), in the same order: the operand
// words by name, the stack before and after ("x y → x + y"), and a short
// description.  refgen writes docs/instructions.md from the two tables; a
// test checks that every instruction has its line here.
#pragma once

// clang-format off
#define RYX_OPCODE_DOCS(X) \
    X(PUSH, "k", "→ k", "push a constant") \
    X(STORE, "", "a v → v", "mem[a] = v") \
    X(OR, "", "x y → x or y", "bitwise") \
    X(XOR, "", "x y → x xor y", "bitwise") \
    X(AND, "", "x y → x and y", "bitwise") \
    X(EQ, "", "x y → (x = y)", "1 or 0") \
    X(NE, "", "x y → (x ≠ y)", "") \
    X(GT, "", "x y → (x > y)", "signed") \
    X(LT, "", "x y → (x < y)", "signed") \
    X(LE, "", "x y → (x ≤ y)", "signed") \
    X(GE, "", "x y → (x ≥ y)", "signed") \
    X(ADD, "", "x y → x + y", "") \
    X(SUB, "", "x y → x − y", "") \
    X(MUL, "", "x y → x · y", "low 32 bits") \
    X(QUOT, "", "x y → x / y", "") \
    X(MOD, "", "x y → x mod y", "") \
    X(NEG, "", "x → −x", "") \
    X(LOAD, "", "a → mem[a]", "") \
    X(NOT, "", "x → complement of x", "") \
    X(ADDID, "", "o → o + id", "address of a local") \
    X(PUSHID, "", "→ id", "") \
    X(SKIP, "k", "", "the operand is ignored") \
    X(JMP, "a", "", "ip = a") \
    X(JPF, "a", "x →", "if x is even, ip = a") \
    X(CALLB, "n", "arguments → result", "built-in function n") \
    X(CALLP, "a", "parameters → result", "create a process running the instructions at a") \
    X(RET, "", "", "end the process; the call's value is its identifier") \
    X(POP, "", "x →", "") \
    X(FRAME, "", "", "end the process's turn for this frame") \
    X(NPAR, "n", "", "param_count = n; param_next = sp − n + 1") \
    X(PARAM, "", "a →", "mem[a] = pila[param_next]; param_next + 1") \
    X(PTYPE, "t", "", "type_code = t; inicio_privadas = header word 6 (iloc_pub_len)") \
    X(PRIVDATA, "e, then data words", "", "copy the words between the operand and e (count = e − operand address − 1) into the block from id + inicio_privadas; inicio_privadas + count; ip = e") \
    X(CASE, "a", "s v → s", "if s ≠ v, ip = a") \
    X(CASER, "a", "s lo hi → s", "if s < lo or s > hi, ip = a") \
    X(SHR, "", "x y → x >> y", "arithmetic shift") \
    X(SHL, "", "x y → x << y", "") \
    X(INC, "", "a → mem[a] + 1", "mem[a] incremented first") \
    X(POSTINC, "", "a → old mem[a]", "then mem[a] incremented") \
    X(DEC, "", "a → mem[a] − 1", "") \
    X(POSTDEC, "", "a → old mem[a]", "") \
    X(ADDSET, "", "a v → new mem[a]", "mem[a] = mem[a] op v with the operations of codes 12, 13, 14, 15, 16, 5, 3, 4, 36, 37") \
    X(SUBSET, "", "a v → new mem[a]", "mem[a] = mem[a] op v with the operations of codes 12, 13, 14, 15, 16, 5, 3, 4, 36, 37") \
    X(MULSET, "", "a v → new mem[a]", "mem[a] = mem[a] op v with the operations of codes 12, 13, 14, 15, 16, 5, 3, 4, 36, 37") \
    X(QUOTSET, "", "a v → new mem[a]", "mem[a] = mem[a] op v with the operations of codes 12, 13, 14, 15, 16, 5, 3, 4, 36, 37") \
    X(MODSET, "", "a v → new mem[a]", "mem[a] = mem[a] op v with the operations of codes 12, 13, 14, 15, 16, 5, 3, 4, 36, 37") \
    X(ANDSET, "", "a v → new mem[a]", "mem[a] = mem[a] op v with the operations of codes 12, 13, 14, 15, 16, 5, 3, 4, 36, 37") \
    X(ORSET, "", "a v → new mem[a]", "mem[a] = mem[a] op v with the operations of codes 12, 13, 14, 15, 16, 5, 3, 4, 36, 37") \
    X(XORSET, "", "a v → new mem[a]", "mem[a] = mem[a] op v with the operations of codes 12, 13, 14, 15, 16, 5, 3, 4, 36, 37") \
    X(SHRSET, "", "a v → new mem[a]", "mem[a] = mem[a] op v with the operations of codes 12, 13, 14, 15, 16, 5, 3, 4, 36, 37") \
    X(SHLSET, "", "a v → new mem[a]", "mem[a] = mem[a] op v with the operations of codes 12, 13, 14, 15, 16, 5, 3, 4, 36, 37") \
    X(PRIVSKIP, "n", "", "inicio_privadas + n") \
    X(RETV, "", "v →", "end the process; the call's value is v") \
    X(CLONE, "a", "", "duplicate the process") \
    X(FRAMEP, "", "p →", "frame with a percentage") \
    X(IMPORT, "s", "", "print \"skipping dll %s\\n\" with the string at word s; nothing else (extension libraries are not supported)") \
    X(PUSH2, "k1 k2", "→ k1 k2", "") \
    X(PUSH3, "k1 k2 k3", "→ k1 k2 k3", "") \
    X(PUSH4, "k1 k2 k3 k4", "→ k1 k2 k3 k4", "") \
    X(STOREP, "", "a v →", "mem[a] = v") \
    X(PUSHLA, "o", "→ id + o", "address of a local") \
    X(PUSHG, "a", "→ mem[a]", "") \
    X(LOADL, "", "o → mem[id + o]", "") \
    X(PUSHL, "o", "→ mem[id + o]", "") \
    X(PARAML, "o", "", "mem[id + o] = pila[param_next]; param_next + 1") \
    X(INDEX, "", "b i → mem[b + i]", "") \
    X(CALLBD, "n", "arguments →", "as CALLB, then the result is dropped") \
    X(ADDK, "k", "x → x + k", "") \
    X(LOADK, "k", "a → mem[a + k]", "") \
    X(MULK, "k", "x → x · k", "") \
    X(IDXK, "k", "a i → a + i · k", "") \
    X(STOREK, "k", "a →", "mem[a] = k") \
    X(SUBK, "k", "x → x − k", "") \
    X(QUOTK, "k", "x → x / k", "") \
    X(BLOAD, "", "b i → byte", "") \
    X(BSTORE, "", "b i v → v and 255", "byte = low 8 bits of v") \
    X(BINC, "", "b i → new byte", "byte + 1 modulo 256") \
    X(BPOSTINC, "", "b i → old byte", "") \
    X(BDEC, "", "b i → new byte", "") \
    X(BPOSTDEC, "", "b i → old byte", "") \
    X(BADDSET, "", "b i v → new byte", "byte = byte op (low 8 bits of v), kept to 8 bits; division and remainder unsigned") \
    X(BSUBSET, "", "b i v → new byte", "byte = byte op (low 8 bits of v), kept to 8 bits; division and remainder unsigned") \
    X(BMULSET, "", "b i v → new byte", "byte = byte op (low 8 bits of v), kept to 8 bits; division and remainder unsigned") \
    X(BQUOTSET, "", "b i v → new byte", "byte = byte op (low 8 bits of v), kept to 8 bits; division and remainder unsigned") \
    X(BMODSET, "", "b i v → new byte", "byte = byte op (low 8 bits of v), kept to 8 bits; division and remainder unsigned") \
    X(BANDSET, "", "b i v → new byte", "byte = byte op (low 8 bits of v), kept to 8 bits; division and remainder unsigned") \
    X(BORSET, "", "b i v → new byte", "byte = byte op (low 8 bits of v), kept to 8 bits; division and remainder unsigned") \
    X(BXORSET, "", "b i v → new byte", "byte = byte op (low 8 bits of v), kept to 8 bits; division and remainder unsigned") \
    X(BSHRSET, "", "b i v → new byte", "byte = byte op (low 8 bits of v), kept to 8 bits; division and remainder unsigned") \
    X(BSHLSET, "", "b i v → new byte", "byte = byte op (low 8 bits of v), kept to 8 bits; division and remainder unsigned") \
    X(BPARAM, "", "b i →", "byte = next parameter converted to a byte; param_next + 1") \
    X(SSTORE, "", "d s → d", "string d = s (a character gives a one-character string)") \
    X(SPREP, "", "s i → s i", "prepares a store into character i of string s: when i is greater than the length L, characters L to i − 1 become spaces and byte i + 1 becomes 0; when i = L, byte i + 1 becomes 0; otherwise nothing") \
    X(SADDSET, "", "d s → d", "append s (character or string) to d") \
    X(SCAT, "", "a b → t", "t = next scratch string slot holding a followed by b") \
    X(SSUB, "", "s n → t", "t = next scratch slot: see *String subtraction*") \
    X(SSUBSET, "", "d n → d", "d changed in place: see *String subtraction*") \
    X(SLEN, "", "s → length", "a character (0 included) has length 1") \
    X(SEQ, "", "a b → 1 or 0", "two characters compare as integers; otherwise byte-wise unsigned comparison of the strings") \
    X(SNE, "", "a b → 1 or 0", "two characters compare as integers; otherwise byte-wise unsigned comparison of the strings") \
    X(SGT, "", "a b → 1 or 0", "two characters compare as integers; otherwise byte-wise unsigned comparison of the strings") \
    X(SLT, "", "a b → 1 or 0", "two characters compare as integers; otherwise byte-wise unsigned comparison of the strings") \
    X(SLE, "", "a b → 1 or 0", "two characters compare as integers; otherwise byte-wise unsigned comparison of the strings") \
    X(SGE, "", "a b → 1 or 0", "two characters compare as integers; otherwise byte-wise unsigned comparison of the strings") \
    X(SPARAM, "", "d →", "string d = next parameter (character or string); param_next + 1") \
    X(WLOAD, "", "b i → unit", "") \
    X(WSTORE, "", "b i v → v and 65535", "") \
    X(WINC, "", "b i → new unit", "modulo 65536") \
    X(WPOSTINC, "", "b i → old unit", "") \
    X(WDEC, "", "b i → new unit", "") \
    X(WPOSTDEC, "", "b i → old unit", "") \
    X(WADDSET, "", "b i v → new unit", "as codes 84..93 on 16-bit units with the low 16 bits of v") \
    X(WSUBSET, "", "b i v → new unit", "as codes 84..93 on 16-bit units with the low 16 bits of v") \
    X(WMULSET, "", "b i v → new unit", "as codes 84..93 on 16-bit units with the low 16 bits of v") \
    X(WQUOTSET, "", "b i v → new unit", "as codes 84..93 on 16-bit units with the low 16 bits of v") \
    X(WMODSET, "", "b i v → new unit", "as codes 84..93 on 16-bit units with the low 16 bits of v") \
    X(WANDSET, "", "b i v → new unit", "as codes 84..93 on 16-bit units with the low 16 bits of v") \
    X(WORSET, "", "b i v → new unit", "as codes 84..93 on 16-bit units with the low 16 bits of v") \
    X(WXORSET, "", "b i v → new unit", "as codes 84..93 on 16-bit units with the low 16 bits of v") \
    X(WSHRSET, "", "b i v → new unit", "as codes 84..93 on 16-bit units with the low 16 bits of v") \
    X(WSHLSET, "", "b i v → new unit", "as codes 84..93 on 16-bit units with the low 16 bits of v") \
    X(WPARAM, "", "b i →", "unit = next parameter converted to 16 bits; param_next + 1")
// clang-format on
