"""The bundled demo game, build/ryx-demo: run headless to its frame limit, and
on a real X server, where a snapshot (Ctrl+Alt+P) is read back with
ImageMagick and Esc ends the game."""
import os
import re

from images import colours, magick
from xserver import display_or_skip

# The closing line the demo prints when it ends by itself or on Esc.
CLOSING = re.compile(r"RYX demo: (\d+) frames, score (\d+), wave (\d+)")

# Colours of the demo's palette (6-bit components times 4, as the snapshot
# stores them): the top row of the font's ink, and the brightest green, which
# only the mouse pointer uses.
INK = (252, 252, 192)
POINTER = (232, 252, 160)


def demo(h):
    exe = h.tool("ryx-demo")
    assert os.path.exists(exe), f"{exe} was not built: the build needs Info-ZIP zip"
    return exe


def closing_line(r):
    lines = r.out.splitlines()
    m = CLOSING.fullmatch(lines[-1]) if lines else None
    assert m, f"no closing line: {r}"
    return [int(v) for v in m.groups()]


def test_runs_from_anywhere_to_its_frame_limit(h):
    # Started in an empty folder: the graphics, the font and the palette come
    # from the archive bound into the executable.  A word that is not a number
    # is no frame limit.
    r = h.run(["fast", "90"], exe=demo(h))
    assert r.rc == 0, r
    assert "Error" not in r.out, r.out
    assert r.out.count("FOUND IT!") == 3, r.out
    frames, score, wave = closing_line(r)
    assert (frames, wave) == (90, 1)
    assert score > 0, "the autopilot shot nothing down"
    assert os.listdir(h.tmp) == [], "the demo wrote files"


def test_snapshot_under_x_and_escape(h):
    with display_or_skip() as x:
        if not x:
            return
        # The frame limit only guards against a game that never ends.
        game = x.start(h, ["1500"], exe=demo(h))
        wid = x.window()
        x.focus(wid)
        x.tool("xdotool", "mousemove", "--window", wid, "200", "150")

        # Snapshots are taken by the frame output, which starts after the
        # start-up picture: ask until one is written.
        snap = h.path("SNAP0000.PCX")

        def snapped():
            x.keys("ctrl", "alt", "p", hold=0.2)
            return os.path.exists(snap) and os.path.getsize(snap) > 0
        x.wait_for("a snapshot", snapped, timeout=60)

        info = magick("identify", "-format", "%w %h %k", snap).split()
        assert info[:2] == ["320", "200"], info
        assert int(info[2]) > 100, f"only {info[2]} colours: the picture is nearly blank"
        assert INK in colours(snap, "320x10+0+0"), "no title, score or frame rate at the top"
        assert POINTER in colours(snap, "21x21+190+140"), "no mouse pointer at (200, 150)"

        x.keys("Escape")
        r = game.finish()
        assert r.rc == 0, r
        frames, score, wave = closing_line(r)
        assert 0 < frames < 1500, "Esc did not end the game"
