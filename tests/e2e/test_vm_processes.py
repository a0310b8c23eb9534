"""Processes end to end: the exit built-in's message and status, and timers
paced by the real clock (the scheduling itself is covered by the unit tests)."""
from vm_programs import PUT, SHOW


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
