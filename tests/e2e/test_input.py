"""Keyboard, mouse and texts in a real window: ryx runs on an Xvfb display,
xdotool types and clicks into it, and the program reports what it saw."""
import os
import time

from xserver import display_or_skip

# Appends the decimal form of the value the code in `value` pushes to the
# string `out` (globals n, d, digit, started are scratch).
NUMBER = """
    PUSH n
{value}
    STORE
    POP
    PUSHG n
    PUSH 0
    LT
    JPF {p}_pos
    PUSH out
    PUSH '-'
    SADDSET
    POP
    PUSH n
    PUSHG n
    NEG
    STORE
    POP
{p}_pos:
    PUSH d
    PUSH 1000000000
    STORE
    POP
    PUSH started
    PUSH 0
    STORE
    POP
{p}_loop:
    PUSH digit
    PUSHG n
    PUSHG d
    QUOT
    STORE
    POP
    PUSHG digit
    PUSHG started
    OR
    PUSHG d
    PUSH 1
    EQ
    OR
    PUSH 0
    NE
    JPF {p}_skip
    PUSH out
    PUSHG digit
    PUSH '0'
    ADD
    SADDSET
    POP
    PUSH started
    PUSH 1
    STORE
    POP
{p}_skip:
    PUSH n
    PUSHG n
    PUSHG d
    MOD
    STORE
    POP
    PUSH d
    PUSHG d
    PUSH 10
    QUOT
    STORE
    POP
    PUSHG d
    PUSH 0
    NE
    JPF {p}_done
    JMP {p}_loop
{p}_done:
"""

GLOBALS = """
.global n
.global d
.global digit
.global started
.string out[200]
"""


def text(s):
    """Code appending the literal text s to out."""
    return f'    PUSH out\n    PUSH "{s}"\n    SADDSET\n    POP\n'


def number(prefix, value_code):
    return NUMBER.format(p=prefix, value=value_code)


def wait_until(label, condition_code):
    """A loop of frames until the code in condition_code leaves a true value."""
    return f"{label}:\n    FRAME\n{condition_code}    JPF {label}\n"


def in_window(h, image, act):
    """Runs image on a private display; once its window shows, with the
    pointer in it and the keyboard focus on it, calls act(x, game, window).
    The run's Result (the case is skipped when there is no display to run on)."""
    with display_or_skip() as x:
        game = x.start(h, [image])
        win = x.window()
        x.focus(win)
        act(x, game, win)
        return game.finish()


def test_keys_and_mouse_reach_the_program(h):
    src = GLOBALS + "program main\n"
    # 1. The A key: its code, its character and its flag while held.  (Each
    # wait also asks for the key to be still held, so that a press and a
    # release seen in one frame only make the test repeat them.)
    src += wait_until("wait_a", "    PUSHG key_code\n    PUSH 30\n    EQ\n"
                                "    PUSH 30\n    CALLB key\n    AND\n")
    src += text("a ") + number("a1", "    PUSHG key_code") + text(" ")
    src += number("a2", "    PUSHG key_char") + text(" ")
    src += number("a3", "    PUSH 30\n    CALLB key")
    # 2. Shift+B: the capital letter and the left Shift bit.
    src += wait_until("wait_b", "    PUSHG key_code\n    PUSH 48\n    EQ\n"
                                "    PUSH 42\n    CALLB key\n    AND\n")
    src += text(" | B ") + number("b1", "    PUSHG key_char") + text(" ")
    src += number("b2", "    PUSHG modifier_keys")
    # 3. The left button held at (100, 50), then the right one at (300, 150).
    src += wait_until("wait_left", "    PUSHG mouse+9\n")
    src += text(" | left ") + number("l1", "    PUSHG mouse") + text(" ")
    src += number("l2", "    PUSHG mouse+1")
    src += wait_until("wait_right", "    PUSHG mouse+11\n")
    src += text(" | right ") + number("r1", "    PUSHG mouse") + text(" ")
    src += number("r2", "    PUSHG mouse+1")
    src += "    PUSH out\n    PUSH 7\n    CALLB exit\n    RET\nend\n"

    def act(x, game, win):
        x.drive(game, [
            ["keydown", "a"], ["sleep", "0.2"], ["keyup", "a"],
            ["keydown", "shift"], ["keydown", "b"], ["sleep", "0.2"], ["keyup", "b"],
            ["keyup", "shift"],
            ["mousemove", "--window", win, "100", "50"], ["mousedown", "1"], ["sleep", "0.2"],
            ["mouseup", "1"],
            ["mousemove", "--window", win, "300", "150"], ["mousedown", "3"], ["sleep", "0.2"],
            ["mouseup", "3"],
        ])
    r = in_window(h, h.asm(src), act)
    assert r.rc == 7, r
    assert "a 30 97 1 | B 66 2 | left 100 50 | right 300 150\n" in r.out, r


FOREVER = "program main\nloop:\n    FRAME\n    JMP loop\nend\n"


def ends_the_run(h, end):
    """Runs a program that shows frames forever, lets end(x, game, window)
    act on it, and checks that the run ended with status 26."""
    r = in_window(h, h.asm(FOREVER), end)
    assert r.rc == 26, r


def test_alt_x_ends_the_run(h):
    ends_the_run(h, lambda x, game, win:
                 x.drive(game, [["keydown", "alt"], ["key", "x"], ["keyup", "alt"]]))


def test_escape_ends_the_run_only_with_ctrl(h):
    def end(x, game, win):
        # Escape alone, through the start-up picture and some frames after it.
        x.drive(game, [["keydown", "Escape"], ["sleep", "0.3"], ["keyup", "Escape"]], seconds=8)
        assert game.running(), "Escape alone ended the run"
        x.drive(game, [["keydown", "ctrl"], ["keydown", "Escape"], ["sleep", "0.3"],
                       ["keyup", "Escape"], ["keyup", "ctrl"]])
    ends_the_run(h, end)


RUNAWAY = "program main\nloop:\n    JMP loop\nend\n"


def test_a_quit_chord_held_for_a_second_ends_a_loop_that_never_reaches_a_frame(h):
    """Alt+X and Ctrl+Esc, held a second while no frame begins, end a program
    stuck in a loop with status 26; a tap of them does not."""
    for chord in (["alt", "x"], ["ctrl", "Escape"]):
        with display_or_skip() as x:
            game = x.start(h, ["--no-splash", h.asm(RUNAWAY)])
            win = x.window()
            x.focus(win)
            x.keys(*chord, hold=0.1)
            time.sleep(1.5)
            assert game.running(), f"a tap of {chord} ended the run"
            x.focus(win)
            x.tool("xdotool", "keydown", "--delay", "40", *chord)
            x.wait_for("the run to end", lambda: not game.running(), timeout=10)
            x.tool("xdotool", "keyup", "--delay", "40", *reversed(chord))
            assert game.finish().rc == 26, chord


def test_closing_the_window_ends_the_run(h):
    def end(x, game, win):
        deadline = time.time() + 40
        while game.running() and time.time() < deadline:
            x.close_window(win)
            time.sleep(0.5)
    ends_the_run(h, end)


def test_texts_on_screen(h):
    # "HELLO" centred on (160, 100); a live integer at the top left that the
    # program sets to -25; a text half above the screen.
    src = """
.global value = 7
program main
    PUSH 0
    PUSH 160
    PUSH 100
    PUSH 4
    PUSH "HELLO"
    CALLB write
    POP
    PUSH 0
    PUSH 0
    PUSH 0
    PUSH 0
    PUSH value
    CALLB write_int
    POP
    PUSH 0
    PUSH 300
    PUSH -4
    PUSH 0
    PUSH "cut"
    CALLB write
    POP
    PUSH value
    PUSH -25
    STORE
    POP
loop:
    FRAME
    JMP loop
end
"""
    shot = h.path("shot.ppm")

    def act(x, game, win):
        time.sleep(7)  # past the start-up picture
        assert game.running(), game.finish()
        x.tool("import", "-window", win, "-depth", "8", shot)
        x.close_window(win)
    in_window(h, h.asm(src), act)
    width, height, pixels = read_ppm(shot)
    assert (width, height) == (320, 200)

    def lit(x0, y0, x1, y1):
        return sum(1 for y in range(y0, y1) for x in range(x0, x1)
                   if max(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) > 128)

    assert lit(145, 96, 175, 104) > 30, "HELLO is not in its 30 x 8 box"
    assert lit(0, 0, 18, 8) > 10, "-25 is not at the top left"
    assert lit(18, 0, 60, 8) == 0, "the integer is wider than -25"
    assert 0 < lit(300, 0, 318, 4) <= 18 * 4, "the cut text shows no lower half"
    everything = lit(0, 0, 320, 200)
    assert everything == lit(145, 96, 175, 104) + lit(0, 0, 18, 8) + lit(300, 0, 318, 4), \
        "light pixels outside the texts"


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    return int(fields[1]), int(fields[2]), data[pos + 1:]


# After a few frames, exits with 100 * button 3 + 10 * button 0 + axis 0 / 40
# (positions run -327 .. 327): 104 for the pad of libryx_virtual_pad.
PAD = """
program main
    FRAME
    FRAME
    FRAME
    PUSH "pad"
    PUSH 3
    CALLB get_joy_button
    PUSH 100
    MUL
    PUSH 0
    CALLB get_joy_button
    PUSH 10
    MUL
    ADD
    PUSH 0
    CALLB get_joy_position
    PUSH 40
    QUOT
    ADD
    CALLB exit
end
"""


def virtual_pad_env(h):
    """The variables that run ryx on sdl12-compat with the virtual pad of
    libryx_virtual_pad (button 3 held, axis 0 at 16000, axis 1 at -8000);
    Skipped when sdl12-compat is not unpacked."""
    import glob
    from run import Skipped
    found = glob.glob(os.path.join(h.source, "build-deps/sdl12-compat/**/libSDL-1.2.so.0"),
                      recursive=True)
    if not found:
        raise Skipped("sdl12-compat is not unpacked (scripts/install-deps)")
    return {"LD_LIBRARY_PATH": os.path.dirname(found[0]),
            "LD_PRELOAD": os.path.join(h.build, "libryx_virtual_pad.so"),
            "SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS": "1",
            "ASAN_OPTIONS": "detect_leaks=0:verify_asan_link_order=0"}


def test_a_game_pad_reaches_a_running_program_on_sdl2(h):
    """On sdl12-compat a pad attached to SDL 2 is read by get_joy_button and
    get_joy_position: its own buttons and axes (the standard controller
    layout has no hat there, and a joystick without one is not read)."""
    env = virtual_pad_env(h)
    img = h.asm(PAD)
    for layout, rc in ((None, 104), ("0", 104), ("1", 0)):
        # The player's choice of layout stays: the standard one has no hat,
        # so the program reads nothing then.
        run_env = dict(env, **({"SDL12COMPAT_USE_GAME_CONTROLLERS": layout} if layout else {}))
        r = h.run([img], env=run_env)
        assert r.rc == rc, (layout, r)


# Counts frames and the longest step of timer[0] between two frames until Q
# is held, then ends with "frames N longest D".
COUNTER = (GLOBALS + """
.global frames
.global longest
.global last
.global step
program main
loop:
    FRAME
    PUSH frames
    PUSHG frames
    PUSH 1
    ADD
    STORE
    POP
    PUSH step
    PUSHG timer
    PUSHG last
    SUB
    STORE
    POP
    PUSH last
    PUSHG timer
    STORE
    POP
    PUSHG step
    PUSHG longest
    GT
    JPF shorter
    PUSH longest
    PUSHG step
    STORE
    POP
shorter:
    PUSH 16
    CALLB key
    JPF loop
""" + text("frames ") + number("fr", "    PUSHG frames") + text(" longest ")
    + number("lo", "    PUSHG longest") + """
    PUSH out
    PUSH 0
    CALLB exit
end
""")


def test_a_pause_stops_frames_and_the_games_time(h):
    """Ctrl+Alt+H pauses (a sign shows on the window), the Pause key
    resumes: no frame runs meanwhile and the game's timers do not jump."""
    import re
    with display_or_skip() as x:
        game = x.start(h, ["--no-splash", h.asm(COUNTER)])
        win = x.window()
        shown = time.time()   # frames run from about here on
        x.focus(win)
        time.sleep(1)
        started = time.time()
        x.keys("ctrl", "alt", "h")
        x.wait_for("the paused sign", lambda: x.pixel(win, 160, 100) != (0, 0, 0)
                   or any(x.pixel(win, px, 100) != (0, 0, 0) for px in range(126, 200, 2)))
        time.sleep(2)
        x.focus(win)
        x.tool("xdotool", "key", "Pause")
        paused = time.time() - started
        time.sleep(1)
        assert all(x.pixel(win, px, 100) == (0, 0, 0) for px in range(126, 200, 4)), \
            "the sign is gone"
        x.focus(win)
        x.drive(game, [["keydown", "q"], ["sleep", "0.3"], ["keyup", "q"]])
        r = game.finish()
        ended = time.time()
    assert r.rc == 0, r
    frames, longest = map(int, re.search(r"frames (\d+) longest (\d+)", r.out).groups())
    assert longest < 50, f"the timers jumped {longest} hundredths"
    assert paused > 2, paused
    # 24 frames a second, less the two seconds of the pause.
    assert frames < (ended - shown - 1.0) * 24, (frames, ended - shown)
