"""The command line of ryx: options before the image, --help and --version,
unknown options, the RYX_* variables, the missing display, an unreadable
image and a runaway program ended by Ctrl+C."""
import os
import signal
import subprocess
import time

NEEDS_LOAD = "Error: Needs a RYX executable to load!\n"

from test_startup import REPORT, report

ARGS = REPORT.format(probe="")


def test_help_and_version(h):
    r = h.check(["--help"], rc=0)
    for part in ("Usage: ryx [options] game.img [args...]", "--scale N", "--scale auto",
                 "--aspect", "--fullscreen", "--quiet", "--no-splash", "RYX_SCALE",
                 "Alt+Enter", "Ctrl+Alt+P", "SNAPnnnn.PCX", "Exit status", "SDL_VIDEODRIVER=dummy"):
        assert part in r.out, part
    h.check(["--version"], rc=0, out="ryx 2.02a\n")


def test_unknown_options_and_bad_values(h):
    img = h.asm(ARGS)
    for args, says in ([["--frobnicate", img], "unknown option '--frobnicate'"],
                       [["-x", img], "unknown option '-x'"],
                       [["--scale"], "--scale needs a value"],
                       [["--scale", "0", img], "not '0'"],
                       [["--scale=9", img], "not '9'"],
                       [["--scale", "big", img], "not 'big'"]):
        r = h.run(args)
        assert r.rc == 2, (args, r)
        assert r.out == "" and r.err.count("\n") == 1 and says in r.err, (args, r)
    r = h.run([img], env={"RYX_SCALE": "x"})
    assert r.rc == 2 and "RYX_SCALE" in r.err, r


def test_the_ends_of_the_scale_range_and_a_dash_as_the_image(h):
    img = h.asm(ARGS)
    # 1 and 8 are taken, 0 and 9 refused, by the option and by the variable alike.
    for args, env, rc in ((["--scale", "1"], {}, 7), (["--scale", "8"], {}, 7),
                          (["--scale", "0"], {}, 2), (["--scale", "9"], {}, 2),
                          ([], {"RYX_SCALE": "1"}, 7), ([], {"RYX_SCALE": "8"}, 7),
                          ([], {"RYX_SCALE": "0"}, 2), ([], {"RYX_SCALE": "9"}, 2)):
        r = h.run(["--quiet"] + args + [img], env=env)
        assert r.rc == rc, (args, env, r)
        if rc == 2:
            assert r.out == "" and r.err.count("\n") == 1, (args, env, r)
    # "-" is a file name, not an option: the image in a file called "-".
    os.replace(img, h.path("-"))
    r = h.run(["--quiet", "-", "one"])
    assert r.rc == 7 and r.out == report(["-", "one"]), r


def test_options_stay_out_of_the_game_arguments(h):
    img = h.asm(ARGS)
    plain = h.run([img, "one", "--two"])
    assert plain.rc == 7 and plain.out.endswith(report([img, "one", "--two"])), plain
    r = h.run(["--quiet", "--no-splash", "--scale", "2", "--aspect", img, "one", "--two"])
    assert r.rc == 7 and r.out == report([img, "one", "--two"]), r   # quiet: no trace lines
    r = h.run(["--", img, "--quiet"])
    assert r.rc == 7 and r.out.endswith(report([img, "--quiet"])), r
    # The variables do the same, for bound games too.
    r = h.run([img], env={"RYX_QUIET": "1", "RYX_NO_SPLASH": "1", "RYX_SCALE": "auto"})
    assert r.rc == 7 and r.out == report([img]), r
    r = h.run([img], env={"RYX_QUIET": "0"})
    assert "SDL KEY INIT" in r.out, r


def test_quiet_game_binds_and_still_takes_variables(h):
    img = h.asm(ARGS)
    game = h.path("game")
    subprocess.run([h.tool("ryxbind"), h.ryx, img, "-o", game], check=True, capture_output=True)
    # A bound game's arguments are all its own, options included.
    r = h.run(["--quiet", "x"], exe=game, env={"RYX_QUIET": "1"})
    assert r.rc == 7 and r.out == report(["--quiet", "x"]), r


def test_missing_or_unreadable_image_names_the_reason(h):
    os.mkdir(h.path("folder"))
    h.write("locked.img", b"J")
    os.chmod(h.path("locked.img"), 0)
    cases = [("nothing.img", NEEDS_LOAD, "No such file or directory"),
             ("folder", "Unknown ryx code, aborting\n", "a directory")]
    if os.geteuid() != 0:   # root reads every file
        cases.append(("locked.img", NEEDS_LOAD, "Permission denied"))
    for name, out, reason in cases:
        r = h.run([h.path(name)])
        assert r.rc == 26 and r.out == out, r
        assert r.err == f"{h.path(name)}: {reason}\n", r


def test_no_display_is_one_line(h):
    """No display, or one named but out of reach: one line, status 26,
    nothing run off screen."""
    for display, reason in ((None, "is DISPLAY set?"), (":99", "cannot open display :99")):
        env = dict(os.environ)
        for k in ("DISPLAY", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY"):
            env.pop(k, None)
        if display:
            env["DISPLAY"] = display
        env["ASAN_OPTIONS"] = "detect_leaks=0"
        env["SDL_AUDIODRIVER"] = "dummy"
        r = subprocess.run([h.ryx, h.asm(ARGS)], capture_output=True, env=env, cwd=h.tmp,
                           timeout=60, stdin=subprocess.DEVNULL)
        out = r.stdout.decode("latin-1")
        assert r.returncode == 26, r
        assert out == (f"Error: No display to open a window on ({reason}); "
                       "SDL_VIDEODRIVER=dummy runs a game without one.\n"), out
        assert b"\x1b" not in r.stdout + r.stderr, "nothing painted on the terminal"


RUNAWAY = "program main\nloop:\n    JMP loop\nend\n"


# Waits in a system call that never returns by itself: the open of a FIFO no
# one writes to, as the interpreter waits when the audio thread holds a lock.
STUCK = 'program main\nPUSH "fifo"\nPUSH "r"\nCALLB fopen\nloop:\n    JMP loop\nend\n'


def test_ctrl_c_and_sigterm_end_a_runaway_or_stuck_program(h):
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
               ASAN_OPTIONS="detect_leaks=0")
    os.mkfifo(h.path("fifo"))
    for program, sig in ((RUNAWAY, signal.SIGINT), (RUNAWAY, signal.SIGTERM),
                         (STUCK, signal.SIGINT), (STUCK, signal.SIGTERM)):
        proc = subprocess.Popen([h.ryx, "--no-splash", h.asm(program)], cwd=h.tmp, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        time.sleep(2)   # well inside the loop, or the open
        assert proc.poll() is None, "the program loops"
        proc.send_signal(sig)
        sent = time.time()
        try:
            proc.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            raise AssertionError(f"{sig!r} did not end the run")
        assert time.time() - sent < 1.0, (program, sig, time.time() - sent)
        assert proc.returncode == 26, (program, sig, proc.returncode)


def test_the_kernels_walls_stand_around_a_release_run(h):
    """--help says which walls a run gets here: in a release build both,
    and a running game is filtered; a sanitized build raises none."""
    r = h.check(["--help"], rc=0)
    if h.sanitized():
        assert "Landlock: not raised (a sanitized build)" in r.out, r.out
        assert "seccomp: not raised (a sanitized build)" in r.out, r.out
        return
    assert "Landlock: raised (version" in r.out and "seccomp: raised" in r.out, r.out
    proc = subprocess.Popen([h.ryx, "--no-splash", h.asm(RUNAWAY)], cwd=h.tmp,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy"))
    try:
        time.sleep(1)
        with open(f"/proc/{proc.pid}/status") as status:
            assert "Seccomp:\t2" in status.read(), "no filter on the running game"
    finally:
        proc.kill()
        proc.communicate()
    h.check([h.asm("program main\nend\n", "short")],
            contains="walls: Landlock raised, seccomp raised\n")


def test_error_status_sets_one_for_a_run_ended_by_an_error(h):
    """--error-status (or RYX_ERROR_STATUS=1): an error ends the run with 1;
    a normal end and the game's own exit keep their status."""
    error = h.asm('program main\n    PUSH "missing.fpg"\n    CALLB load_fpg\n    POP\nend\n',
                  "error")
    normal = h.asm("program main\nend\n", "normal")
    own = h.asm('program main\n    PUSH "bye"\n    PUSH 7\n    CALLB exit\nend\n', "own")
    for args, env in ((["--error-status"], {}), ([], {"RYX_ERROR_STATUS": "1"})):
        for image, rc in ((error, 1), (h.path("nothing.img"), 1), (normal, 26), (own, 7)):
            r = h.run(args + [image], env=env)
            assert r.rc == rc, (args, env, image, r)
    assert h.run([error]).rc == 26, "without the option an error ends with 26"
