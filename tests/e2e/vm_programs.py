"""Pieces of assembly shared by the virtual-machine tests.

PUT is a function put(v) that appends v in decimal and a space to the string
`out`; a test program pushes a value, calls `CALLP put` and drops the result,
and ends with `exit(out, status)`, so one run prints every value it checked.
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
