"""The window, the start-up picture, the capture chords and full screen, on a
real X server (Xvfb) driven with xdotool.  Captures are read back with
ImageMagick."""
import os
import re
import time

from images import colours, size
from xserver import display_or_skip

ORANGE = (252, 80, 0)   # colour 0 once the game set it to (63, 20, 0)
RULE = (0, 219, 255)    # the start-up picture's rules, at (100, 24)

# Sets 640 x 480 (during the start-up picture: frames wait for it), turns
# colour 0 orange and shows frames until Alt+X.
GAME = """
program main
    PUSH 640480
    CALLB set_mode
    POP
    PUSH 0
    PUSH 63
    PUSH 20
    PUSH 0
    CALLB set_color
    POP
loop:
    FRAME
    JMP loop
end
"""


def start_game(x, h):
    """Runs the game, checks the start-up window, waits for its first frames."""
    game = x.start(h, [h.asm(GAME)])
    wid = x.window()
    left, top, w, hgt, viewable = x.geometry(wid)
    assert (w, hgt, viewable) == (320, 200, True), x.geometry(wid)
    assert x.pixel(wid, 100, 24) == RULE, "the start-up picture is shown"
    x.wait_for("the 640 x 480 mode", lambda: x.geometry(wid)[2:4] == (640, 480))
    x.wait_for("the faded-in frame", lambda: x.pixel(wid, 320, 240) == ORANGE)
    x.focus(wid)
    return game, wid


def quit_game(x, game):
    x.keys("alt", "x")
    r = game.finish()
    assert r.rc == 26, r
    return r


def test_window_snapshot_and_recording(h):
    with display_or_skip() as x:
        h.write("SNAP0000.PCX", b"")
        h.write("SNAP0001.PCX", b"")
        game, wid = start_game(x, h)

        # Ctrl+Alt+P: the next free number, the frame shown, the palette x 4.
        snap = h.path("SNAP0002.PCX")
        x.snapshot(snap)
        assert size(snap) == "640 480"
        assert colours(snap) == {ORANGE}
        assert not os.path.exists(h.path("SNAP0003.PCX")), "one snapshot per press"

        # Ctrl+Alt+0 records, Ctrl+Alt+9 stops.
        x.keys("ctrl", "alt", "0")
        time.sleep(1.5)
        x.keys("ctrl", "alt", "9")
        time.sleep(0.5)
        recorded = sorted(f for f in os.listdir(h.tmp) if re.fullmatch(r"out\d{5}\.bmp", f))
        assert recorded, "frames were recorded"
        assert all(int(f[3:8]) > 5 for f in recorded), recorded
        time.sleep(0.5)
        later = sorted(f for f in os.listdir(h.tmp) if re.fullmatch(r"out\d{5}\.bmp", f))
        assert later == recorded, "recording stopped"
        for f in (recorded[0], recorded[-1]):
            assert size(h.path(f)) == "640 480", f
            assert colours(h.path(f)) == {ORANGE}, f

        r = quit_game(x, game)
        assert "setting new video mode 320 200 0\nSet mode: 320,200\n" in r.out, r.out
        assert "Set mode: 640,480\n" in r.out, r.out


def test_alt_enter_toggles_full_screen(h):
    with display_or_skip() as x:
        game, wid = start_game(x, h)
        centre = (x.size[0] // 2, x.size[1] // 2)  # the picture's centre, windowed or not

        x.keys("alt", "Return")
        time.sleep(1)
        full = x.full_screen_window()
        if full:
            assert x.screen_pixel(*centre) == ORANGE, "the picture is shown full screen"
            x.focus(full)
            x.keys("alt", "Return")
            x.wait_for("the window again", lambda: x.full_screen_window() is None)
            time.sleep(0.5)
        else:
            print("full screen was refused: the game went on in a window")
        left, top, w, hgt, viewable = x.geometry(wid)
        assert (w, hgt, viewable) == (640, 480, True), x.geometry(wid)
        x.wait_for("the picture in the window", lambda: x.pixel(wid, 320, 240) == ORANGE)
        x.focus(wid)
        quit_game(x, game)
