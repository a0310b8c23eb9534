"""Processes end to end: each program prints a trace of who ran, in order,
through put (vm_programs), and the test compares it frame by frame."""
from vm_programs import FINISH, PUT, SHOW, show, values


def trace(h, src, name):
    r = h.check([h.asm(PUT + src, name)], rc=0)
    return values(r)


def test_creation_nesting_and_turn_order(h):
    src = f"""
.local mark
program main
    {show(1)}
    CALLP a
    POP
    {show(5)}
    PUSH2 10, 7
    CALLP p
    POP
    PUSH2 10, 8
    CALLP p
    POP
    PUSH2 -5, 9
    CALLP p
    POP
    PUSH2 -2147483648, 6
    CALLP p
    POP
    FRAME
    {show(0)}
    FRAME
    {show(0)}
    FRAME
    {FINISH}
end
process a()
    {show(2)}
    CALLP b
    POP
    {show(4)}
    FRAME
    {show(40)}
    FRAME
    {show(41)}
end
process b()
    {show(3)}
    FRAME
    {show(30)}
    FRAME
    {show(31)}
end
process p(priority, mark)
    PUSHL mark
    {SHOW}
    FRAME
    PUSHL mark
    {SHOW}
    FRAME
    PUSHL mark
    {SHOW}
end
"""
    # Frame 1: every process runs as it is created, nested in its creator.
    # Then by priority (10, 0, -5), ties by block; priority INT_MIN never runs.
    assert trace(h, src, "order") == [1, 2, 3, 4, 5, 7, 8, 9, 6,
                                      7, 8, 0, 40, 30, 9,
                                      7, 8, 0, 41, 31, 9]


def test_functions_make_their_callers_wait(h):
    src = f"""
.global frames
.global result
program main
    PUSH 100
    CALLP ticker
    POP
    PUSHG frames
    {SHOW}
    PUSH result
    PUSH 7
    PUSH 5
    CALLP f
    ADD
    STOREP
    PUSHG frames
    {SHOW}
    PUSHG result
    {SHOW}
    PUSH result
    PUSH 9
    CALLP g
    STOREP
    PUSHG frames
    {SHOW}
    PUSHG result
    {SHOW}
    PUSH 2
    CALLP quick
    {SHOW}
    PUSHG frames
    {SHOW}
    {FINISH}
end
process ticker(priority)
loop:
    PUSH frames
    INC
    POP
    FRAME
    JMP loop
end
function f(n)
    private n
    {show(10)}
    FRAME
    {show(11)}
    FRAME
    {show(12)}
    PUSHL n
    ADDK 100
    RETV
end
function g(n)
    private n
    PUSHL n
    ADDK 1
    PUSH 0
    CALLP h
    ADD
    RETV
end
function h(n)
    private n
    FRAME
    PUSHL n
    ADDK 40
    RETV
end
function quick(n)
    private n
    PUSHL n
    MULK 21
    RETV
end
"""
    # main waits for f from frame 1 to frame 3 with 7 kept on its stack; g
    # and main wait a frame for h; quick answers at once.
    assert trace(h, src, "functions") == [1, 10, 11, 12, 3, 112, 4, 50, 42, 4]


def test_clone_and_frame_percentages(h):
    src = f"""
.global rounds
program main
    CLONE original
    {show(100)}
    RET
original:
    {show(99)}
    PUSH 1
    CALLP p
    POP
    PUSH 2
    CALLP q
    POP
loop:
    {show(0)}
    FRAME
    PUSH rounds
    INC
    PUSH 4
    LT
    JPF done
    JMP loop
done:
    {FINISH}
end
process p(x)
l:
    {show(1)}
    PUSH 50
    FRAMEP
    JMP l
end
process q(x)
l:
    {show(2)}
    PUSH 200
    FRAMEP
    JMP l
end
"""
    # The copy runs after its original in the same frame; p (50 %) runs twice
    # a frame, q (200 %) every second frame.
    assert trace(h, src, "clone") == [99, 1, 2, 0, 100, 1,
                                      0, 1, 1,
                                      0, 1, 1, 2,
                                      0, 1, 1]


def test_signals_and_get_id(h):
    src = f"""
.global ida
.global idb
.global idd
program main
    PUSH ida
    CALLP a
    STOREP
    PUSH idd
    CALLP d
    STOREP
    PUSHG idb
    PUSH type b
    CALLB get_id
    EQ
    {SHOW}
    PUSH type b
    CALLB get_id
    {SHOW}
    PUSHG ida
    PUSH 102
    CALLB signal
    PUSHG ida
    EQ
    {SHOW}
    FRAME
    {show(9)}
    PUSH type b
    PUSH 1
    CALLB signal
    {SHOW}
    PUSH type a
    CALLB get_id
    {SHOW}
    FRAME
    {show(9)}
    PUSHG ida
    PUSH 100
    CALLB signal
    POP
    PUSH type b
    CALLB get_id
    {SHOW}
    PUSHG idd
    PUSH 3
    CALLB signal
    POP
    PUSHG idd
    PUSH type d
    CALLB get_id
    EQ
    {SHOW}
    FRAME
    {show(9)}
    CALLB let_me_alone
    {SHOW}
    FRAME
    {show(8)}
    PUSHG idd
    PUSH 1
    CALLB signal
    {SHOW}
    {FINISH}
end
process a()
    PUSH idb
    CALLP b
    STOREP
loop:
    {show(1)}
    FRAME
    JMP loop
end
process b()
loop:
    {show(2)}
    FRAME
    JMP loop
end
process d()
loop:
    {show(4)}
    FRAME
    JMP loop
end
"""
    assert trace(h, src, "signals") == [
        2, 1, 4, 1, 0, 1,  # b found once, then no more; a's family put to sleep
        9, 0, 0, 2, 4,     # b woken by type (result 0); a asleep is not found
        9, 0, 1,           # a's family killed: b not found; d frozen: found
        9, 0,              # let_me_alone
        8, 0,              # signal to a free block
    ]


def test_exit_status_message_and_timers(h):
    src = f"""
.global k
program main
    PUSH timer
    STOREK 0
l:
    FRAME
    PUSH k
    INC
    PUSH 10
    LT
    JPF done
    JMP l
done:
    PUSHG timer
    {SHOW}
    PUSH out
    PUSH "bye"
    SADDSET
    PUSH 7
    CALLB exit
end
"""
    r = h.check([h.asm(PUT + src, "bye")], rc=7)
    last = r.out.rstrip("\n").split("\n")[-1].split()
    assert last[1] == "bye", r.out
    # Ten frames at 24 per second cannot take less than nine periods.
    assert int(last[0]) >= 9 * 100 // 24, r.out
