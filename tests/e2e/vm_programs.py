"""Pieces of assembly shared by the virtual-machine tests.

PUT is a function put(v) that appends v in decimal and a space to the string
`out`; a test program pushes a value, calls `CALLP put` and drops the result,
and ends with `exit(out, 0)`, so one run prints every value it checked.
values(result) reads them back from the last line the run printed.
"""

PUT = """
.string out[6000]
function put(v)
    private v
    private digits[12]
    private n
    private sign
    PUSHLA sign
    PUSHL v
    PUSH 0
    LT
    MULK -2
    ADDK 1
    STOREP
    PUSHL sign
    PUSH -1
    EQ
    JPF digit
    PUSH out
    PUSH '-'
    SADDSET
    POP
digit:
    PUSHLA digits
    PUSHL n
    ADD
    PUSHL v
    PUSH 10
    MOD
    PUSHL sign
    MUL
    STOREP
    PUSHLA n
    INC
    POP
    PUSHLA v
    PUSH 10
    QUOTSET
    PUSH 0
    NE
    JPF emit
    JMP digit
emit:
    PUSHLA n
    DEC
    PUSH 0
    LT
    JPF more
    PUSH out
    PUSH ' '
    SADDSET
    POP
    RET
more:
    PUSH out
    PUSHLA digits
    PUSHL n
    ADD
    LOAD
    ADDK 48
    SADDSET
    POP
    JMP emit
end
"""

# Appends the value pushed by the code before it.
SHOW = "CALLP put\nPOP\n"

# Ends the run printing what put collected.
FINISH = "PUSH out\nPUSH 0\nCALLB exit\n"


def show(value):
    """Code that appends a constant (a marker in a trace)."""
    return f"PUSH {value}\n" + SHOW


def values(result):
    """The numbers on the last line the run printed."""
    lines = result.out.rstrip("\n").split("\n")
    return [int(v) for v in lines[-1].split()] if lines and lines[-1].strip() else []


def run_cases(h, cases, decls="", name="cases"):
    """Runs (name, code, expected) cases in one program; asserts every value.

    `code` pushes one value; "%" in it is replaced by a label suffix unique to
    the case."""
    body = ""
    for i, (_, code, _) in enumerate(cases):
        body += code.replace("%", f"_{i}") + "\n" + SHOW
    src = decls + PUT + "program main\n" + body + FINISH + "end\n"
    r = h.check([h.asm(src, name)], rc=0)
    got = values(r)
    assert len(got) == len(cases), f"{len(got)} values for {len(cases)} cases: {r.out!r}"
    wrong = [f"{c[0]}: {g}, expected {c[2]}" for c, g in zip(cases, got) if g != c[2]]
    assert not wrong, "\n".join(wrong)
