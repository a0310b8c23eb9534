"""The scaled window on a real X server (Xvfb, xdotool): its size, where a
screen pixel lands, the mouse mapped back, captures at the screen's size,
Alt+Enter and the scale chord, the 4:3 aspect, and the close button ending
a program that never reaches a frame."""
import os
import time

from images import size, colours
from test_input import GLOBALS, number, text, wait_until
from xserver import display_or_skip

BACK = (40, 40, 40)
RED = (252, 0, 0)

# A red pixel at (10, 20) on a grey screen; a left click ends the run with
# "mouse X Y" (status 7).
DOT = (GLOBALS + """
program main
    PUSH4 0, 10, 10, 10
    CALLB set_color
    POP
    PUSH4 1, 63, 0, 0
    CALLB set_color
    POP
    PUSH3 10, 20, 0
    PUSH4 1, 1, 0, 0
    PUSH 1
    CALLB new_map
    PUSH2 100, 0
    CALLP dot
    POP
""" + wait_until("wait_left", "    PUSHG mouse+9\n") + text("mouse ")
       + number("mx", "    PUSHG mouse") + text(" ") + number("my", "    PUSHG mouse+1") + """
    PUSH out
    PUSH 7
    CALLB exit
    RET
end

process dot(x, y, z, graph, size, angle)
loop:
    FRAME
    JMP loop
end
""")


def red_square(x, wid, scale, x0, y0):
    """Checks that the window shows the red pixel as a scale x scale square at (x0, y0)."""
    for px, py in ((x0, y0), (x0 + scale - 1, y0 + scale - 1)):
        assert x.pixel(wid, px, py) == RED, (px, py)
    for px, py in ((x0 - 1, y0), (x0 + scale, y0 + scale - 1), (x0, y0 + scale)):
        assert x.pixel(wid, px, py) == BACK, (px, py)


def click_maps_at_three_times(x, game, wid):
    """A click at window (95, 65) of the window at scale 3 is screen pixel
    (31, 21): DOT ends with it."""
    x.focus(wid)
    x.drive(game, [["mousemove", "--window", wid, "95", "65"], ["mousedown", "1"],
                   ["sleep", "0.2"], ["mouseup", "1"]])
    r = game.finish()
    assert r.rc == 7 and "mouse 31 21\n" in r.out, r


def test_three_times_larger_window(h):
    with display_or_skip() as x:
        game = x.start(h, ["--scale", "3", "--no-splash", h.asm(DOT)])
        wid = x.window()
        assert x.geometry(wid)[2:] == (960, 600, True), x.geometry(wid)
        x.wait_for("the faded-in dot", lambda: x.pixel(wid, 31, 61) == RED, timeout=30)
        red_square(x, wid, 3, 30, 60)
        x.focus(wid)

        # Captures keep the screen's size.
        snap = h.path("SNAP0000.PCX")
        x.snapshot(snap)
        assert size(snap) == "320 200"
        assert colours(snap, "1x1+10+20") == {RED} and colours(snap, "1x1+11+20") == {BACK}
        x.keys("ctrl", "alt", "0")
        time.sleep(1.5)
        x.keys("ctrl", "alt", "9")
        recorded = [f for f in os.listdir(h.tmp) if f.startswith("out") and f.endswith(".bmp")]
        assert recorded, "frames were recorded"
        assert size(h.path(sorted(recorded)[-1])) == "320 200"
        x.focus(wid)

        # Ctrl+Alt+PageDown / PageUp step the scale; Alt+Enter keeps it.
        x.keys("ctrl", "alt", "Next")
        x.wait_for("the window at x 2", lambda: x.geometry(wid)[2:4] == (640, 400))
        x.wait_for("the dot at x 2", lambda: x.pixel(wid, 20, 40) == RED)
        red_square(x, wid, 2, 20, 40)
        x.focus(wid)
        x.keys("ctrl", "alt", "Prior")
        x.wait_for("the window at x 3", lambda: x.geometry(wid)[2:4] == (960, 600))
        x.focus(wid)
        x.keys("alt", "Return")
        time.sleep(1)
        full = x.full_screen_window()
        if full:
            x.focus(full)
            x.keys("alt", "Return")
            x.wait_for("the window again", lambda: x.full_screen_window() is None)
        x.wait_for("the window at x 3 again", lambda: x.geometry(wid)[2:4] == (960, 600))
        x.wait_for("the dot again", lambda: x.pixel(wid, 31, 61) == RED)

        click_maps_at_three_times(x, game, wid)


def test_alt_enter_under_a_window_manager(h):
    """With a window manager running, Alt+Enter goes full screen (the scale
    kept, the picture centred) and back to the window at its size."""
    with display_or_skip() as x:
        x.start_window_manager()
        game = x.start(h, ["--scale", "3", "--no-splash", h.asm(DOT)])
        wid = x.window()
        x.wait_for("the window at x 3", lambda: x.geometry(wid)[2:4] == (960, 600))
        x.focus(wid)
        x.keys("alt", "Return")
        x.wait_for("full screen", x.full_screen_window)
        left, top = (x.size[0] - 960) // 2, (x.size[1] - 600) // 2
        x.wait_for("the dot", lambda: x.screen_pixel(left + 31, top + 61) == RED, timeout=30)
        x.focus(wid)
        x.keys("alt", "Return")
        x.wait_for("the window again", lambda: x.full_screen_window() is None)
        x.wait_for("the window at x 3 again", lambda: x.geometry(wid)[2:4] == (960, 600))
        click_maps_at_three_times(x, game, wid)   # the mouse still maps


def test_ctrl_alt_i_writes_the_frame_as_a_png_in_the_games_shots_folder(h):
    """The PNG is 8-bit indexed at the screen's size, pixel for pixel the
    frame a PCX snapshot holds, in $XDG_DATA_HOME/ryx/GAME/shots; a second
    one takes the next number."""
    import subprocess
    with display_or_skip() as x:
        data = h.path("data")
        game = x.start(h, ["--scale", "2", "--no-splash", h.asm(DOT, "dot")],
                       env={"XDG_DATA_HOME": data})
        wid = x.window()
        x.wait_for("the dot", lambda: x.pixel(wid, 21, 41) == RED, timeout=30)
        x.focus(wid)
        shots = os.path.join(data, "ryx", "dot", "shots")
        for n in (0, 1):
            x.keys("ctrl", "alt", "i")
            shot = os.path.join(shots, f"SNAP{n:04d}.png")
            x.wait_for(os.path.basename(shot), lambda: os.path.exists(shot))
            time.sleep(0.3)
        x.snapshot(h.path("SNAP0000.PCX"))
        png = os.path.join(shots, "SNAP0000.png")
        assert size(png) == "320 200"
        info = subprocess.run(["identify", "-verbose", png], capture_output=True, text=True).stdout
        assert "PseudoClass" in info or "Palette" in info, "an indexed PNG"
        assert colours(png, "1x1+10+20") == {RED} and colours(png, "1x1+11+20") == {BACK}
        diff = subprocess.run(["compare", "-metric", "AE", png, h.path("SNAP0000.PCX"), "null:"],
                              capture_output=True, text=True)
        assert diff.stderr.strip().split()[0] == "0", diff.stderr
        x.close_window(wid)
        assert game.finish().rc == 26


def test_a_notice_shows_on_the_window_but_not_in_a_snapshot(h):
    """The level that Ctrl+Alt+M shows is drawn over the window's picture
    only: a snapshot taken meanwhile holds the game's frame."""
    with display_or_skip() as x:
        game = x.start(h, ["--no-splash", h.asm(DOT)])
        wid = x.window()
        x.wait_for("the dot", lambda: x.pixel(wid, 10, 20) == RED, timeout=30)
        assert x.pixel(wid, 160, 100) == BACK
        x.focus(wid)
        x.keys("ctrl", "alt", "m", hold=0.1)
        x.wait_for("the notice", lambda: x.pixel(wid, 160, 100) != BACK)
        x.snapshot(h.path("SNAP0000.PCX"))
        assert x.pixel(wid, 160, 100) != BACK, "the snapshot was taken while the notice showed"
        assert colours(h.path("SNAP0000.PCX"), "40x12+140+94") == {BACK}
        x.wait_for("the notice gone", lambda: x.pixel(wid, 160, 100) == BACK)
        x.close_window(wid)
        assert game.finish().rc == 26


def test_full_screen_centres_the_scaled_picture(h):
    with display_or_skip() as x:
        game = x.start(h, ["--fullscreen", "--scale", "3", "--no-splash", h.asm(DOT)])
        x.window()
        time.sleep(1)
        full = x.full_screen_window()
        if not full:
            print("full screen was refused: the game went on in a window")
        else:
            # 960 x 600 centred on the 1024 x 768 screen: the dot's square at (62, 144).
            left, top = (x.size[0] - 960) // 2, (x.size[1] - 600) // 2
            x.wait_for("the dot", lambda: x.screen_pixel(left + 31, top + 61) == RED, timeout=30)
            assert x.screen_pixel(left + 29, top + 61) == BACK
            assert x.screen_pixel(left - 1, top + 61) == (0, 0, 0), "the letter-box"
        x.close_window(full or x.window())
        assert game.finish().rc == 26


def test_full_screen_fits_the_desktop_unless_a_scale_was_given(h):
    """--fullscreen alone, and Alt+Enter from a plain window, show the picture
    at the largest whole scale that fits (3 on 1024 x 768, with or without
    the aspect), letter-boxed; back in the window its own scale returns."""
    with display_or_skip() as x:
        for args, rows, dot_row in ((["--fullscreen"], 600, 61),
                                    (["--fullscreen", "--aspect"], 720, 73), ([], 600, 61)):
            game = x.start(h, args + ["--no-splash", h.asm(DOT)])
            wid = x.window()
            x.focus(wid)
            if not args:
                x.wait_for("the dot", lambda: x.pixel(wid, 10, 20) == RED, timeout=30)
                x.keys("alt", "Return")
            x.wait_for("full screen", x.full_screen_window)
            left, top = (x.size[0] - 960) // 2, (x.size[1] - rows) // 2
            x.wait_for("the dot at x 3", lambda: x.screen_pixel(left + 31, top + dot_row) == RED,
                       timeout=30)
            assert x.screen_pixel(left + 29, top + dot_row) == BACK, args
            x.focus(x.full_screen_window())
            x.keys("alt", "Return")
            x.wait_for("the window again", lambda: x.full_screen_window() is None)
            want = (320, 240) if "--aspect" in args else (320, 200)
            x.wait_for("the window at its own scale", lambda: x.geometry(wid)[2:4] == want)
            x.close_window(wid)
            assert game.finish().rc == 26, args
            x.wait_for("the window gone", lambda: not x.viewable(wid))


def test_auto_scale_fits_the_desktop(h):
    with display_or_skip() as x:
        # 1024 x 768: three times 320 x 200 fits, four times does not; with
        # the aspect, 320 x 240 fits three times too.
        for args, want in ((["--scale", "auto"], (960, 600)),
                           (["--scale", "auto", "--aspect"], (960, 720))):
            game = x.start(h, args + ["--no-splash", h.asm(DOT)])
            wid = x.window()
            assert x.geometry(wid)[2:4] == want, (args, x.geometry(wid))
            x.close_window(wid)
            assert game.finish().rc == 26
            x.wait_for("the window gone", lambda: not x.viewable(wid))


def test_aspect_shows_200_lines_as_240(h):
    with display_or_skip() as x:
        game = x.start(h, ["--scale", "2", "--aspect", "--no-splash", h.asm(DOT)])
        wid = x.window()
        assert x.geometry(wid)[2:] == (640, 480, True), x.geometry(wid)
        # Row 20 starts at window row (20 + 20 // 5) * 2 = 48.
        x.wait_for("the faded-in dot", lambda: x.pixel(wid, 21, 49) == RED, timeout=30)
        red_square(x, wid, 2, 20, 48)
        x.close_window(wid)
        assert game.finish().rc == 26


def test_close_button_ends_a_runaway_program(h):
    with display_or_skip() as x:
        game = x.start(h, ["--no-splash", h.asm("program main\nloop:\n    JMP loop\nend\n")])
        wid = x.window()
        # A queue full of mouse motion (SDL keeps 128 events) must not keep
        # the request out.
        moves = []
        for i in range(300):
            moves += ["mousemove", "--window", wid, str(10 + i * 7 % 300), str(10 + i * 3 % 190)]
        x.xdo(*moves)
        time.sleep(0.5)
        assert game.running(), "the program loops"
        sent = time.time()
        x.close_window(wid)
        r = game.finish(timeout=10)
        assert time.time() - sent < 1.0, time.time() - sent
        assert r.rc == 26, r
