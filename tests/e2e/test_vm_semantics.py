"""Instruction semantics end to end: each test is one program that checks a
table of cases and prints every value it got."""
from vm_programs import run_cases

INT_MIN = -2147483648
INT_MAX = 2147483647

JUMPED = "JPF J%\nPUSH 0\nJMP K%\nJ%:\nPUSH 1\nK%:"  # 1 when JPF jumped


def test_arithmetic_comparisons_and_truth(h):
    run_cases(h, [
        ("add wraps", "PUSH 0x7fffffff\nPUSH 1\nADD", INT_MIN),
        ("sub wraps", "PUSH -2147483648\nPUSH 1\nSUB", INT_MAX),
        ("mul keeps the low bits", "PUSH 65537\nPUSH 65537\nMUL", 131073),
        ("quot truncates", "PUSH -7\nPUSH 2\nQUOT", -3),
        ("mod has the dividend's sign", "PUSH -7\nPUSH 2\nMOD", -1),
        ("quot by zero", "PUSH 7\nPUSH 0\nQUOT", 0),
        ("mod by zero", "PUSH 7\nPUSH 0\nMOD", 7),
        ("INT_MIN / -1", "PUSH -2147483648\nPUSH -1\nQUOT", INT_MIN),
        ("INT_MIN mod -1", "PUSH -2147483648\nPUSH -1\nMOD", 0),
        ("QUOTK by zero", "PUSH 5\nQUOTK 0", 0),
        ("QUOTSET by zero", "PUSH g\nPUSH 9\nSTOREP\nPUSH g\nPUSH 0\nQUOTSET", 0),
        ("neg INT_MIN", "PUSH -2147483648\nNEG", INT_MIN),
        ("shift counts use 5 bits", "PUSH 1\nPUSH 33\nSHL", 2),
        ("shr is arithmetic", "PUSH -16\nPUSH 2\nSHR", -4),
        ("gt is signed", "PUSH -1\nPUSH 1\nGT", 0),
        ("le on equal", "PUSH 4\nPUSH 4\nLE", 1),
        ("not 1 is -2", "PUSH 1\nNOT", -2),
        ("JPF jumps on -2", "PUSH -2\n" + JUMPED, 1),
        ("JPF falls through on -1", "PUSH -1\n" + JUMPED, 0),
        ("CASER at lo", "PUSH 2\nPUSH2 2, 4\nCASER J%\nPOP\nPUSH 1\nJMP K%\nJ%:\nPOP\nPUSH 0\nK%:", 1),
        ("CASER at hi", "PUSH 4\nPUSH2 2, 4\nCASER J%\nPOP\nPUSH 1\nJMP K%\nJ%:\nPOP\nPUSH 0\nK%:", 1),
        ("CASER above", "PUSH 5\nPUSH2 2, 4\nCASER J%\nPOP\nPUSH 1\nJMP K%\nJ%:\nPOP\nPUSH 0\nK%:", 0),
        ("fused forms", "PUSH4 1, 2, 3, 4\nSUB\nSUB\nSUB\nMULK 3\nADDK 10\nSUBK 1\nQUOTK 2", 1),
        ("no-op codes", ".word 0, 57, 58, 59, 126, 255\nPUSH 9", 9),
    ], decls=".global g\n", name="arith")


def test_bytes_16_bit_units_and_strings(h):
    run_cases(h, [
        ("BSTORE keeps 8 bits", "PUSH b\nPUSH 1\nPUSH 0x1FF\nBSTORE", 255),
        ("BINC on 255", "PUSH b\nPUSH 1\nBINC", 0),
        ("BPOSTDEC on 0", "PUSH b\nPUSH 1\nBPOSTDEC", 0),
        ("then 255", "PUSH b\nPUSH 1\nBLOAD", 255),
        ("BQUOTSET by low bits 0", "PUSH b\nPUSH 1\nPUSH 256\nBQUOTSET", 0),
        ("BADDSET wraps", "PUSH b\nPUSH 2\nPUSH 200\nBSTORE\nPOP\nPUSH b\nPUSH 2\nPUSH 100\nBADDSET", 44),
        ("WPOSTDEC on 0", "PUSH w\nPUSH 1\nWPOSTDEC", 0),
        ("then 65535", "PUSH w\nPUSH 1\nWLOAD", 65535),
        ("WINC on 65535", "PUSH w\nPUSH 1\nWINC", 0),
        ("WMULSET wraps", "PUSH w\nPUSH 0\nPUSH 300\nWSTORE\nPOP\nPUSH w\nPUSH 0\nPUSH 300\nWMULSET", 24464),
        ("WMODSET by low bits 0", "PUSH w\nPUSH 0\nPUSH 0x10000\nWMODSET", 24464),
        ("SLEN of character 0", "PUSH 0\nSLEN", 1),
        ("255 is a character", "PUSH 255\nSLEN", 1),
        ("256 is an address", "PUSH 256\nSLEN", 0),
        ("SEQ of characters", "PUSH2 65, 65\nSEQ", 1),
        ("SEQ of a character and a string", "PUSH 65\nPUSH \"A\"\nSEQ", 1),
        ("SGT is unsigned", "PUSH \"\\xE9\"\nPUSH \"z\"\nSGT", 1),
        ("SSUB by 5", "PUSH \"abc\"\nPUSH 5\nSSUB\nSLEN", 0),
        ("SSUB by -2", "PUSH \"abc\"\nPUSH -2\nSSUB\nPUSH \"abc  \"\nSEQ", 1),
        ("SSTORE truncates", "PUSH s\nPUSH \"too long for it\"\nSSTORE\nSLEN", 4),
        ("SADDSET of a character", "PUSH s\nPUSH \"ab\"\nSSTORE\nPUSH 'c'\nSADDSET\nPUSH \"abc\"\nSEQ", 1),
        ("SPREP pads", "PUSH s\nPUSH 3\nSPREP\nPUSH 'x'\nBSTORE\nPOP\nPUSH s\nPUSH \"abcx\"\nSEQ", 1),
        ("SCAT stops at 1027", "PUSH 'x'\nPUSH -3000\nSSUB\nPUSH \"1234\"\nSCAT\nSLEN", 1027),
        ("scratch slots rotate by four",
         "PUSH2 1, 2\nSCAT\n" + "PUSH2 1, 2\nSCAT\nPOP\n" * 3 + "PUSH2 1, 2\nSCAT\nSUB", 0),
    ], decls=".global b\n.global w\n.string s[4]\n", name="narrow")
