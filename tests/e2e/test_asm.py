"""The image tools for real: ryxasm writes images that ryxdis lists and ryx runs."""
import os
import re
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
    assert r.stderr == (f"{src}:3:10: error: undefined name 'nowhere'\n"
                        "        PUSH nowhere\n"
                        "             ^\n"
                        f"{src}:4:11: error: unknown built-in 'no_such_builtin'\n"
                        "        CALLB no_such_builtin\n"
                        "              ^\n"), r.stderr
    assert not os.path.exists(img)


def test_a_value_left_on_the_stack_is_a_warning_and_the_demos_have_none(h):
    src = h.write("leak.asm", "program main\n"
                              "loop:\n"
                              "    PUSH 1\n"
                              "    PUSH 6\n"
                              "    CALLB rand\n"
                              "    JMP loop\n"
                              "end\n")
    img = h.path("leak.img")
    r = run_tool(h, "ryxasm", src, "-o", img)
    assert r.returncode == 0 and os.path.exists(img), r
    assert r.stderr == (f"{src}:2:1: warning: the stack is 1 word deeper at 'loop' coming from "
                        "line 6 than from line 1 (a value left on the stack?); '.stack_varies "
                        "loop' allows it\n"
                        "    loop:\n"
                        "    ^\n"), r.stderr
    # What the warning is about: the run ends on a full stack.
    h.check([img], rc=26, contains="Stack overflow!")
    for name in ("demo.asm", "hello.asm"):
        r = run_tool(h, "ryxasm", os.path.join(h.source, "demo", name), "-o", h.path("d.img"))
        assert r.returncode == 0 and r.stderr == "", (name, r)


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


TOOLS = ["ryxasm", "ryxdis", "ryxbind", "ryxmsg", "ryxpack", "ryxgfx"]


def test_every_tool_answers_help_and_version(h):
    for tool in TOOLS:
        r = run_tool(h, tool, "--help")
        assert r.returncode == 0 and r.stdout.startswith(f"usage: {tool} "), (tool, r)
        r = run_tool(h, tool, "--version")
        assert (r.returncode, r.stdout) == (0, f"{tool} 2.02a\n"), (tool, r)


def test_ryxasm_says_what_is_wrong_with_its_arguments(h):
    src = h.write("ok.asm", "RET\n")
    os.mkdir(h.path("folder"))
    for args, rc, says in ([[h.path("folder")], 1, "is a directory"],
                           [[src, "-o"], 2, "-o needs a file name"],
                           [[src, "--listing"], 2, "--listing needs a file name"],
                           [[src, "other.asm"], 2, "'other.asm' is one too many"],
                           [[src, "--fast"], 2, "unknown option '--fast'"]):
        r = run_tool(h, "ryxasm", *args)
        assert r.returncode == rc and r.stderr.startswith(f"ryxasm: "), (args, r)
        assert says in r.stderr.splitlines()[0], (args, r)


def test_errors_of_every_step_in_line_order(h):
    # A syntax error on line 2 no longer hides the undefined names after it.
    src = h.write("bad.asm", "program main\n    PUSH (1\n    JMP nowhere\n    PUSH 2 3 4\n"
                             "    CALLB no_such\nend\n")
    r = run_tool(h, "ryxasm", src)
    assert r.returncode == 1, r
    lines = [int(l.split(":")[1]) for l in r.stderr.splitlines() if not l.startswith("    ")]
    assert lines == sorted(lines) and {2, 3, 5} <= set(lines), r.stderr


def test_listing_leads_from_an_address_to_a_line(h):
    src = h.write("g.asm", "program main\n    PUSH 1\n    ; note\n    PUSH 2\n    ADD\n"
                           "    POP\nloop:\n    FRAME\n    JMP loop\nend\n")
    img, lst = h.path("g.img"), h.path("g.lst")
    r = run_tool(h, "ryxasm", src, "-o", img, "--listing", lst)
    assert r.returncode == 0, r
    listing = open(lst).read().splitlines()
    assert len(listing) == 10
    fields = [l.split(None, 2) for l in listing]
    assert [f[1] for f in fields] == [f"{n}:" for n in range(1, 11)]
    code = {int(f[0]): f[2].strip() for f in fields if f[0] != "-"}
    assert fields[2][0] == "-" and list(code.values()) == ["PUSH 1", "PUSH 2", "ADD", "POP",
                                                           "FRAME", "JMP loop"], listing
    r = run_tool(h, "ryxdis", img, "--listing", lst)
    assert r.returncode == 0, r
    out = r.stdout.splitlines()
    for at, text in code.items():
        i = next(k for k, l in enumerate(out) if l.strip().startswith(f"{at} "))
        assert out[i - 1].startswith("; line ") and out[i - 1].endswith(text) or \
            out[i - 2].endswith(text), (at, out[i - 2:i + 1])


def test_hello_draws_a_greeting_and_a_square(h):
    from images import colours
    from xserver import display_or_skip
    img = h.path("hello.img")
    assert run_tool(h, "ryxasm", os.path.join(h.source, "demo", "hello.asm"), "-o", img).returncode == 0
    with display_or_skip() as x:
        game = x.start(h, ["--no-splash", img])
        wid = x.window()
        x.wait_for("the faded-in screen", lambda: x.pixel(wid, 5, 5) == (0, 0, 80), timeout=30)
        x.focus(wid)
        snap = h.path("SNAP0000.PCX")
        x.snapshot(snap)
        assert game.finish().rc == 26
        assert (252, 200, 0) in colours(snap, "320x40+0+110"), "the square"
        assert len(colours(snap, "320x20+0+70")) > 1, "the greeting"


def test_an_error_that_ends_the_run_names_its_source_line_from_the_line_map(h):
    """ryxasm writes NAME.map beside NAME.img; an error of a built-in and a
    fault of an instruction each add a line naming the code address and the
    source line.  Without the map the address alone; a MAP graphic of that
    name is never written over."""
    errors = ("program main\n    PUSH 1\n    POP\n    PUSH 200\n    CALLB key\nend\n",
              "program main\n    PUSH 1\n    POP\n    PUSH -5\n    LOAD\nend\n")
    for n, (src, line) in enumerate(zip(errors, (5, 5))):
        img = h.asm(src, f"e{n}")
        assert os.path.exists(h.path(f"e{n}.map"))
        r = h.run([img])
        where = r.err.splitlines()[-1]
        assert where.startswith("ryx: the error came from code address "), r
        assert where.endswith(f"e{n}.asm:{line})"), (line, r)
        os.remove(h.path(f"e{n}.map"))
        r = h.run([img])
        assert re.fullmatch(r"ryx: the error came from code address \d+", r.err.splitlines()[-1]), r
    h.write("pic.map", b"map\x1a\x0d\x0a\x00\x00 a graphic")
    r = run_tool(h, "ryxasm", h.write("pic.asm", errors[0]), "-o", h.path("pic.img"))
    assert r.returncode == 0 and "cannot write the line map" in r.stderr, r
    assert h.read("pic.map").startswith(b"map\x1a"), "the graphic stays"


# Counts to 3 over three frames beside a second process, then ends.
COUNTING = """.global counter
program main
    CALLP helper
    POP
loop:
    PUSH counter
    INC
    POP
    FRAME
    PUSHG counter
    PUSH 3
    LT
    JPF done
    JMP loop
done:
    PUSH "bye"
    PUSH 0
    CALLB exit
end
process helper()
h:
    FRAME
    JMP h
end
"""


def debug(h, img, commands):
    return subprocess.run([h.ryx, "--quiet", "--debug", img], input="".join(c + "\n" for c in commands),
                          capture_output=True, text=True, cwd=h.tmp, timeout=60,
                          env=dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
                                   RYX_NO_SPLASH="1", XDG_CONFIG_HOME=h.path("config"),
                                   ASAN_OPTIONS="detect_leaks=0"))


def test_the_debugger_answers_a_scripted_session(h):
    """Through a pipe: a breakpoint on a source line, step, print a global,
    the processes, a watch that stops at every change, then on to the end."""
    img = h.asm(COUNTING, "count")
    counter = next(int(l.split()[2]) for l in open(h.path("count.map"))
                   if l.startswith("name counter "))
    r = debug(h, img, ["break count.asm:6", "continue", "print counter", "processes", "step",
                       "where", f"watch {counter}", "delete count.asm:6", "continue", "continue",
                       "continue", "mem %d" % counter, "continue"])
    assert r.returncode == 0 and "bye" in r.stdout, r
    out = r.stdout
    assert "breakpoint at " in out and "count.asm:6)" in out, out
    assert re.search(r"at \d+ in main \(\S*count\.asm:6\): PUSH \(process \d+\)", out), out
    assert "counter = 0" in out, out
    procs = re.findall(r"^(?:\(ryx\) )?(\d+)  alive  priority 0  at \d+ in (\w+)", out, re.M)
    assert [p[1] for p in procs] == ["main", "helper"], out
    assert "count.asm:7): INC" in out, out                  # the step
    for a, b in ((0, 1), (1, 2), (2, 3)):
        assert f"word {counter} changed: {a} -> {b}" in out, out
    assert f"{counter}: 3" in out, out


def test_the_debugger_stops_where_an_error_would_end_the_run(h):
    img = h.asm("program main\n    PUSH 1\n    POP\n    PUSH 200\n    CALLB key\nend\n", "err")
    r = debug(h, img, ["continue", "where", "stack"])
    assert "stopped: the run ends on this error" in r.stdout, r
    assert "err.asm:5): CALLB" in r.stdout and "Error 101" in r.stdout, r
    assert r.returncode == 26, r


def test_an_editor_sets_a_breakpoint_on_a_line_and_reads_a_variable_over_dap(h):
    """A small Debug Adapter Protocol client: initialize, a breakpoint on a
    source line, configurationDone; at the stop the stack frame names that
    line and the globals hold counter = 0; continue, then disconnect."""
    import json
    import socket
    import time
    img = h.asm(COUNTING, "count")
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    game = subprocess.Popen([h.ryx, "--quiet", "--dap", str(port), img], cwd=h.tmp,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            env=dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
                                     RYX_NO_SPLASH="1", XDG_CONFIG_HOME=h.path("config"),
                                     ASAN_OPTIONS="detect_leaks=0"))
    try:
        for _ in range(100):
            try:
                conn = socket.create_connection(("127.0.0.1", port), timeout=20)
                break
            except OSError:
                time.sleep(0.1)
        else:
            raise AssertionError("ryx never listened")
        reader = conn.makefile("rb")
        seq = [0]

        def send(command, **arguments):
            seq[0] += 1
            body = json.dumps({"seq": seq[0], "type": "request", "command": command,
                               "arguments": arguments}).encode()
            conn.sendall(b"Content-Length: %d\r\n\r\n" % len(body) + body)
            return seq[0]

        def receive():
            length = 0
            while True:
                line = reader.readline()
                if line in (b"\r\n", b""):
                    break
                if line.lower().startswith(b"content-length:"):
                    length = int(line.split(b":")[1])
            return json.loads(reader.read(length))

        def until(kind, name):
            while True:
                m = receive()
                if m["type"] == kind and m.get("command", m.get("event")) == name:
                    return m

        send("initialize", adapterID="ryx")
        until("response", "initialize")
        until("event", "initialized")
        send("setBreakpoints", source={"path": h.path("count.asm")}, breakpoints=[{"line": 6}])
        assert until("response", "setBreakpoints")["body"]["breakpoints"][0]["verified"]
        send("configurationDone")
        until("response", "configurationDone")
        assert until("event", "stopped")["body"]["reason"] == "breakpoint"
        send("stackTrace", threadId=1)
        frame = until("response", "stackTrace")["body"]["stackFrames"][0]
        assert frame["line"] == 6 and frame["source"]["path"].endswith("count.asm"), frame
        send("variables", variablesReference=1)
        values = {v["name"]: v["value"] for v in until("response", "variables")["body"]["variables"]}
        assert values["counter"] == "0", values
        send("continue", threadId=1)
        until("response", "continue")
        until("event", "stopped")   # the same line, next frame
        send("variables", variablesReference=1)
        values = {v["name"]: v["value"] for v in until("response", "variables")["body"]["variables"]}
        assert values["counter"] == "1", values
        send("disconnect")
        until("response", "disconnect")
        conn.close()
        out, err = game.communicate(timeout=30)
    finally:
        if game.poll() is None:
            game.kill()
    assert game.returncode == 26, (game.returncode, err)


def test_the_debugger_prints_locals_and_privates_by_their_source_names(h):
    src = ("program main\n    private p\n    PUSHLA p\n    STOREK 5\n    PUSHLA x\n"
           "    STOREK 7\nl:\n    FRAME\n    JMP l\nend\n")
    img = h.asm(src, "loc")
    r = debug(h, img, ["break loc.asm:8", "continue", "print p", "print x", "print l",
                       "print nothing", "quit"])
    out = r.stdout
    assert "p = 5" in out and "x = 7" in out and re.search(r"l: code at \d+", out), out
    assert "no name 'nothing' in the line map" in out, out
