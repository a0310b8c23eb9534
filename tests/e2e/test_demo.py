"""The bundled demo game, build/ryx-demo: run headless to its frame limit,
through every stage and twice over for its high-score file, with its sound
captured; and on a real X server, where a snapshot (Ctrl+Alt+P) of each stage
is read back with ImageMagick and Esc ends the game.

    RYX_DEMO_SHOTS=docs tests/e2e/run.py demo.snapshot_of_every_stage

also keeps one snapshot of each stage there as demo-<stage>.png (the pictures
of docs/demo.md)."""
import glob
import os
import re
import struct
import time

from images import colours, magick
from sounds import disk_env, raw_input, sox
from xserver import display_or_skip

# The closing line the demo prints when it ends by itself or on Esc.
CLOSING = re.compile(r"RYX demo: (\d+) frames, score (\d+), wave (\d+), stage (\d+), best (\d+)")

# Colours of the demo's palette (6-bit components times 4, as the snapshot
# stores them): the top row of the font's ink, and the brightest green, which
# only the mouse pointer uses.
INK = (252, 252, 192)
POINTER = (232, 252, 160)

# Palette indices of demo.asm: the menu's box, the HUD's lines; the ramps of
# sand (the bonus floor) and rust (the crawlers' rocks).
SEL_COLOUR, HUD_LINE = 78, 108
SAND, RUST = range(176, 192), range(160, 176)

# Cells of the obstacle field that always hold a rock (column, row), away
# from the radar; a crawler or a shot may cover one of them.
ROCK_CELLS = [(2, 1), (9, 1), (2, 4), (2, 9), (10, 9)]

STAGES = ["title", "waves", "crawlers", "bonus", "entry"]


def demo(h):
    exe = h.tool("ryx-demo")
    assert os.path.exists(exe), f"{exe} was not built: the build needs Info-ZIP zip"
    return exe


def closing_line(r):
    lines = r.out.splitlines()
    m = CLOSING.fullmatch(lines[-1]) if lines else None
    assert m, f"no closing line: {r}"
    return [int(v) for v in m.groups()]


def high_scores(path):
    """[(score, name)] of the five entries of demo.hi."""
    with open(path, "rb") as f:
        data = f.read()
    assert len(data) == 40, f"demo.hi holds {len(data)} bytes"
    words = struct.unpack("<10i", data)
    return [(words[2 * k], data[8 * k + 4:8 * k + 8].rstrip(b"\0").decode()) for k in range(5)]


def test_runs_from_anywhere_to_its_frame_limit(h):
    # Started in an empty folder: the graphics, the font, the palette, the
    # sound and the song come from the archive bound into the executable.  A
    # word that is not a number is no frame limit.  90 frames end before the
    # name entry, so nothing is written.
    r = h.run(["fast", "90"], exe=demo(h))
    assert r.rc == 0, r
    assert "Error" not in r.out, r.out
    assert r.out.count("FOUND IT!") == 5, r.out
    frames, score, wave, stage, best = closing_line(r)
    assert (frames, wave, best) == (90, 1, 0)
    assert stage >= 3, "the autopilot did not go on from the waves"
    assert score > 0, "the autopilot shot nothing down"
    assert os.listdir(h.tmp) == [], "the demo wrote files"


def test_every_stage_and_the_high_score_file(h):
    # 400 frames: each stage gets 72, so the autopilot plays the title, the
    # waves, the crawlers, the bonus floor and the name entry, saves the table
    # and starts again.  The sound goes to a file at real speed.
    env = disk_env(h, "first.raw")
    r = h.run(["400"], exe=demo(h), env=env)
    assert r.rc == 0, r
    assert "Error" not in r.out, r.out
    assert "loading data from: demo.hi\n" in r.out and "not found" in r.out, r.out
    frames, _, _, stage, best = closing_line(r)
    assert frames == 400 and stage >= 6, f"only {stage} stages begun"
    table = high_scores(h.path("demo.hi"))
    assert table[0][1] == "RYX" and table[0][0] == best > 0, table
    assert [e for e in table[1:]] == [(0, "---")] * 4, table

    # The effects and the music are heard: the captured sound is not silent.
    out = sox(*raw_input(h.path("first.raw")), "-n", "stat")
    loudest = float(re.search(r"Maximum amplitude:\s+([\d.]+)", out).group(1))
    assert loudest > 0.05, f"the game was silent (peak {loudest})"

    # The second run reads the table back, shows its best score and adds its
    # own: the same seed plays the same game.
    os.remove(h.path("first.raw"))
    r = h.run(["400"], exe=demo(h))
    assert r.rc == 0, r
    assert "not found" not in r.out, r.out
    _, _, _, _, best_again = closing_line(r)
    assert best_again == best
    table = high_scores(h.path("demo.hi"))
    assert table[:2] == [(best, "RYX")] * 2, table
    assert sorted(os.listdir(h.tmp)) == ["demo.hi"]


def stage_of(snap, pal):
    """Which stage a snapshot shows, from colours only the stage uses: the
    HUD's line in the playing stages, then the rocks of the obstacle field at
    their places, or the bonus floor's sand in the lower left corner; the
    menu's box on the title; the "GAME OVER" line."""
    if pal[HUD_LINE] in colours(snap, "320x1+0+12"):
        rust = {pal[c] for c in RUST}
        rocks = [colours(snap, f"8x8+{x * 16 + 4}+{y * 16 + 4}") <= rust for x, y in ROCK_CELLS]
        if sum(rocks) >= len(ROCK_CELLS) - 1:
            return "crawlers"
        if colours(snap, "60x30+0+150") <= {pal[c] for c in SAND} | {pal[HUD_LINE - 1]}:
            return "bonus"
        return "waves"
    if pal[SEL_COLOUR] in colours(snap, "61x26+130+116"):
        return "title"
    if INK in colours(snap, "320x8+0+50"):
        return "entry"
    return None


def palette(h):
    """The demo's palette as the snapshots store it, by index."""
    with open(os.path.join(os.path.dirname(demo(h)), "demo", "demo.pal"), "rb") as f:
        data = f.read()[8:8 + 768]
    return [tuple(4 * v for v in data[3 * i:3 * i + 3]) for i in range(256)]


def test_snapshot_of_every_stage(h):
    with display_or_skip() as x:
        pal = palette(h)
        # 700 frames: each stage lasts four seconds or so (the title two);
        # the frame limit only guards against a game that never ends.
        game = x.start(h, ["700"], exe=demo(h))
        wid = x.window()
        x.focus(wid)
        x.tool("xdotool", "mousemove", "--window", wid, "200", "150")

        # A snapshot every half second or so until each stage was seen.
        seen = {}
        n = 0
        deadline = time.time() + 90
        while len(seen) < len(STAGES) and time.time() < deadline and game.running():
            x.keys("ctrl", "alt", "p", hold=0.15)
            snap = h.path(f"SNAP{n:04d}.PCX")
            time.sleep(0.35)
            if not (os.path.exists(snap) and os.path.getsize(snap) > 896):
                continue
            n += 1
            info = magick("identify", "-format", "%w %h %k", snap).split()
            assert info[:2] == ["320", "200"], info
            stage = stage_of(snap, pal)
            if stage and stage not in seen and int(info[2]) > 30:
                seen[stage] = snap
        assert sorted(seen) == sorted(STAGES), f"stages seen: {sorted(seen)}"

        for snap in seen.values():
            assert INK in colours(snap, "320x10+0+0"), f"{snap}: no texts at the top"
        assert POINTER in colours(seen["title"], "21x21+190+140"), "no mouse pointer"
        keep = os.environ.get("RYX_DEMO_SHOTS")
        if keep:
            for stage, snap in seen.items():
                magick("convert", snap, os.path.join(keep, f"demo-{stage}.png"))

        x.keys("Escape")
        r = game.finish()
        assert r.rc == 0, r
        frames = closing_line(r)[0]
        assert 0 < frames < 700, "Esc did not end the game"


def test_quit_from_the_menu_by_keyboard(h):
    with display_or_skip() as x:
        pal = palette(h)
        game = x.start(h, ["3000"], exe=demo(h))
        wid = x.window()
        x.focus(wid)

        def newest_snapshot():
            x.keys("ctrl", "alt", "p", hold=0.15)
            time.sleep(0.3)
            snaps = sorted(glob.glob(h.path("SNAP*.PCX")))
            return snaps[-1] if snaps and os.path.getsize(snaps[-1]) > 896 else None

        def title_shown():
            snap = newest_snapshot()
            return bool(snap) and stage_of(snap, pal) == "title"

        def quit_chosen():
            # The menu's box round QUIT (its lower edge at row 141), not PLAY.
            snap = newest_snapshot()
            return bool(snap) and pal[SEL_COLOUR] in colours(snap, "61x1+130+141") and \
                pal[SEL_COLOUR] not in colours(snap, "61x1+130+116")
        x.wait_for("the title", title_shown, timeout=60)
        # Down chooses QUIT (and ends the autopilot, so the title stays);
        # Enter takes it.  Each press of Down turns the choice over, and a
        # key held past the repeat delay on a loaded machine repeats: the box
        # is looked at until it stands round QUIT.
        for _ in range(6):
            x.keys("Down", hold=0.15)
            if quit_chosen():
                break
        else:
            raise AssertionError("the menu never chose QUIT")
        x.keys("Return", hold=0.15)
        r = game.finish()
        assert r.rc == 0, r
        frames, _, _, stage, _ = closing_line(r)
        assert stage == 1 and frames < 3000, "QUIT did not end the game on the title"
