"""The image tools for real: ryxasm writes images that ryxdis lists and ryx runs."""
import os
import subprocess

# Processes with parameters of every kind, privates with start values, a
# function whose value the caller stores, a string parameter, built-ins by
# name.  The exit status adds up what the processes computed.
PROGRAM = r"""
.global result
.global answer
.global arg
.string said[20]

program main
    PUSH 5
    PUSH 7
    CALLP kid                ; kid(5, 7)
    POP
    PUSH answer
    PUSH 21
    CALLP double             ; answer = double(21)
    STOREP
    PUSH "assembled"
    CALLP greet              ; greet("assembled")
    POP
    PUSH said
    PUSHG result
    PUSHG answer
    ADD
    CALLB exit               ; exit(said, result + answer)
end

process kid(x, y)
    private bonus = 3
    PUSH result              ; result = x * 10 + y + bonus
    PUSHL x
    MULK 10
    PUSHL y
    ADD
    PUSHL bonus
    ADD
    STOREP
end

function double(arg)
    PUSHG arg
    MULK 2
    RETV
end

process greet(said)
end
"""


def run_tool(h, name, *args):
    return subprocess.run([h.tool(name)] + [str(a) for a in args], capture_output=True, text=True)


def test_assembled_program_runs(h):
    img = h.asm(PROGRAM)
    r = h.check([img], rc=5 * 10 + 7 + 3 + 2 * 21)
    assert r.out.splitlines()[-1:] == ["assembled"], r


def test_listing(h):
    img = h.asm(PROGRAM)
    r = run_tool(h, "ryxdis", img)
    assert r.returncode == 0, r
    lines = r.stdout.splitlines()
    for want in ["public_len     39", "private_len    1", "imem_max       524288",
                 "   4  state            2", "  31  size             100"]:
        assert want in lines, f"{want!r} not in the listing:\n{r.stdout}"
    text = r.stdout
    for want in ["; program P", ", type 1\n", "; process P", ", type 2\n", "; function P",
                 ", type 3\n", "PARAML x\n", "PARAML y\n", "SPARAM\n", "CALLB exit",
                 '; "assembled"', "PRIVDATA 3 "]:
        assert want in text, f"{want!r} not in the listing:\n{text}"


def test_bad_source(h):
    src = h.write("bad.asm", "program main\n"
                             "    PUSH 1\n"
                             "    PUSH nowhere\n"
                             "    CALLB no_such_builtin\n"
                             "end\n")
    img = h.path("bad.img")
    r = run_tool(h, "ryxasm", src, "-o", img)
    assert r.returncode == 1, r
    assert r.stdout == ""
    assert r.stderr == (f"{src}:3: undefined name 'nowhere'\n"
                        f"{src}:4: unknown built-in 'no_such_builtin'\n"), r.stderr
    assert not os.path.exists(img)


def test_tool_usage(h):
    src = h.write("ok.asm", "RET\n")
    r = run_tool(h, "ryxasm", src)
    assert r.returncode == 0 and os.path.exists(h.path("ok.img")), r
    r = run_tool(h, "ryxasm")
    assert r.returncode == 2 and "usage: ryxasm" in r.stderr, r
    r = run_tool(h, "ryxasm", h.path("absent.asm"))
    assert r.returncode == 1 and "cannot open" in r.stderr, r
    r = run_tool(h, "ryxdis", src)
    assert r.returncode == 1, r
    assert r.stderr.startswith(f"ryxdis: {src}: unknown code byte"), r.stderr
    r = run_tool(h, "ryxdis", h.path("ok.img"), "-r", "9:x")
    assert r.returncode == 2 and "bad range" in r.stderr, r


def test_hello_demo(h):
    img = h.path("hello.img")
    r = run_tool(h, "ryxasm", os.path.join(h.source, "demo", "hello.asm"), "-o", img)
    assert r.returncode == 0, r
    h.check([img], rc=26)
