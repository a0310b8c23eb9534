"""Files, directories, save and load seen from a game.

The check programs make a list of built-in calls, compare each result with the
one expected (None: any non-zero result) and end with exit(k) at the first call
k (from 1) that gave another result, or exit(0) when all did.  What they wrote
is read back here.
"""
import os
import struct

TABLE = [11, 22, 33, 44, 55, 66, 77, 88, 99, -110]
GLOBALS = [".global table[10] = " + ", ".join(map(str, TABLE)),
           ".global copy[10]", ".global copy2[10]", ".init file_unit = 4"]


NAMES = {"table", "copy", "copy2", "fileinfo"}


def arg(a):
    """A PUSH operand: numbers and global names as they are, other text as a string."""
    if isinstance(a, int) or a in NAMES:
        return str(a)
    return '"' + a.replace("\\", "\\\\") + '"'


def checks(calls):
    lines = GLOBALS + ["program main"]
    for k, (name, args, expected) in enumerate(calls, 1):
        lines += [f"    PUSH {arg(a)}" for a in args]
        test = "NE" if expected is None else "EQ"
        lines += [f"    CALLB {name}", f"    PUSH {expected or 0}", f"    {test}",
                  f"    JPF fail{k}"]
    lines += ['    PUSH "ok"', "    PUSH 0", "    CALLB exit"]
    for k in range(1, len(calls) + 1):
        lines += [f"fail{k}:", '    PUSH "failed"', f"    PUSH {k}", "    CALLB exit"]
    lines += ["end", ""]
    return "\n".join(lines)


def words(values):
    return struct.pack(f"<{len(values)}i", *values)


def test_files_directories_and_a_save_round_trip(h):
    os.makedirs(h.path("sav"))
    h.write("in.dat", bytes(range(1, 39)))  # 38 bytes: 10 units, the last partial
    for name in ("junk/a.tmp", "junk/b.TMP", "junk/keep.txt", "junk/full.tmp/x"):
        h.write(name, b"x")
    game = h.asm(checks([
        ("fopen", ["scores.dat", "w"], 1),
        ("fwrite", ["table", 10, 1], 1),
        ("ftell", [1], 10),
        ("fclose", [1], 1),
        ("fopen", ["in.dat", "r"], 1),
        ("filelength", [1], 10),
        ("fread", ["copy", 10, 1], 1),
        ("fclose", [1], 1),
        ("save", ["data\\game.sav", "table", 10], None),
        ("load", ["game.sav", "copy2"], None),
        ("get_dirinfo", ["*.dat", 0], 2),
        ("mkdir", ["out/deep"], 0),
        ("chdir", ["out\\deep"], 1),
        ("fopen", ["x.txt", "w"], 1),
        ("fwrite", ["table", 1, 1], 1),
        ("chdir", ["../.."], 1),
        ("remove", ["junk/*.tmp"], 0),
        ("get_fileinfo", ["SCORES.DAT"], 1),
        ("getdrive", [], 3),
        ("fclose", [0], 0),
        ("save", ["dump.bin", "copy", 20], None),
        ("save", ["info.bin", "fileinfo", 146], None),
    ]))
    r = h.check([game], rc=0, contains=["mkdir out\nmkdir out/deep\n", "name is *.dat\n",
                                        "Looking for save file: data/game.sav\n"])
    assert r.out.endswith("ok\n")
    assert h.read("scores.dat") == words(TABLE)
    assert h.read("sav/game.sav") == words(TABLE), "saved into the extension directory"
    assert not os.path.exists(h.path("game.sav"))
    dump = h.read("dump.bin")
    assert dump[:40] == bytes(range(1, 39)) + bytes(2), "short read: the rest of the unit is 0"
    assert dump[40:] == words(TABLE), "load brought the save back"
    assert h.read("out/deep/x.txt") == words(TABLE[:1]), "fclose(0) wrote it out"
    assert sorted(os.listdir(h.path("junk"))) == ["full.tmp", "keep.txt"]
    info = h.read("info.bin")
    assert info[4:4 + 11] == b"SCORES.DAT\0"
    assert struct.unpack_from("<i", info, 4 * 138)[0] == 10, "40 bytes in units of 4"
    assert os.listdir(h.path("sav")) == ["game.sav"], "no temporary file left"
    assert [n for n in os.listdir(h.tmp) if n.endswith(".tmp")] == []

    # A second run of another program finds the save and loads it.
    reader = h.asm(checks([
        ("load", ["game.sav", "copy"], None),
        ("save", ["again.bin", "copy", 10], None),
    ]), name="reader")
    h.check([reader], rc=0)
    assert h.read("again.bin") == words(TABLE)


def test_the_games_reads_find_names_in_another_letter_case(h):
    """fopen to read, load, chdir and get_fileinfo find a name written in
    another case after their own tries; writes take names as written, and
    load does not look beside the image."""
    h.write("Save.DAT", words(TABLE))
    h.write("LEVEL/One.dat", words(TABLE[:5]))
    h.write("README.TXT", "read me")
    h.write("NEW.DAT", "old")
    h.write("games/beside.dat", words(TABLE))
    os.makedirs(h.path("Maps"))
    game = h.asm(checks([
        ("fopen", ["save.dat", "r"], 1),
        ("fread", ["copy", 10, 1], 1),
        ("fclose", [1], 1),
        ("fopen", ["save.dat", "r+"], 1),
        ("fclose", [1], 1),
        ("load", ["level/one.dat", "copy2"], None),
        ("save", ["both.bin", "copy", 20], None),
        ("get_fileinfo", ["readme.txt"], 1),
        ("fopen", ["new.dat", "w"], 1),          # written as named: a second file
        ("fclose", [1], 1),
        ("load", ["beside.dat", "copy"], 0),     # a game read: not beside the image
        ("chdir", ["maps"], 1),
    ]), "games/reads")
    r = h.check([game], rc=0)
    assert r.out.endswith("ok\n"), r
    assert h.read("both.bin") == words(TABLE + TABLE[:5] + [0] * 5)
    assert h.read("NEW.DAT") == b"old" and h.read("new.dat") == b""

    # With the option, writes replace the file of another case.
    os.remove(h.path("new.dat"))
    writer = h.asm(checks([
        ("fopen", ["new.dat", "w"], 1),
        ("fwrite", ["table", 1, 1], 1),
        ("fclose", [1], 1),
        ("save", ["save.dat", "table", 2], None),
    ]), "writer")
    for args, env in ((["--fold-case-writes"], {}), ([], {"RYX_FOLD_CASE_WRITES": "1"})):
        h.check(args + [writer], rc=0, env=env)
        assert sorted(n for n in os.listdir(h.tmp) if n.lower() in ("new.dat", "save.dat")) == \
            ["NEW.DAT", "Save.DAT"], os.listdir(h.tmp)
        assert h.read("NEW.DAT") == words(TABLE[:1]) and h.read("Save.DAT") == words(TABLE[:2])


def run_bad(h, calls, message):
    h.write("in.dat", b"abcd")
    h.check([h.asm(checks(calls))], rc=26, contains=message)


def test_the_kernels_files_and_devices_are_out_of_a_games_reach(h):
    """A hostile game that opens /proc/self/mem to rewrite the run-time's code,
    reads its memory map, a device or /sys, or saves over a device gets
    nothing of them, whatever the path; /dev/null stays the device it is."""
    os.symlink("/proc/self/mem", h.path("innocent.dat"))
    game = h.asm(checks([
        ("fopen", ["/proc/self/mem", "r+"], 0),
        ("fopen", ["/proc/self/maps", "r"], 0),
        ("fopen", ["innocent.dat", "r+"], 0),
        ("fopen", ["/dev/urandom", "r"], 0),
        ("fopen", ["/dev/zero", "r+"], 0),
        ("fopen", ["/sys/kernel/mm/transparent_hugepage/enabled", "r"], 0),
        ("load", ["/proc/self/maps", "copy"], 0),
        ("save", ["/dev/null", "table", 10], None),   # goes to ./null instead
        ("fopen", ["/dev/null", "w"], None),          # the same
    ]))
    h.check([game], rc=0)
    import stat
    assert stat.S_ISCHR(os.stat("/dev/null").st_mode), "/dev/null was replaced"
    assert os.path.getsize(h.path("null")) in (0, 40), os.listdir(h.tmp)


def test_a_downloaded_game_reaches_only_its_folder(h):
    """The game's folder is where it starts; for reading, the image's folder
    too.  Escapes by "..", by absolute paths, by a link inside that points out
    and into hidden folders are failed tries, with one line on standard error;
    inside, "..", absolute paths and chdir work.  --allow-files-anywhere lifts
    the folder, not the kernel's files."""
    game = h.path("game")
    for d in ("game/maps", "game/.hidden", "images", "victim"):
        os.makedirs(h.path(d))
    h.write("outside.txt", "SECRET")
    h.write("victim/a.dat", "A")
    h.write("game/in.txt", "IN")
    h.write("game/.hidden/x.txt", "X")
    h.write("images/data.txt", "DATA")
    os.symlink(h.path("outside.txt"), h.path("game/link.txt"))
    escapes = [
        ("fopen", ["../outside.txt", "r"], 0),
        ("fopen", [h.path("outside.txt"), "r"], 0),
        ("fopen", ["link.txt", "r"], 0),
        ("fopen", [".hidden/x.txt", "r"], 0),
        # The image's folder is not to be written: the try of the last
        # component alone then writes game/data.txt.
        ("fopen", [h.path("images/data.txt"), "w"], None),
        ("remove", ["../victim/*"], 0),
        ("encode_file", ["../outside.txt", "k"], 1),
    ]
    inside = [
        ("fopen", [h.path("game/in.txt"), "r"], None),
        ("fopen", [h.path("images/data.txt"), "r"], None),   # the image's folder, to read
        ("chdir", ["maps"], 1),
        ("fopen", ["../in.txt", "r"], None),
        ("chdir", [".."], 1),
        ("chdir", [".."], 0),                                # the game's folder is the top
    ]
    img = h.asm(checks(escapes + inside), "images/game")
    r = h.run([img], cwd=game)
    assert r.rc == 0, r
    assert r.err.count("outside the game's folder") >= 5, r.err
    assert h.read("outside.txt") == b"SECRET" and h.read("victim/a.dat") == b"A"
    assert h.read("images/data.txt") == b"DATA" and os.path.exists(h.path("game/data.txt"))
    # Lifted, the folder holds no more; the kernel's files stay out of reach.
    free = h.asm(checks([("fopen", ["../outside.txt", "r"], None),
                         ("fopen", ["/proc/self/maps", "r"], 0)]), "images/free")
    h.check(["--allow-files-anywhere", free], rc=0, cwd=game)
    h.check([free], rc=0, cwd=game, env={"RYX_ALLOW_FILES_ANYWHERE": "1"})


def test_a_game_adds_no_more_to_the_disk_than_its_write_quota(h):
    """100 bytes and 3 files: a rewrite costs only its growth, a removal gives
    its room back, and past the quota fwrite fails with error 124, a save is
    not kept (one line says why) and a new file does not open."""
    h.write("old.dat", bytes(40))
    game = h.asm(checks([
        ("ignore_error", [124], 0),
        ("fopen", ["old.dat", "w"], 1),      # a rewrite: no new file
        ("fwrite", ["table", 10, 1], 1),     # within the old size: free
        ("fwrite", ["table", 10, 1], 1),     # 40 bytes grown
        ("fclose", [1], 1),
        ("fopen", ["a.dat", "w"], 1),        # the first new file
        ("fwrite", ["table", 10, 1], 1),     # 80 bytes
        ("fwrite", ["table", 10, 1], 0),     # 120: refused, error 124 ignored
        ("fclose", [1], 1),
        ("save", ["b.sav", "table", 10], 0), # 120 again: not kept
        ("save", ["b.sav", "table", 5], None),  # exactly 100, the second file
        ("disk_free", [], 0),
        ("remove", ["old.dat"], 0),          # 80 bytes and a file back
        ("fopen", ["c.dat", "a"], 1),        # the second file again
        ("fwrite", ["table", 10, 1], 1),     # 60 bytes
        ("mkdir", ["d1"], 0),                # the third file
        ("fopen", ["e.dat", "w"], 0),        # a fourth: not opened
        ("fopen", ["c.dat", "a"], 3),        # an existing file still opens
    ]))
    r = h.check(["--write-limit", "100,3", game], rc=0)
    assert r.out.endswith("ok\n"), r
    assert "b.sav: Disk quota exceeded" in r.err, r.err
    assert h.read("a.dat") == words(TABLE) and h.read("b.sav") == words(TABLE[:5])
    assert h.read("c.dat") == words(TABLE) and os.path.isdir(h.path("d1"))
    assert not os.path.exists(h.path("old.dat")) and not os.path.exists(h.path("e.dat"))
    assert not [n for n in os.listdir(h.tmp) if n.startswith(".")], os.listdir(h.tmp)

    # The variable sets it as well; a write past it not ignored ends the run.
    flood = h.asm(checks([("disk_free", [], 8), ("fopen", ["f.dat", "w"], 1)] +
                         [("fwrite", ["table", 10, 1], 1)] * 205), name="flood")
    h.check([flood], rc=26, env={"RYX_WRITE_LIMIT": "8K"},
            contains="Error 124 (fwrite) Writing to the file failed")
    assert os.path.getsize(h.path("f.dat")) == 8160, "the whole writes that fitted are kept"
    for bad in (["--write-limit", "lots", game], ["--write-limit=1G,", game]):
        r = h.check(bad, rc=2)
        assert "--write-limit takes a size" in r.err, r


def test_a_free_handle_ends_the_run(h):
    run_bad(h, [("fopen", ["in.dat", "r"], 1), ("fread", ["copy", 1, 1], 1),
                ("fseek", [3, 0, 0], 0)], "Error 170 (fseek) File handle not valid.\n")


def test_a_short_read_ends_the_run(h):
    run_bad(h, [("fopen", ["in.dat", "r"], 1), ("fread", ["copy", 2, 1], 1)],
            "Error 127 (fread) Reading from the file failed")


def test_a_save_below_the_data_ends_the_run(h):
    run_bad(h, [("save", ["low.sav", 8, 1], 0)], "Error 122 (save) Memory range outside")
    assert not os.path.exists(h.path("low.sav"))


# Rewrites big.dat for ever: 4 MB of zeros from a table, then a frame.
REWRITER = """
.global t[1000000]
.global h
program main
loop:
    PUSH h
    PUSH "big.dat"
    PUSH "w"
    CALLB fopen
    STOREP
    PUSH t
    PUSH 4000000
    PUSHG h
    CALLB fwrite
    POP
    PUSHG h
    CALLB fclose
    POP
    FRAME
    JMP loop
end
"""


def test_a_writer_killed_at_any_moment_leaves_the_old_or_the_new_file(h):
    import random
    import signal
    import subprocess
    import time
    size = 4000000
    old, new = b"o" * size, bytes(size)
    h.write("big.dat", old)
    img = h.asm(REWRITER)
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
               ASAN_OPTIONS="detect_leaks=0")
    rng = random.Random(7)
    seen = set()
    for _ in range(30):
        proc = subprocess.Popen([h.ryx, "--quiet", "--no-splash", img], cwd=h.tmp, env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(rng.uniform(0.05, 0.6))
        proc.send_signal(signal.SIGKILL)
        proc.wait()
        content = h.read("big.dat")
        assert content in (old, new), f"big.dat holds {len(content)} bytes of neither"
        seen.add(content == new)
        left = [n for n in os.listdir(h.tmp) if n.startswith(".big.dat.")]
        assert left in ([], [f".big.dat.{proc.pid}-0.tmp"]), left   # the killed run's alone
    assert True in seen, "the writer never finished a file"
    # A run that ends by itself replaces the file and leaves nothing behind.
    r = h.run(["--quiet", "--no-splash", h.asm("program main\nPUSH \"big.dat\"\nPUSH \"w\"\n"
                                               "CALLB fopen\nPOP\nend\n", "once")])
    assert r.rc == 26, r
    assert h.read("big.dat") == b"" and sorted(os.listdir(h.tmp)).count("big.dat") == 1
    assert not [n for n in os.listdir(h.tmp) if n.startswith(".big.dat.")]
