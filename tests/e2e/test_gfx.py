"""ryxgfx: pictures made by ImageMagick become the game's files, which the
run-time loads and saves back as PCX for ImageMagick to compare pixel for
pixel; an FPG taken apart and put back is the same bytes; truecolour pixels
take the nearest colour of the palette; a font from a grid of glyphs draws."""
import os
import subprocess

from images import colours


def magick(*args):
    subprocess.run(["convert", *map(str, args)], check=True, capture_output=True)


def gfx(h, *args, rc=0):
    r = subprocess.run([h.tool("ryxgfx"), *map(str, args)], capture_output=True, text=True,
                       cwd=h.tmp)
    assert r.returncode == rc, r
    return r


def same_pixels(a, b):
    r = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True)
    return r.stderr.strip().split()[0] == "0"


# Loads the FPG and the MAP and saves FPG map 2 and the single map as PCX files.
SAVE_BOTH = """
.global slot
.global code
program main
    PUSH slot
    PUSH "art.fpg"
    CALLB load_fpg
    STOREP
    PUSH code
    PUSH "one.map"
    CALLB load_map
    STOREP
    PUSHG slot
    PUSH 2
    PUSH "two.pcx"
    CALLB save_pcx
    POP
    PUSH 0
    PUSHG code
    PUSH "one.pcx"
    CALLB save_pcx
    POP
    PUSH 0
    CALLB exit
end
"""


def test_pictures_become_files_the_game_loads_and_an_fpg_comes_apart_and_back_whole(h):
    # Two indexed pictures sharing one palette (ImageMagick's), drawn without
    # antialiasing in colours the files' 6-bit components hold exactly.
    magick("-size", "24x16", "xc:#204080", "+antialias", "-fill", "#f0c000",
           "-draw", "rectangle 3,3 12,9", "-fill", "#00a000", "-draw", "circle 18,8 20,8",
           "PNG8:" + h.path("one.png"))
    magick(h.path("one.png"), "-flop", "PNG8:" + h.path("two.png"))
    gfx(h, "pal", "one.png", "-o", "art.pal")
    gfx(h, "map", "one.png", "-o", "one.map", "--palette", "art.pal", "--point", "4,5")
    h.write("art.txt", '# the sprites\n1 one.png name="first one" point=12,8\n'
                       '2 two.png name=mirrored file=TWO.MAP point=0,0 point=23,15\n')
    gfx(h, "fpg", "-o", "art.fpg", "--palette", "art.pal", "art.txt")
    r = h.run([h.asm(SAVE_BOTH)])
    assert r.rc == 0, r
    assert same_pixels(h.path("one.pcx"), h.path("one.png"))
    assert same_pixels(h.path("two.pcx"), h.path("two.png"))
    # Taken apart: the same pictures, and put back: the same bytes.
    gfx(h, "unpack", "art.fpg", "-o", "parts")
    assert same_pixels(h.path("parts", "002.png"), h.path("two.png"))
    with open(h.path("parts", "manifest.txt")) as f:
        manifest = f.read()
    assert 'name="first one" point=12,8' in manifest and "file=TWO.MAP" in manifest, manifest
    gfx(h, "fpg", "-o", "again.fpg", "--palette", "parts/palette.pal", "parts/manifest.txt")
    with open(h.path("art.fpg"), "rb") as a, open(h.path("again.fpg"), "rb") as b:
        assert a.read() == b.read()
    # A MAP comes apart too, its point kept.
    gfx(h, "unpack", "one.map", "-o", "map")
    assert same_pixels(h.path("map", "001.png"), h.path("one.png"))
    assert "point=4,5" in open(h.path("map", "manifest.txt")).read()


def test_truecolour_takes_the_nearest_colour_of_the_palette(h):
    """Each pixel of a gradient becomes the palette colour nearest to it (the
    check reads both pictures with ImageMagick); the tool says how far the
    farthest moved; transparent pixels become colour 0."""
    magick("-size", "32x8", "xc:black", "-fill", "#ff0000", "-draw", "point 0,0",
           "-fill", "#00ff00", "-draw", "point 1,0", "-fill", "#0000ff", "-draw", "point 2,0",
           "-fill", "white", "-draw", "point 3,0", "-fill", "#808080", "-draw", "point 4,0",
           "PNG8:" + h.path("few.png"))
    gfx(h, "pal", "few.png", "-o", "few.pal")
    magick("-size", "32x8", "gradient:#ff2000-#1010e0", "-alpha", "set", "-fill", "none",
           "-draw", "color 0,7 point", "PNG32:" + h.path("wide.png"))
    r = gfx(h, "map", "wide.png", "-o", "wide.map", "--palette", "few.pal")
    assert "wide.png:" in r.stdout and "farthest pixel moved" in r.stdout, r
    gfx(h, "unpack", "wide.map", "-o", "out")
    # Every pixel's colour against the palette, by Python over ImageMagick's text.
    def pixels(path):
        out = subprocess.run(["convert", path, "-alpha", "on", "txt:-"], capture_output=True,
                             text=True, check=True).stdout.splitlines()[1:]
        got = {}
        for line in out:
            where, rest = line.split(":", 1)
            x, y = map(int, where.split(","))
            vals = rest.split("(")[1].split(")")[0].split(",")
            got[x, y] = tuple(float(v.strip().rstrip("%")) for v in vals)
        return got
    src, dst = pixels(h.path("wide.png")), pixels(h.path("out", "001.png"))
    # The palette in 0..255 as the file holds it; colour 0 is only for
    # transparent pixels, so the nearest is sought among 1 .. 255.
    with open(h.path("few.pal"), "rb") as f:
        raw = f.read()[8:8 + 768]
    pal = [tuple(4 * v for v in raw[3 * i:3 * i + 3]) for i in range(256)]
    def d(a, b):
        return sum((p - q) ** 2 for p, q in zip(a, b))
    for (x, y), s in src.items():
        if len(s) > 3 and s[3] == 0:
            assert dst[x, y][:3] == pal[0], (x, y)   # colour 0
            continue
        best = min(d(s[:3], c) for c in pal[1:])
        assert d(s[:3], dst[x, y][:3]) == best, ((x, y), s, dst[x, y])


# Loads the font and writes with it; ends with the font's number.
WRITE_HI = """
.global font
program main
    PUSH font
    PUSH "grid.fnt"
    CALLB load_fnt
    STOREP
    PUSHG font
    PUSH 0
    PUSH 0
    PUSH 0
    PUSH "Hi"
    CALLB write
    POP
    FRAME
    PUSHG font
    CALLB exit
end
"""


def test_a_font_from_a_grid_of_glyphs_loads_and_comes_back_as_its_grid(h):
    """Two glyphs drawn into a 16 x 16 grid of 8 x 8 cells (H at row 4,
    column 8; i at row 6, column 9) become an FNT the run-time loads and
    writes with; unpacked, the glyphs come back where they were drawn."""
    magick("-size", "128x128", "xc:black", "+antialias", "-fill", "#f0f0f0",
           "-draw", "rectangle 64,32 64,38", "-draw", "rectangle 68,32 68,38",
           "-draw", "rectangle 64,35 68,35",
           "-draw", "point 72,48", "-draw", "rectangle 72,50 72,54", "PNG8:" + h.path("grid.png"))
    gfx(h, "fnt", "grid.png", "--cell", "8x8", "-o", "grid.fnt")
    r = h.run(["--quiet", h.asm(WRITE_HI)])
    assert r.rc == 1 and r.err == "", r   # font 1, loaded without a complaint
    r = gfx(h, "unpack", "grid.fnt", "-o", "font")
    assert "cells of 5x7" in r.stdout, r.stdout
    # The H: 5 x 7 at the cell of 'H' (72), the i: 1 x 7 at that of 'i' (105).
    light = (240, 240, 240)
    assert colours(h.path("font", "font.png"), "1x7+40+28") == {light}   # H's left stroke
    assert colours(h.path("font", "font.png"), "1x1+45+42") == {light}   # i's dot
    assert colours(h.path("font", "font.png"), "1x1+45+43") != {light}   # the gap under it
    r = gfx(h, "fnt", "grid.png", "-o", "x.fnt", rc=2)
    assert "--cell" in r.stderr


def test_what_ryxgfx_cannot_take_gets_one_line(h):
    magick("-size", "4x4", "gradient:red-blue", "PNG32:" + h.path("true.png"))
    h.write("broken.png", b"\x89PNG\r\n\x1a\n" + b"junk" * 10)
    h.write("bad.txt", "1 true.png colour=red\n")
    for args, says in ((["map", "true.png", "-o", "t.map"], "need a palette"),
                       (["map", "broken.png", "-o", "b.map"], "broken.png: not a PNG"),
                       (["map", "none.png", "-o", "n.map"], "none.png: No such file"),
                       (["fpg", "-o", "x.fpg", "bad.txt"], "bad.txt:1: not name=, file= or point"),
                       (["fpg", "-o", "x.fpg", "--palette", "true.png", "1=true.png"],
                        "no palette of its own"),
                       (["unpack", "true.png", "-o", "u"], "not an FPG, MAP, FNT or PAL")):
        r = gfx(h, *args, rc=1)
        assert r.stderr.count("\n") == 1 and says in r.stderr, (args, r)
    r = gfx(h, "fpg", "-o", "x.fpg", "1=true.png", "--palette", "nothing.pal", rc=1)
    assert "nothing.pal" in r.stderr, r


BDF = """STARTFONT 2.1
FONT -test-tiny
SIZE 6 75 75
FONTBOUNDINGBOX 5 7 0 -1
CHARS 2
STARTCHAR A
ENCODING 65
DWIDTH 6 0
BBX 5 6 0 0
BITMAP
70
88
88
F8
88
88
ENDCHAR
STARTCHAR period
ENCODING 46
DWIDTH 3 0
BBX 1 1 1 0
BITMAP
80
ENDCHAR
ENDFONT
"""


def test_a_bdf_font_becomes_a_font_on_its_baseline(h):
    """The A of a BDF font (6 rows above the baseline, the box reaching one
    row below it) and a period on the baseline: both stand on the same row
    of their cells, in colour --ink, and the run-time loads the font."""
    h.write("tiny.bdf", BDF)
    gfx(h, "fnt", "tiny.bdf", "--ink", "3", "-o", "tiny.fnt")
    h.write("grid.fnt", open(h.path("tiny.fnt"), "rb").read())
    r = h.run(["--quiet", h.asm(WRITE_HI)])
    assert r.rc == 1 and r.err == "", r
    r = gfx(h, "unpack", "tiny.fnt", "-o", "font")
    assert "cells of 5x6" in r.stdout, r.stdout
    # A: code 65 at row 4, column 1 of 5 x 6 cells; its top row is 01110.
    white = (252, 252, 252)
    grid = h.path("font", "font.png")
    assert colours(grid, "3x1+6+24") == {white} and colours(grid, "1x1+5+24") != {white}
    assert colours(grid, "5x1+5+27") == {white}                  # the bar
    # The period (code 46: row 2, column 14) on the A's last row.
    assert colours(grid, "1x1+71+17") == {white}, "on the baseline row"
