"""Run-time errors end to end: reports by number, ignored errors, the image
flag that ignores them all, and faults that end the run with one line."""
import os
import re


def error_text(h, n):
    """The English text of error n, as the build's message block carries it."""
    with open(os.path.join(h.source, "src", "vm", "error_table.h")) as f:
        m = re.search(r'X\(%d, \w+, "([^"]*)"\)' % n, f.read())
    return m.group(1)


def last_line(r):
    return r.out.rstrip("\n").split("\n")[-1]


def test_an_error_ends_the_run_with_its_report(h):
    img = h.asm("program main\nPUSH 0\nCALLB key\nPUSH \"went on\"\nPUSH 0\nCALLB exit\nend\n")
    r = h.check([img], rc=26)
    assert r.out.endswith(f"Error 101 (key) {error_text(h, 101)}\n\n"), r.out


def test_ignored_errors_and_the_full_list(h):
    src = "program main\nPUSH 101\nCALLBD ignore_error\n"
    src += "PUSH 0\nCALLBD key\n"                     # ignored: the program goes on
    src += "PUSH 101\nCALLBD ignore_error\n"          # already listed: not added again
    for n in range(126):
        src += f"PUSH {2000 + n}\nCALLBD ignore_error\n"  # 127 in all
    src += "PUSH 130\nCALLBD key\n"                   # still ignored
    src += "PUSH 5\nCALLBD ignore_error\n"            # the 128th: error 168
    src += "PUSH \"went on\"\nPUSH 0\nCALLB exit\nend\n"
    r = h.check([h.asm(src)], rc=26)
    assert r.out.endswith(f"Error 168 (ignore_error) {error_text(h, 168)}\n\n"), r.out


def test_the_image_flag_ignores_every_error(h):
    img = h.asm(".header flags = 0x200\nprogram main\nPUSH 0\nCALLBD key\n"
                "PUSH 200\nCALLBD key\nPUSH \"went on\"\nPUSH 3\nCALLB exit\nend\n")
    r = h.check([img], rc=3)
    assert last_line(r) == "went on", r.out


def test_an_access_outside_memory_ends_the_run(h):
    img = h.asm("program main\nPUSH 0x7fffffff\nbad: LOAD\nend\n")
    r = h.check([img], rc=26)
    assert re.fullmatch(r"Error: Memory access out of range \(address 2147483647\) by LOAD at \d+\.",
                        last_line(r)), r.out


def test_a_string_outside_memory_ends_the_run(h):
    img = h.asm(".string s[8]\nprogram main\nPUSH s\nPUSH -40\nSSTORE\nend\n")
    r = h.check([img], rc=26)
    assert re.fullmatch(r"Error: Not a string \(value -40\) in SSTORE at \d+\.", last_line(r)), r.out


def test_stack_overflow_ends_the_run(h):
    img = h.asm("program main\nloop:\nPUSH 1\nJMP loop\nend\n")
    r = h.check([img], rc=26)
    assert last_line(r) == "Error: Stack overflow!", r.out
