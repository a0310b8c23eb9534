"""Resource lookup seen from a game: packfile, file system, data archive.

Games load palettes with load_pal (errors ignored through the image flag, so a
missing or bad file gives 0) and end with exit(sum of 2**k for each load k that
succeeded), so the exit status tells which loads found the right file.
"""
import os
import struct
import subprocess
import zlib

# A palette file: signature, 768 bytes of 6-bit colours, the range table.
PALETTE = b"pal\x1a\r\n\x00\x00" + bytes((i * 3 + c) % 64 for i in range(256) for c in range(3)) \
    + bytes(576)


def loader(names):
    """A program that loads each palette in turn and exits with the bit mask."""
    lines = [".header flags = 0x200", "program main", '    PUSH "done"', "    PUSH 0"]
    for k, name in enumerate(names):
        lines += [f'    PUSH "{name}"', "    CALLB load_pal", f"    PUSH {1 << k}", "    MUL",
                  "    ADD"]
    lines += ["    CALLB exit", "end", ""]
    return "\n".join(lines).replace("\\", "\\\\")


def run_tool(h, name, *args, cwd=None):
    return subprocess.run([h.tool(name)] + [str(a) for a in args], capture_output=True,
                          text=True, cwd=cwd or h.tmp)


def zip_members(h, archive, members, store=()):
    """Writes members (name -> bytes) under src/ and packs them with Info-ZIP zip."""
    src = h.path("src")
    for name, data in members.items():
        h.write(os.path.join("src", name), data)
    deflated = [n for n in members if n not in store]
    for flag, names in (("-9", deflated), ("-0", list(store))):
        if names:
            subprocess.run(["zip", "-q", "-X", flag, archive] + names, cwd=src, check=True)


def read_packfile(path):
    """Members of a packfile read back independently: (signatures, {name: data})."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:7] == b"dat\x1a\r\n\x00"
    sigs = struct.unpack_from("<III", data, 8)
    (count,) = struct.unpack_from("<i", data, 20)
    members = {}
    for i in range(count):
        name, offset, stored, length = struct.unpack_from("<16siii", data, 24 + 28 * i)
        body = zlib.decompress(data[offset:offset + stored])
        assert len(body) == length
        members[name.split(b"\0")[0].decode()] = body
    return sigs, members


def test_packfile_then_file_system_then_archive(h):
    game = h.asm(loader(["pals\\a.pal", "b.pal", "C.PAL", "d.pal"]))
    other = h.asm(loader(["x.pal"]) + "\n.global another\n", name="other")
    h.write("packed/a.pal", PALETTE)
    h.write("packed/d.pal", PALETTE)
    # Sorted before g.pak and holding d.pal, but made for another program.
    assert run_tool(h, "ryxpack", "-o", "a.pak", "-p", other, "packed/d.pal").returncode == 0
    assert run_tool(h, "ryxpack", "-o", "g.pak", "-p", other, "-p", game,
                    "packed/a.pal").returncode == 0
    h.write("pal/a.pal", b"not a palette")  # would give 0: the packed copy must win
    h.write("PAL/B.PAL", PALETTE)            # found as the upper-case E/N
    zip_members(h, "../data.ryx", {"c.Pal": PALETTE})

    r = h.check([game], rc=1 | 2 | 4)
    assert r.out.count("name is *.*\n") == 1
    assert "trying to load [pals" not in r.out, "served by the packfile"
    assert "trying to load [b.pal]\n" in r.out
    assert "ryxz open file: [C.PAL]\nloaded zip: " in r.out
    assert "Looking for C.PAL\nFOUND IT!\nRead 1352 of 1352 byte\nzipptr " in r.out
    assert ", len: 1352\n" in r.out
    assert "failed to load pal/d.pal\n" in r.out, "the foreign packfile is ignored"


def test_archive_bound_into_the_executable(h):
    game = h.asm(loader(["e.pal", "F.PAL", "g.pal"]))
    zip_members(h, "../archive.zip", {"E.Pal": PALETTE, "pal/f.pal": PALETTE}, store=("E.Pal",))
    exe = h.path("game")
    bound = run_tool(h, "ryxbind", "--data", "archive.zip", h.ryx, game, "-o", exe)
    assert bound.returncode == 0, bound.stderr
    # Beside the game, but not the archive in use when the executable has one.
    h.write("data.ryx", open(h.path("archive.zip"), "rb").read().replace(b"f.pal", b"g.pal"))

    r = h.check([], exe=exe, rc=1 | 2)
    start = os.path.getsize(exe) - 10 - os.path.getsize(h.path("archive.zip"))
    assert f" {exe} {start}\nLooking for e.pal\nFOUND IT!\n" in r.out
    assert "Looking for pal/f.pal\nFOUND IT!\n" in r.out
    assert "failed to load pal/g.pal\n" in r.out

    # The signature of the bound game is the image's: its packfile serves it.
    h.write("packed/g.pal", PALETTE)
    assert run_tool(h, "ryxpack", "-o", "game.pak", "-p", exe, "packed/g.pal").returncode == 0
    h.check([], exe=exe, rc=1 | 2 | 4)


def test_bound_game_deep_in_the_file_system_reads_its_archive(h):
    game = h.asm(loader(["e.pal"]))
    zip_members(h, "../archive.zip", {"E.Pal": PALETTE})
    deep = h.path(*(["d" * 60] * 6))
    os.makedirs(deep)
    exe = os.path.join(deep, "game")
    assert len(exe) > 345
    bound = run_tool(h, "ryxbind", "--data", "archive.zip", h.ryx, game, "-o", exe)
    assert bound.returncode == 0, bound.stderr
    r = h.check([], exe=exe, rc=1)
    assert f" {exe} " in r.out


def test_ryxpack_builds_lists_and_refuses(h):
    game = h.asm(loader(["a.pal"]))
    other = h.asm(loader(["a.pal"]) + "\n.global another\n", name="other")
    h.write("res/Ship.fpg", b"S" * 10000)
    h.write("res/boom.wav", b"RIFF")
    h.write("res/empty.txt", b"")
    h.write("list.txt", "res/Ship.fpg\n\nres/boom.wav\r\n")

    r = run_tool(h, "ryxpack", "-o", "game.pak", "-p", game, "-p", other, "-f", "list.txt",
                 "res/empty.txt")
    assert r.returncode == 0, r.stderr
    sig_game = run_tool(h, "ryxpack", "-s", game).stdout.strip()
    sig_other = run_tool(h, "ryxpack", "-s", other).stdout.strip()
    assert len(sig_game) == 8 and sig_game != sig_other
    sigs, members = read_packfile(h.path("game.pak"))
    assert ["%08x" % s for s in sigs] == [sig_game, sig_other, sig_game]
    assert members == {"SHIP.FPG": b"S" * 10000, "BOOM.WAV": b"RIFF", "EMPTY.TXT": b""}

    listing = run_tool(h, "ryxpack", "-t", "game.pak").stdout
    assert listing.splitlines()[0] == f"signatures {sig_game} {sig_other} {sig_game}"
    assert [line.split()[0] for line in listing.splitlines()[1:]] == \
        ["SHIP.FPG", "BOOM.WAV", "EMPTY.TXT"]

    h.write("other/SHIP.FPG", b"twin")
    h.write("res/averylongname.fpg", b"x")
    for args, message in [
        (["res/Ship.fpg", "other/SHIP.FPG"], "SHIP.FPG"),
        (["res/averylongname.fpg"], "15 characters"),
        (["res/absent.fpg"], "cannot read"),
    ]:
        r = run_tool(h, "ryxpack", "-o", "bad.pak", "-p", game, *args)
        assert r.returncode == 1 and message in r.stderr, r
    assert not os.path.exists(h.path("bad.pak"))
    assert run_tool(h, "ryxpack", "-o", "bad.pak", "-p", h.path("list.txt"), "res/boom.wav") \
        .returncode == 1, "not a program image"
    assert run_tool(h, "ryxpack", "-o", "bad.pak", "res/boom.wav").returncode == 2


def test_names_in_another_letter_case_are_found_after_every_other_try(h):
    """A resource named in another case than it has on disk is found once
    every try as written and the archive have failed: each component matched
    ignoring case, the first variant in byte order."""
    h.write("Ship.PAL", PALETTE)                 # ship.pal
    h.write("Pal/Mixed.Pal", PALETTE)            # mixed.pal, in its extension folder
    h.write("SUB/DEEP.PAL", PALETTE)             # sub/deep.pal
    h.write("FOUR.pal", PALETTE)                 # four.pal: this variant is first in
    h.write("Four.PAL", b"not a palette")        # byte order, so the bad one is not read
    h.write("Arch.Pal", b"not a palette")        # arch.pal: the archive comes first
    zip_members(h, "../data.ryx", {"arch.pal": PALETTE})
    names = ["ship.pal", "mixed.pal", "sub/deep.pal", "four.pal", "arch.pal", "none.pal"]
    r = h.check([h.asm(loader(names))], rc=1 | 2 | 4 | 8 | 16)
    assert "failed to load pal/none.pal\n" in r.out, "the line names the last try as written"


def test_resources_are_found_in_the_images_folder_too(h):
    """Started from another folder, a game finds its resources beside its
    image (in any case), after the current folder."""
    h.write("games/catch.pal", PALETTE)
    h.write("games/PAL/OTHER.PAL", PALETTE)
    h.write("games/here.pal", b"not a palette")
    h.write("here.pal", PALETTE)                 # the current folder comes first
    img = h.asm(loader(["catch.pal", "other.pal", "here.pal", "none.pal"]), "games/catch")
    h.check([img], rc=1 | 2 | 4, cwd=h.tmp)


def test_a_missing_resource_that_ends_the_run_names_the_file_and_the_tries(h):
    """The numbered line stays as it is; standard error names the file the
    game asked for and every path tried, then where in the code the error
    came from.  Ignored, the error prints neither."""
    prog = 'program main\n    PUSH "ship.fpg"\n    CALLB load_fpg\n    POP\nend\n'
    r = h.run([h.asm(prog)])
    assert r.rc == 26 and "Error 105 (load_fpg) " in r.out, r
    first, where = r.err.splitlines()
    assert first == ("ship.fpg: not found (tried ship.fpg, fpg/ship.fpg, FPG/SHIP.FPG, "
                     "SHIP.FPG, the data archive)"), r
    assert where.startswith("ryx: the error came from code address ") and \
        where.endswith("game.asm:3)"), r
    r = h.run([h.asm(".header flags = 0x200\n" + prog, "ignored")])
    assert r.rc == 26 and "Error" not in r.out and r.err == "", r
