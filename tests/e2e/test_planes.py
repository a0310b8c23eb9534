"""Scroll and mode-7 planes seen from a game: a two-layer scroll over the
whole screen with a perspective floor over its lower half, checked pixel by
pixel in a snapshot of the window; a process that stops its own scroll runs
on to its frame and is gone at the next one."""
from images import pixels, size
from test_graphics import fpg
from xserver import display_or_skip

# Palette: index i has distinct 6-bit components (i & 63, i >> 6 ... ).
PAL = bytes(v for i in range(256) for v in (i & 63, (i >> 6) * 16 + 5, 63 - (i & 63)))


def rgb(i):
    """The colour a snapshot shows for palette index i."""
    return tuple(PAL[3 * i + c] * 4 for c in range(3))


FW, FH, BW, BH, MW, MH = 400, 300, 64, 64, 128, 128


def front(x, y):
    return 0 if (x // 7 + y // 5) % 3 == 0 else 1 + (x + 2 * y) % 100


def back(x, y):
    return 101 + (x * 3 + y) % 100


def floor(x, y):
    return 201 + (x + y) % 50


def grid(w, h, f):
    return bytes(f(x, y) for y in range(h) for x in range(w))


PLANES_FPG = fpg(PAL, [(1, FW, FH, grid(FW, FH, front)), (2, BW, BH, grid(BW, BH, back)),
                       (3, MW, MH, grid(MW, MH, floor))])

# Scroll 0: front (graph 1) over back (graph 2), region 0, front at (37, 21),
# back at (5, 3).  Mode-7 plane 0: floor graph 3, horizon 100, seen from the
# main process at (64, 64) facing along x, the default eye height, distance,
# focus and fill colour 0.
GAME = """
program main
    PUSH "planes.fpg"
    CALLB load_fpg
    POP
    PUSH4 0, 0, 1, 2
    PUSH2 0, 0
    CALLB start_scroll
    POP
    PUSH2 scroll+6, 37
    STORE
    POP
    PUSH2 scroll+7, 21
    STORE
    POP
    PUSH2 scroll+8, 5
    STORE
    POP
    PUSH2 scroll+9, 3
    STORE
    POP
    PUSH4 0, 0, 3, 0
    PUSH2 0, 100
    CALLB start_mode7
    POP
    PUSHLA x
    PUSH 64
    STORE
    POP
    PUSHLA y
    PUSH 64
    STORE
    POP
    PUSH m7+1
    PUSHL self_id
    STORE
    POP
loop:
    FRAME
    JMP loop
end
"""


def expected(x, y):
    """Palette index the frame shows at (x, y)."""
    if y < 100:  # the scroll; row 99, just above the horizon, is not floor
        f = front(37 + x, 21 + y)
        return f if f else back((5 + x) % BW, (3 + y) % BH)
    # Facing along x with the sine tables' exact values at step 0: each row
    # steps straight down the map's y and keeps one map column.
    k = (32 * 16384) // (y - 100 + 1)
    cam_x, cam_y = 64 * 65536 - 64 * 65536, 64 * 65536
    g = cam_x + k * 256
    f = cam_y - k * 160 + k * x
    u, v = g >> 16, f >> 16
    return floor(u, v) if 0 <= u < MW and 0 <= v < MH and g >= 0 and f >= 0 else 0


def test_scroll_and_floor_in_a_snapshot(h):
    h.write("planes.fpg", PLANES_FPG)
    with display_or_skip() as x:
        game = x.start(h, [h.asm(GAME)], cwd=h.tmp)
        wid = x.window()
        x.wait_for("the faded-in frame", lambda: x.pixel(wid, 0, 199) == rgb(expected(0, 199)),
                   timeout=30)
        x.focus(wid)
        snap = h.path("SNAP0000.PCX")
        x.snapshot(snap)
        x.keys("alt", "x")
        r = game.finish()
        assert r.rc == 26, r

        assert size(snap) == "320 200"
        image = pixels(snap)
        wrong = [(px, py) for py in range(200) for px in range(320)
                 if image[(px, py)] != rgb(expected(px, py))]
        assert not wrong, f"{len(wrong)} pixels differ, first {wrong[:5]}"


def program(body, extra=""):
    return f"""
program main
    PUSH "planes.fpg"
    CALLB load_fpg
    POP
{body}
    PUSH "ok"
    PUSH 0
    CALLB exit
fail:
    PUSH "failed"
    PUSH 1
    CALLB exit
end
{extra}
"""


def test_a_stopped_scroll_removes_its_processes(h):
    h.write("planes.fpg", PLANES_FPG)
    # inside() enters scroll 0 and stops it itself: it is removed at the next
    # frame, after running on to its frame instruction.
    game = h.asm(program("""
    PUSH4 0, 0, 1, 0
    PUSH2 0, 0
    CALLB start_scroll
    POP
    CALLP inside
    POP
    FRAME
    FRAME
    PUSH type(inside)
    CALLB get_id
    PUSH 0
    EQ
    JPF fail
    PUSHG ran_on
    PUSH 1
    EQ
    JPF fail""", """
.global ran_on
process inside()
    PUSHLA coord_type
    PUSH 1
    STORE
    POP
    PUSH 0
    CALLB stop_scroll
    POP
    PUSH2 ran_on, 1
    STORE
    POP
loop:
    FRAME
    JMP loop
end
"""))
    r = h.run([game], cwd=h.tmp)
    assert r.rc == 0, r
