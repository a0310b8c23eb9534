"""The player's settings file: which of option, variable, game section and
[default] wins, the line a wrong setting gets, keys remapped and chords
turned off or rebound there; speed control; a save state refused at start."""
import os
import re
import time

from test_input import COUNTER, GLOBALS, number, text, wait_until
from test_scale import BACK, DOT, RED
from xserver import display_or_skip

QUIT = "program main\n    PUSH 0\n    CALLB exit\nend\n"


def write_conf(h, body, name="ryx.conf"):
    folder = h.path("config", "ryx")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(body)
    return path


def scale_line(r):
    return re.search(r"^scale = .*$", r.out, re.M).group(0)


def test_an_option_beats_a_variable_which_beats_the_games_section_then_default(h):
    img = h.asm(QUIT, "mygame")
    write_conf(h, "# the player's\n[default]\nscale = 2\nvolume = 40\n\n"
                  "[MyGame.img]\nscale = 3\n[other.img]\nscale = 6\n")
    for args, env, want in (
            (["--scale", "5"], {"RYX_SCALE": "4"}, "scale = 5 .*# --scale"),
            ([], {"RYX_SCALE": "4"}, "scale = 4 .*# RYX_SCALE"),
            ([], {}, r"scale = 3 .*ryx.conf:7 \[MyGame.img\]")):
        r = h.run(["--print-config"] + args + [img], env=env)
        assert r.rc == 0 and re.match(want, scale_line(r)), (args, env, r.out)
    # Another game gets [default]; so does a run with no image.
    r = h.run(["--print-config", h.asm(QUIT, "third")])
    assert re.match(r"scale = 2 .*ryx.conf:3 \[default\]", scale_line(r)), r.out
    assert re.search(r"^volume = 40 .*ryx.conf:4", r.out, re.M), r.out
    # --config names another file, and a missing one it names is an error.
    other = write_conf(h, "[default]\nscale = 7\n", "other.conf")
    r = h.run(["--config", other, "--print-config", img])
    assert re.match(r"scale = 7 ", scale_line(r)), r.out
    r = h.run(["--config", h.path("none.conf"), img])
    assert r.rc == 2 and "none.conf" in r.err and r.err.count("\n") == 1, r


def test_a_wrong_line_is_named_by_file_and_line_and_the_game_does_not_run(h):
    img = h.asm("program main\n    PUSH 7\n    CALLB exit\nend\n")
    for body, says in (("[default]\nquiet = yes\nscale = 9\n", "ryx.conf:3: scale takes"),
                       ("[default]\nwobble = 1\n", "ryx.conf:2: unknown setting 'wobble'"),
                       ("[x.img]\nfullscreen = maybe\n", "ryx.conf:2: fullscreen takes yes or no"),
                       ("[default]\nkey-pause = Ctrl+Alt+Nothing\n", "ryx.conf:2: key-pause"),
                       ("[default]\nmap q = nowhere\n", "ryx.conf:2: not a key to map to"),
                       ("just words\n", "ryx.conf:1: expected name = value")):
        write_conf(h, body)
        r = h.run([img])
        assert r.rc == 2 and r.out == "" and r.err.count("\n") == 1 and says in r.err, (body, r)


def test_a_refused_save_state_stops_the_run_before_it_starts(h):
    img = h.asm("program main\n    PUSH 7\n    CALLB exit\nend\n")
    with open(h.path("junk.state"), "wb") as f:
        f.write(b"RYXSTATE" + (1).to_bytes(4, "little") + bytes(36))
    for state, says in (("junk.state", "another game image"), ("missing.state", "No such file")):
        r = h.run(["--load-state", state, img])
        assert r.rc == 2 and r.out == "" and state in r.err and says in r.err, (state, r)


# Ends with 7 once the game sees the A key held (code 30).
WAIT_FOR_A = (GLOBALS + "program main\n" +
              wait_until("wait_a", "    PUSH 30\n    CALLB key\n") +
              "    PUSH 7\n    CALLB exit\nend\n")


def test_a_key_remapped_in_the_settings_reaches_the_game_as_the_mapped_key(h):
    write_conf(h, "[default]\nmap z = A\n")
    with display_or_skip() as x:
        game = x.start(h, ["--no-splash", h.asm(WAIT_FOR_A)])
        win = x.window()
        x.focus(win)
        x.drive(game, [["keydown", "z"], ["sleep", "0.2"], ["keyup", "z"], ["sleep", "0.2"]])
        r = game.finish()
    assert r.rc == 7, r


def test_a_chord_turned_off_does_nothing_and_a_rebound_one_acts(h):
    write_conf(h, "[dot.img]\nkey-png-shot = Ctrl+Alt+J\nkey-mute = off\n")
    with display_or_skip() as x:
        data = h.path("data")
        game = x.start(h, ["--no-splash", h.asm(DOT, "dot")], env={"XDG_DATA_HOME": data})
        wid = x.window()
        x.wait_for("the dot", lambda: x.pixel(wid, 10, 20) == RED, timeout=30)
        x.focus(wid)
        shots = os.path.join(data, "ryx", "dot", "shots")
        x.keys("ctrl", "alt", "i")
        x.keys("ctrl", "alt", "m")
        time.sleep(1)
        assert not os.path.exists(os.path.join(shots, "SNAP0000.png")), "Ctrl+Alt+I is not bound"
        assert x.pixel(wid, 160, 100) == BACK, "no MUTE notice over the picture"
        x.keys("ctrl", "alt", "j")
        x.wait_for("the shot", lambda: os.path.exists(os.path.join(shots, "SNAP0000.png")))
        x.close_window(wid)
        assert game.finish().rc == 26


# COUNTER, which also says where timer[0] ended.
TIMED_COUNTER = COUNTER.replace(
    "    PUSH out\n    PUSH 0\n    CALLB exit",
    text(" timer ") + number("ti", "    PUSHG timer") + "    PUSH out\n    PUSH 0\n    CALLB exit")


def test_fast_runs_more_frames_a_second_with_the_games_times_unchanged(h):
    """While Ctrl+Alt+F is held the frames come as fast as they can, and
    timer[0] still steps by one frame period a frame: over the run it moved
    about 4.1 hundredths a frame or more (were it following the wall clock
    while fast, the many fast frames would bring that far down; a few are
    lost where the speed changes), never with a jump."""
    with display_or_skip() as x:
        game = x.start(h, ["--no-splash", h.asm(TIMED_COUNTER)])
        win = x.window()
        x.focus(win)
        time.sleep(0.5)
        started = time.time()
        x.keys("ctrl", "alt", "f", hold=2.0)
        held = time.time() - started
        x.focus(win)
        x.drive(game, [["keydown", "q"], ["sleep", "0.3"], ["keyup", "q"]])
        r = game.finish()
        ended = time.time()
    assert r.rc == 0, r
    frames, longest, timer = map(
        int, re.search(r"frames (\d+) longest (\d+) timer (\d+)", r.out).groups())
    assert longest < 50, f"a timer step of {longest} hundredths"
    assert timer >= 4.1 * frames - 20, (timer, frames)
    # At 24 a second the whole run would have had at most this many.
    assert frames > (ended - started + 1.0) * 24 + held * 24, (frames, ended - started)


# Ends with 7 when the game sees the A key held within 30 frames, else 8.
A_WITHIN_30 = """
.global frames
program main
loop:
    FRAME
    PUSH 30
    CALLB key
    JPF not_yet
    PUSH 7
    CALLB exit
not_yet:
    PUSH frames
    INC
    POP
    PUSHG frames
    PUSH 30
    LT
    JPF late
    JMP loop
late:
    PUSH 8
    CALLB exit
end
"""


def test_pad_buttons_and_axes_mapped_to_keys_and_to_the_games_joystick(h):
    """On sdl12-compat, with the virtual pad (button 3 held, axis 0 at 16000,
    axis 1 at -8000): mapped to a key, the held button and the axis pushed
    past a third reach the game as that key, the axis short of it does not;
    mapped to the game's joystick, its button 0 reads pad button 3 and its
    axis 0 pad axis 1 (100 + 10 - 80 / 40 = 108)."""
    from test_input import PAD, virtual_pad_env
    env = virtual_pad_env(h)
    img = h.asm(A_WITHIN_30)
    for line, rc in (("map pad-button-3 = A", 7), ("map pad-button-2 = A", 8),
                     ("map pad-axis-0+ = A", 7), ("map pad-axis-1- = A", 8),
                     ("map pad-axis-0- = A", 8)):
        write_conf(h, f"[default]\n{line}\n")
        r = h.run([img], env=env)
        assert r.rc == rc, (line, r)
    write_conf(h, "[default]\nmap pad-button-3 = joy-button-0\nmap pad-axis-1 = joy-axis-0\n")
    r = h.run([h.asm(PAD)], env=env)
    assert r.rc == 108, r
