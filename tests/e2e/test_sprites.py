"""Processes drawn as sprites and composed into the frame, checked in a
snapshot (Ctrl+Alt+P) taken on a real X server and read back with ImageMagick."""
from images import pixels, size
from xserver import display_or_skip

# Colours set by the game (6-bit components, shown times 4).
BACK = (40, 40, 40)   # colour 0, the background
RED = (252, 0, 0)     # 1
GREEN = (0, 252, 0)   # 2
BLUE = (0, 0, 252)    # 3
YELLOW = (252, 252, 0)  # 4
PINK = (252, 0, 252)  # 5

# Squares made with new_map and shown by processes:
#   red   40 x 40 at (100, 100), z 0
#   green 40 x 40 at (120, 100), z -10: nearer, over the red one
#   blue  20 x 20 at (250, 60), size 200: 40 x 40 from (230, 40)
#   yellow 30 x 10 at (60, 160), angle 90000: standing upright
#   pink  10 x 10 moving right along y = 20 every frame (partial erase)
GAME = """
program main
    PUSH4 0, 10, 10, 10
    CALLB set_color
    POP
    PUSH4 1, 63, 0, 0
    CALLB set_color
    POP
    PUSH4 2, 0, 63, 0
    CALLB set_color
    POP
    PUSH4 3, 0, 0, 63
    CALLB set_color
    POP
    PUSH4 4, 63, 63, 0
    CALLB set_color
    POP
    PUSH4 5, 63, 0, 63
    CALLB set_color
    POP

    PUSH3 100, 100, 0           ; x, y, z
    PUSH4 40, 40, 20, 20        ; new_map(width, height, centre x, centre y, colour)
    PUSH 1
    CALLB new_map
    PUSH2 100, 0                ; size, angle
    CALLP square
    POP
    PUSH3 120, 100, -10
    PUSH4 40, 40, 20, 20
    PUSH 2
    CALLB new_map
    PUSH2 100, 0
    CALLP square
    POP
    PUSH3 250, 60, 0
    PUSH4 20, 20, 10, 10
    PUSH 3
    CALLB new_map
    PUSH2 200, 0
    CALLP square
    POP
    PUSH3 60, 160, 0
    PUSH4 30, 10, 15, 5
    PUSH 4
    CALLB new_map
    PUSH2 100, 90000
    CALLP square
    POP
    PUSH3 20, 20, 0
    PUSH4 10, 10, 5, 5
    PUSH 5
    CALLB new_map
    PUSH2 100, 0
    CALLP mover
    POP
loop:
    FRAME
    JMP loop
end

process square(x, y, z, graph, size, angle)
loop:
    FRAME
    JMP loop
end

process mover(x, y, z, graph, size, angle)
loop:
    PUSHLA x                    ; x = 20 + (x - 19) % 280
    PUSHL x
    PUSH 19
    SUB
    PUSH 280
    MOD
    PUSH 20
    ADD
    STORE
    POP
    FRAME
    JMP loop
end
"""


def box_of(image, colour):
    """Inclusive box (x0, y0, x1, y1) of the pixels of one colour, or None."""
    xs = [x for (x, y), c in image.items() if c == colour]
    ys = [y for (x, y), c in image.items() if c == colour]
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def test_snapshot_of_composed_sprites(h):
    with display_or_skip() as x:
        game = x.start(h, [h.asm(GAME)])
        wid = x.window()
        x.wait_for("the faded-in frame", lambda: x.pixel(wid, 90, 100) == RED, timeout=30)
        x.focus(wid)
        snap = h.path("SNAP0000.PCX")
        x.snapshot(snap)
        x.keys("alt", "x")
        r = game.finish()
        assert r.rc == 26, r

        assert size(snap) == "320 200"
        image = pixels(snap)
        assert len(image) == 320 * 200
        assert image[(10, 190)] == BACK

        # Depth: the nearer green square covers the red one where they overlap.
        assert box_of(image, RED) == (80, 80, 99, 119)
        assert box_of(image, GREEN) == (100, 80, 139, 119)

        # Size 200 doubles the square about its centre.
        assert box_of(image, BLUE) == (230, 40, 269, 79)

        # A quarter turn stands the 30 x 10 bar upright around its anchor (the
        # single-precision corners may shave a line off either end).
        x0, y0, x1, y1 = box_of(image, YELLOW)
        assert abs((x1 - x0) - 9) <= 1 and abs((y1 - y0) - 29) <= 2, (x0, y0, x1, y1)
        assert abs((x0 + x1) / 2 - 60) <= 1 and abs((y0 + y1) / 2 - 160) <= 1, (x0, y0, x1, y1)

        # The moving square leaves no trail: one 10 x 10 square of pink only.
        px0, py0, px1, py1 = box_of(image, PINK)
        assert (px1 - px0, py0, py1) == (9, 15, 24), (px0, py0, px1, py1)
        assert sum(1 for c in image.values() if c == PINK) == 100

        colours = set(image.values())
        assert colours == {BACK, RED, GREEN, BLUE, YELLOW, PINK}, colours
