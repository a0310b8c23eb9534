"""Drawings, screen copies and saved maps seen from a game.

The programs make a list of built-in calls, compare each result with the one
expected and end with exit(k) at the first call k (from 1) that gave another
result, or exit(0) when all did.  What they save is read back by ImageMagick
(PCX) and by the run-time's own loader (MAP).
"""
import math
import os
import resource
import signal
import struct
import subprocess

from images import pixels, size


def program(steps):
    """A program of steps: (built-in, arguments, expected result or None) or
    a line of assembly."""
    lines = ["program main"]
    checks = 0
    for step in steps:
        if isinstance(step, str):
            lines.append("    " + step)
            continue
        name, args, expected = step
        lines += [f"    PUSH {a}" for a in args]
        lines.append(f"    CALLB {name}")
        if expected is None:
            lines.append("    POP")
        else:
            checks += 1
            lines += [f"    PUSH {expected}", "    EQ", f"    JPF fail{checks}"]
    lines += ['    PUSH "ok"', "    PUSH 0", "    CALLB exit"]
    for k in range(1, checks + 1):
        lines += [f"fail{k}:", '    PUSH "failed"', f"    PUSH {k}", "    CALLB exit"]
    lines += ["end", ""]
    return "\n".join(lines)


def palette():
    """256 distinct 6-bit colours."""
    return [((i * 5) % 64, (i // 4) % 64, (i * 11 + i // 64) % 64) for i in range(256)]


def set_palette(pal):
    return [("set_color", [i, r, g, b], None) for i, (r, g, b) in enumerate(pal)]


def rgb(pal, c):
    return tuple(4 * v for v in pal[c])


# ---------------------------------------------------------------- saved maps

def test_saved_map_and_pcx_read_back_pixel_for_pixel(h):
    pal = palette()
    w, ht = 13, 7
    colour = {(x, y): (x * 37 + y * 11 + 3) % 256 for y in range(ht) for x in range(w)}
    game = h.asm(program(set_palette(pal) + [("new_map", [w, ht, 3, 2, 0], 1000)] + [
        ("map_put_pixel", [0, 1000, x, y, c], 0) for (x, y), c in colour.items()
    ] + [
        ("save_map", [0, 1000, '"out.map"'], 1),
        ("save_pcx", [0, 1000, '"out.pcx"'], 1),
    ]))
    r = h.check([game], rc=0)
    assert "Looking for save file: out.map" in r.out, r.out
    assert sorted(f for f in os.listdir(h.tmp) if f.startswith("out")) == ["out.map", "out.pcx"]

    # The PCX through ImageMagick.
    assert size(h.path("out.pcx")) == f"{w} {ht}"
    image = pixels(h.path("out.pcx"))
    assert image == {xy: rgb(pal, c) for xy, c in colour.items()}

    # The MAP through our own loader: a fresh run reads every pixel back (its
    # palette is compared entry by entry in the unit tests).
    check = h.asm(program([("load_map", ['"out.map"'], 1000)] + [
        ("map_get_pixel", [0, 1000, x, y], c) for (x, y), c in colour.items()
    ]), name="check")
    h.check([check], rc=0)


def test_a_save_cut_short_leaves_no_file_behind(h):
    # A write that fails part-way (the file size limit) reports 124, leaves
    # the older file of that name as it was and no temporary.
    h.write("keep.map", b"older")
    before = set(os.listdir(h.tmp))

    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (20000, 20000))

    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
               ASAN_OPTIONS="detect_leaks=0")
    for name, saves in [("pcx", [("new_map", [10, 10, 2, 2, 9], 1001),
                                 ("save_map", [0, 1001, '"small.map"'], 1),
                                 ("save_pcx", [0, 1000, '"keep.map"'], 0)]),
                        ("map", [("save_map", [0, 1000, '"keep.map"'], 0)])]:
        game = h.asm(program([("new_map", [1000, 1000, 2, 2, 9], 1000)] + saves), name=name)
        before |= {name + ".asm", name + ".img", name + ".map"}   # .map: ryxasm's line map
        p = subprocess.run([h.ryx, game], cwd=h.tmp, env=env, capture_output=True, timeout=120,
                           preexec_fn=limit)
        out = p.stdout.decode("latin-1")
        assert p.returncode == 26, (p.returncode, out)
        assert f"Error 124 (save_{name})" in out, out
        assert h.read("keep.map") == b"older"
    assert set(os.listdir(h.tmp)) - before == {"small.map"}, os.listdir(h.tmp)


# ---------------------------------------------------------------- drawings on screen

COLOURS = [(0, 0, 0), (63, 0, 0), (0, 63, 0), (0, 0, 63), (63, 63, 0)]


def reference_line(x0, y0, x1, y1):
    dx, dy = abs(x1 - x0), abs(y1 - y0)
    sx, sy = (1 if x1 >= x0 else -1), (1 if y1 >= y0 else -1)
    major, minor = max(dx, dy), min(dx, dy)
    x, y, d = x0, y0, 2 * minor - major
    out = [(x, y)]
    for _ in range(major):
        if dx >= dy:
            x += sx
        else:
            y += sy
        if d > 0:
            if dx >= dy:
                y += sy
            else:
                x += sx
            d += 2 * (minor - major)
        else:
            d += 2 * minor
        out.append((x, y))
    return out


def filled_ellipse(x0, y0, x1, y1):
    """The rows of the filled ellipse inscribed in the box, as pixels."""
    rx = (x1 - x0) * 0.5
    cx, yc = x0 + rx + 0.5, (y0 + y1 + 1) * 0.5
    ry, yy, rows = yc - y0, y0 + 0.5, []
    while True:
        t = math.cos(math.asin(1 - (yy - y0) / ry))
        xr, v = math.floor(t * rx + cx), math.floor(yy)
        if not rows or rows[-1][2] != v:
            rows.append([x0 + x1 - xr, xr, v, y0 + y1 - v])
        if not yy < yc:
            break
        yy += 1
    if len(rows) >= 2 and rows[-1][3] == rows[-2][2]:
        rows.pop()
    if y1 - y0 + 1 > 2 and x1 - x0 > 1 and len(rows) >= 2 \
            and rows[0][0] == rows[1][0] and rows[0][0] + 1 < rows[0][1]:
        rows[0][0], rows[0][1] = rows[0][0] + 1, rows[1][1] - 1
    return {(x, y) for xl, xr, v, w in rows for y in {v, w} for x in range(xl, xr + 1)}


def frame_of(drawings):
    """320 x 200 colour indices: background 0, then each drawing in order."""
    f = {(x, y): 0 for y in range(200) for x in range(320)}
    for shape, colour, (x0, y0, x1, y1) in drawings:
        if shape == 1:
            points = reference_line(x0, y0, x1, y1)
        elif shape == 3:
            points = [(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)]
        else:
            points = filled_ellipse(x0, y0, x1, y1)
        for p in points:
            if p in f:
                f[p] = colour
    return f


def f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


def test_drawings_every_frame_until_deleted_and_scaled_screen_copies(h):
    box, line, disc, moved = (20, 30, 120, 90), (0, 0, 10, 5), (150, 20, 300, 180), \
        (200, 150, 230, 170)
    copy = [("screen_copy", [0, 0, 1001, 0, 0, 320, 200], 0)]
    game = h.asm(program([("set_color", [i, *c], None) for i, c in enumerate(COLOURS)] + [
        "PUSH restore_kind",          # partial erase
        "PUSH 0",
        "STORE",
        "POP",
        ("draw", [3, 1, 15, 0, *box], 1),
        ("draw", [1, 2, 15, 0, *line], 3),
        ("draw", [5, 3, 15, 0, *disc], 5),
        "FRAME",
        ("new_map", [100, 70, 0, 0, 0], 1000),
        ("new_map", [320, 200, 0, 0, 0], 1001),
        ("screen_copy", [0, 0, 1000, 0, 0, 100, 70], 0),
        ("save_pcx", [0, 1000, '"scaled.pcx"'], 1),
        *copy,
        ("save_pcx", [0, 1001, '"f1.pcx"'], 1),
        "FRAME",
        *copy,
        ("save_pcx", [0, 1001, '"f2.pcx"'], 1),
        ("delete_draw", [3], 3),
        ("move_draw", [1, 4, 15, *moved], 0),
        "FRAME",
        *copy,
        ("save_pcx", [0, 1001, '"f3.pcx"'], 1),
        ("delete_draw", [-1], -1),
        "FRAME",
        *copy,
        ("save_pcx", [0, 1001, '"f4.pcx"'], 1),
    ]))
    h.check([game], rc=0)

    def shown(name):
        return pixels(h.path(name))

    def want(frame):
        return {p: tuple(4 * v for v in COLOURS[c]) for p, c in frame.items()}

    first = frame_of([(3, 1, box), (1, 2, line), (5, 3, disc)])
    assert shown("f1.pcx") == want(first)
    assert shown("f2.pcx") == want(first), "painted again in the next frame"
    assert shown("f3.pcx") == want(frame_of([(3, 4, moved), (5, 3, disc)])), \
        "the deleted line and the old box are erased"
    assert set(shown("f4.pcx").values()) == {(0, 0, 0)}

    # The 320 x 200 frame scaled into 100 x 70: 8.8 steps in single precision.
    sx, sy = int(f32(f32(320 * 256) / f32(100))), int(f32(f32(200 * 256) / f32(70)))
    scaled = {(i, j): first[(i * sx >> 8, j * sy >> 8)] for j in range(70) for i in range(100)}
    assert shown("scaled.pcx") == want(scaled)


def map_file(w, h, point, pal, colours):
    """A MAP file with one control point."""
    data = b"map\x1a\r\n\x00\x00" + struct.pack("<HHi", w, h, 1) + bytes(32)
    data += bytes(v for c in pal for v in c) + bytes(576)
    return data + struct.pack("<HHH", 1, *point) + bytes(colours)


def test_load_screen_puts_the_top_left_corner_at_the_screens(h):
    # A picture whose control point 0 is (160, 100): its corner still goes to
    # (0, 0) and the rest of the background becomes colour 0; pixels put
    # afterwards stay.
    pal = palette()
    w, ht = 50, 30
    colours = [1 + (x * 3 + y * 5) % 200 for y in range(ht) for x in range(w)]
    h.write("back.map", map_file(w, ht, (160, 100), pal, colours))
    game = h.asm(program([
        "PUSH restore_kind",          # complete erase: the frame shows the background
        "PUSH 1",
        "STORE",
        "POP",
        ("put_pixel", [300, 150, 77], 300),
        ("load_screen", ['"back.map"'], 0),
        ("put_pixel", [310, 160, 78], 310),
        ("get_pixel", [310, 160], 78),
        "FRAME",                      # the erase mode is sampled as a frame starts
        "FRAME",
        ("new_map", [320, 200, 0, 0, 0], 1000),
        ("screen_copy", [0, 0, 1000, 0, 0, 320, 200], 0),
        ("save_pcx", [0, 1000, '"screen.pcx"'], 1),
    ]))
    h.check([game], rc=0)
    image = pixels(h.path("screen.pcx"))
    want = {(x, y): rgb(pal, 0) for y in range(200) for x in range(320)}
    for y in range(ht):
        for x in range(w):
            want[(x, y)] = rgb(pal, colours[y * w + x])
    want[(310, 160)] = rgb(pal, 78)
    assert image == want
