"""Graphic files, codes and palettes seen from a game.

The check programs run a list of built-in calls, compare each result with the
one expected and end with exit(k) at the first call k (from 1) that gave
another result, or exit(0) when all did.
"""
import struct
import subprocess

SIGNATURE_TAIL = b"\x1a\r\n\x00\x00"


def palette(shift):
    """A palette of distinct 6-bit colours, unlike the default one."""
    return bytes(((i // 4 + shift) % 64, 63 - i // 4, (i * 7 + shift) % 64)[c]
                 for i in range(256) for c in range(3))


def fpg(pal, maps):
    """An FPG file: maps is a list of (code, width, height, pixels)."""
    data = b"fpg" + SIGNATURE_TAIL + pal + bytes(576)
    for code, w, h, pixels in maps:
        data += struct.pack("<ii", code, 64 + len(pixels)) + bytes(44)
        data += struct.pack("<iii", w, h, 0) + bytes(pixels)
    return data


def map_file(w, h, pal, pixels):
    data = b"map" + SIGNATURE_TAIL + struct.pack("<HHi", w, h, 1) + bytes(32) + pal
    return data + bytes(576) + struct.pack("<H", 0) + bytes(pixels)


def checks(calls):
    """A program that makes each call (built-in, arguments, expected result) in turn."""
    lines = ["program main"]
    for k, (name, args, expected) in enumerate(calls, 1):
        lines += [f"    PUSH {a}" for a in args]
        lines += [f"    CALLB {name}", f"    PUSH {expected}", "    EQ", f"    JPF fail{k}"]
    lines += ['    PUSH "ok"', "    PUSH 0", "    CALLB exit"]
    for k in range(1, len(calls) + 1):
        lines += [f"fail{k}:", '    PUSH "failed"', f"    PUSH {k}", "    CALLB exit"]
    lines += ["end", ""]
    return "\n".join(lines)


def test_files_codes_and_the_first_palette(h):
    pal = palette(5)
    ships = fpg(pal, [(1, 2, 2, [1, 2, 3, 4]), (7, 3, 1, [9, 9, 9])])
    h.write("ships.fpg", ships)
    h.write("a.map", map_file(3, 2, palette(9), [1, 2, 3, 4, 5, 6]))
    subprocess.run(["convert", "-size", "7x3", "xc:red", "-colors", "4", "-type", "Palette",
                    h.path("im.pcx")], check=True)
    r, g, b = pal[100 * 3:100 * 3 + 3]
    game = h.asm(checks([
        ("find_color", [0, 0, 0], 240),           # the default palette
        ("load_fpg", ['"ships.fpg"'], 0),
        ("find_color", [r, g, b], 100),           # its palette was adopted
        ("load_fpg", ['"ships.fpg"'], 1),
        ("load_map", ['"a.map"'], 1000),
        ("load_map", ['"im.pcx"'], 1001),
        ("find_color", [r, g, b], 100),           # later files keep the palette
        ("new_map", [4, 4, 2, 2, 5], 1002),
        ("unload_map", [1000], 1000),
        ("new_map", [1, 1, 0, 0, 5], 1003),       # 1000 waits for the search to come round
        ("load_screen", ['"a.map"'], 0),          # took 1004 for a moment
        ("new_map", [1, 1, 0, 0, 5], 1004),
        ("unload_fpg", [0], 0),
        ("unload_map", [1001], 1001),             # single maps outlive unload_fpg(0)
        ("load_fpg", ['"ships.fpg"'], 0),
    ]))
    r = h.check([game], rc=0)
    lines = r.out.splitlines()
    assert lines.count("fpg wanted is [ships.fpg]") == 3, r.out
    assert f"read {len(ships)} bytes of {len(ships)}" in lines, r.out
    assert any(line.startswith("num: 1 ptr: ") for line in lines), r.out
    assert sum(line.startswith("fpg search ended, ") for line in lines) == 3, r.out


def test_bad_files_are_reported(h):
    h.write("not.fpg", b"map" + SIGNATURE_TAIL + bytes(2000))
    game = h.asm(checks([("load_fpg", ['"not.fpg"'], 0)]))
    r = h.check([game], rc=26, contains="Error 106 (load_fpg)")
    assert "num: " not in r.out, r.out

    # With the not-found error ignored, the drawing step meets code 0.
    game = h.asm(checks([
        ("ignore_error", [143], 0),
        ("load_screen", ['"absent.map"'], 0),
    ]), name="screen")
    h.check([game], rc=26, contains="Error 110 (load_screen)")


def test_fade_in_takes_sixty_four_over_speed_frames(h):
    game = h.asm("""
.global frames
program main
    PUSH 0
    PUSH 0
    PUSH 0
    PUSH 64
    CALLB fade                  ; black in one step
    POP
    FRAME
    FRAME
    PUSH 100
    PUSH 100
    PUSH 100
    PUSH 8
    CALLB fade                  ; back at 8 levels a frame
    POP
wait:
    FRAME
    PUSH frames
    INC
    POP
    PUSHG fading
    JPF done                    ; until the frame that finds the levels arrived
    PUSHG frames
    PUSH 40
    LT
    JPF done
    JMP wait
done:
    PUSH "frames"
    PUSHG frames
    CALLB exit
end
""")
    # Eight frames move the levels from 64 to 0; the ninth clears `fading`.
    h.check([game], rc=9)


def test_memory_limit_setting(h):
    """RYX_MEMORY_LIMIT bounds what maps may hold: error 100 past it."""
    game = h.asm("program main\n    PUSH 4096\n    PUSH 4096\n    PUSH 0\n    PUSH 0\n"
                 "    PUSH 1\n    CALLB new_map\n    POP\nend\n")
    r = h.run([game], env={"RYX_MEMORY_LIMIT": "8M"})
    assert r.rc == 26 and "Error 100 (new_map) Not enough memory for this operation." in r.out, r
    assert h.run([game], env={"RYX_MEMORY_LIMIT": "64M"}).rc == 26
    r = h.run([game], env={"RYX_MEMORY_LIMIT": "lots"})
    assert "Error 100" not in r.out, r
    assert r.err.startswith("RYX_MEMORY_LIMIT: not a size such as 512M or 2G"), r
