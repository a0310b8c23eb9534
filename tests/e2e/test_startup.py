"""Start-up of ryx: finding the image, refusing what is not one, the arguments a
program sees, bound game executables and the message texts of error reports."""
import os
import resource
import struct
import subprocess
import zlib

BANNER = "RYXCORE Run time library - version 2.02a - https://ryx.example.org\n"
NEEDS = "Error: Needs a RYX executable to load.\n"
UNKNOWN = "Unknown ryx code, aborting\n"

# Prints "NN|arg0|arg1|...|arg9" (the argument count in two digits, "-" for an
# absent argument) through exit with status 7.  PROBE, when set, runs first.
REPORT = """
.string out[1200]
.global k

program report
    {probe}
    PUSH out
    PUSHG arg_count
    QUOTK 10
    ADDK '0'
    SSTORE
    PUSHG arg_count
    PUSH 10
    MOD
    ADDK '0'
    SADDSET
    POP
loop:
    PUSHG k
    PUSH 10
    LT
    JPF done
    PUSH out
    PUSH '|'
    SADDSET
    POP
    PUSH arg_values
    PUSHG k
    INDEX
    PUSH 0
    NE
    JPF absent
    PUSH out
    PUSH arg_values
    PUSHG k
    INDEX
    SADDSET
    POP
    JMP next
absent:
    PUSH out
    PUSH '-'
    SADDSET
    POP
next:
    PUSH k
    INC
    POP
    JMP loop
done:
    PUSH out
    PUSH 7
    CALLB exit
end
"""

# Loads "probe.fpg" with the not-found error ignored: a file of that name in
# the working directory (not a graphic file) ends the run with error 106.
PROBE = """
    PUSH 105
    CALLB ignore_error
    POP
    PUSH "probe.fpg"
    CALLB load_fpg
    POP"""

# Asks to ignore 128 different error numbers: the 128th call reports error 168.
OVERFLOW = """
{header}
.global n

program overflow
loop:
    PUSHG n
    PUSH 128
    LT
    JPF done
    PUSHG n
    ADDK 1000
    CALLB ignore_error
    POP
    PUSH n
    INC
    POP
    JMP loop
done:
    RET
end
"""

ENDS = """
{header}
program ends
    FRAME
    RET
end
"""

FULL_LIST = "The list of ignored errors is full (127 entries)."


def report(args):
    """The line REPORT prints for these arguments."""
    shown = [a for a in args[:10]] + ["-"] * (10 - min(len(args), 10))
    return "%02d|%s\n" % (min(len(args), 10), "|".join(shown))


def error_168(text):
    return "Error 168 (ignore_error) %s\n\n" % text


def block(text):
    """A plain message block: the text and its 32-bit length."""
    data = text.encode("latin-1")
    return data + struct.pack("<I", len(data))


def runtime_with(h, name, data):
    """A copy of the run-time without its own block, with data appended."""
    with open(h.tool("ryx-bare"), "rb") as f:
        exe = f.read()
    path = h.write(name, exe + data)
    os.chmod(path, 0o755)
    return path


def bind(h, image, name="game", data=None):
    cmd = [h.tool("ryxbind")] + (["--data", data] if data else []) + [h.ryx, image, "-o", h.path(name)]
    r = subprocess.run(cmd, capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    return h.path(name)


def test_no_arguments(h):
    h.check([], out=BANNER + NEEDS)


def test_missing_file(h):
    debug = h.write("DEBUGSRC.TXT", "left by an older run-time")
    h.check([h.path("absent.img")], out="Error: Needs a RYX executable to load!\n")
    assert not os.path.exists(debug), "DEBUGSRC.TXT should be deleted at start"


def test_refused_images(h):
    good = h.read(os.path.basename(h.asm(ENDS.format(header=""))))

    def patched(name, offset, data):
        b = bytearray(good)
        b[offset:offset + len(data)] = data
        return h.write(name, bytes(b))

    header = 602
    cases = [
        ("code s: silent", patched("s.img", 2, b"s"), ""),
        ("code q", patched("q.img", 2, b"q"), UNKNOWN),
        ("code 0", patched("zero.img", 2, b"\0"), UNKNOWN),
        ("upper-case J", patched("J.img", 2, b"J"), UNKNOWN),
        ("empty file", h.write("empty.img", b""), UNKNOWN),
        ("a folder", os.path.dirname(h.write("folder/x", b"")), UNKNOWN),
        ("header cut short", h.write("cut.img", good[:header + 20]),
         "Error: The program image is truncated.\n"),
        ("flags 2", h.asm(ENDS.format(header=".header flags = 2"), "f2"), NEEDS),
        ("flags 2 with trace", h.asm(ENDS.format(header=".header flags = 0x82"), "f82"), NEEDS),
        ("flags 2 with ignore", h.asm(ENDS.format(header=".header flags = 0x202"), "f202"), NEEDS),
        ("flags 2 with both", h.asm(ENDS.format(header=".header flags = 0x282"), "f282"), NEEDS),
        ("flags -1", h.asm(ENDS.format(header=".header flags = -1"), "fm1"), NEEDS),
        ("inflated size beyond memory",
         patched("big.img", header + 36, struct.pack("<I", 0x7FFFFFF0)),
         "Error: The program image does not fit in its memory.\n"),
        ("damaged stream", patched("bad.img", header + 44, b"\xff\xff\xff\xff"),
         "Error: Out of memory!\n"),
        ("stream cut short", h.write("short.img", good[:len(good) - 8]), "Error: Out of memory!\n"),
        ("public locals below 39", patched("pub.img", header + 24, struct.pack("<i", 10)),
         "Error: The program image has a damaged header.\n"),
    ]
    # The fixed line can't name the cause of these; a line on standard error
    # names the file and says what is wrong.
    reasons = {"damaged stream": "the program stream is damaged",
               "stream cut short": "the program stream is damaged",
               "code q": "not a RYX image", "code 0": "not a RYX image",
               "upper-case J": "not a RYX image", "empty file": "empty",
               "a folder": "a directory"}
    for name, image, out in cases:
        r = h.run([image])
        assert (r.rc, r.out) == (26, out), f"{name}: {r}"
        err = f"{image}: {reasons[name]}\n" if name in reasons else ""
        assert r.err == err, f"{name}: {r}"


def test_image_memory_and_the_image_file_stay_under_the_ceiling(h):
    """The image's memory counts against the memory ceiling, and only the
    stream of an image file is read: a real image padded with gigabytes of
    zeros (a sparse file) costs what its stream costs."""
    ends = ENDS.format(header="")
    # 2^20 processes of 40 words: 160 MiB of memory, refused under 16 MiB.
    big = h.asm(ENDS.format(header=".header max_procs = 1048576"), "big")
    for limit, refused in (("16M", True), ("1G", False)):
        r = h.run([big], env={"RYX_MEMORY_LIMIT": limit})
        assert r.rc == 26, (limit, r)
        if refused:
            assert r.out == "Error: Out of memory!\n", r
            assert r.err.startswith(f"{big}: the program asks for ") and \
                "bytes of memory" in r.err and r.err.count("\n") == 1, r
        else:
            assert "Error" not in r.out and r.err == "", (limit, r)
    padded = h.asm(ends, "padded")
    with open(padded, "r+b") as f:
        f.truncate(4 << 30)
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    r = h.run([padded], env={"RYX_MEMORY_LIMIT": "64M"})
    assert r.rc == 26 and "Error" not in r.out and r.err == "", r
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss  # KiB, the largest child
    assert peak < 1 << 20 or peak == before, f"reading the padded image peaked at {peak} KiB"


def test_damaged_trailers(h):
    with open(h.ryx, "rb") as f:
        exe = f.read()
    cases = [
        # An image length of 0 counts as no trailer.
        ("empty", struct.pack("<II", 0, 0), BANNER + NEEDS),
        # Lengths larger than the file: the image is looked for at its start.
        ("too long", struct.pack("<II", 0x7FFFFFFF, 5), UNKNOWN),
    ]
    for name, lengths, out in cases:
        game = runtime_with(h, name, b"")
        with open(game, "wb") as f:
            f.write(exe + lengths + b"DX")
        r = h.run([], exe=game)
        assert (r.rc, r.out) == (26, out), f"{name}: {r}"


def test_normal_end(h):
    r = h.check([h.asm(ENDS.format(header=""))])
    assert "Error" not in r.out, r


def test_second_header_place(h):
    img = h.asm(REPORT.format(probe="") + "\n.codebyte 0x90\n")
    h.check(["game.img"], rc=7, contains=report(["game.img"]))


def test_three_arguments(h):
    h.asm(REPORT.format(probe=""))
    long_arg = "x" * 2000
    # The long argument is cut so that every copy fits the words reserved for
    # them: game.img takes 3 words, "c" needs 1, the long one keeps 254 words.
    r = h.check(["game.img", long_arg, "c"], rc=7)
    assert report(["game.img", "x" * (254 * 4 - 1), "c"]) in r.out, r


def test_twelve_arguments(h):
    h.asm(REPORT.format(probe=""))
    args = ["game.img"] + ["a%d" % i for i in range(1, 12)]
    h.check(args, rc=7, contains=report(args))


def bound_game(h):
    img = h.asm(REPORT.format(probe=PROBE))
    h.write("resources/probe.fpg", b"not a graphic file")
    # The archive rides along after the image; the image must still be found.
    h.write("pack/readme.txt", "data of the game\n")
    subprocess.run(["zip", "-q", "-r", h.path("data.zip"), "readme.txt"], cwd=h.path("pack"),
                   check=True)
    return bind(h, img, data=h.path("data.zip"))


def test_bound_game_without_arguments_runs_in_resources(h):
    bound_game(h)
    # Started by a relative path: it must still find itself after changing
    # to "resources", where probe.fpg lies.
    h.check([], exe="./game", contains="Error 106 (load_fpg)")


def test_bound_game_with_arguments_stays_in_start_directory(h):
    bound_game(h)
    r = h.check(["x", "y z"], exe="./game", rc=7, contains=report(["x", "y z"]))
    assert "Error" not in r.out, r


def test_bound_game_through_path_without_resources(h):
    bound_game(h)
    os.makedirs(h.path("elsewhere"))
    env = {"PATH": h.tmp + os.pathsep + os.environ.get("PATH", "")}
    h.check([], exe="game", cwd=h.path("elsewhere"), env=env, rc=7, contains=report([]))


def test_ryxbind_refuses(h):
    img = h.asm(ENDS.format(header=""))
    game = bind(h, img)
    cases = [
        ([game, img, "-o", h.path("twice")], "already carries a program image"),
        ([h.ryx, h.write("text.img", "just text"), "-o", h.path("t")], "not a RYX program image"),
        ([h.ryx, h.path("absent.img"), "-o", h.path("a")], "cannot read"),
        ([h.ryx, img], "usage"),
    ]
    for args, message in cases:
        r = subprocess.run([h.tool("ryxbind")] + args, capture_output=True, text=True)
        assert r.returncode != 0 and message in r.stderr, (args, r)
    assert not os.path.exists(h.path("twice"))


def test_error_text_from_the_build_block(h):
    # build/ryx carries the scrambled block of the built-in English texts.
    r = subprocess.run([h.tool("ryxmsg"), "--show", h.ryx], capture_output=True, text=True)
    assert r.returncode == 0 and '168 "%s"' % FULL_LIST in r.stdout, r
    h.check([h.asm(OVERFLOW.format(header=""))], contains=error_168(FULL_LIST))


def test_error_text_fallback_in_a_bound_game(h):
    # The trailer ends the file, so the block of the copied run-time is not
    # found: the report falls back to the built-in English text.
    game = bind(h, h.asm(OVERFLOW.format(header="")))
    h.check([], exe=game, contains=error_168(FULL_LIST))


def test_ignore_errors_flag(h):
    r = h.check([h.asm(OVERFLOW.format(header=".header flags = 0x281"))])
    assert "Error" not in r.out, r


def test_plain_message_block(h):
    text = ('# 168 "in a comment"\r\n'
            '166 "one-six-six"\r\n'
            '"one-six-seven" "first\\nsecond\\#third \\"quoted\\""\r\n')
    ryx = runtime_with(h, "ryx-plain", block(text))
    h.check([h.asm(OVERFLOW.format(header=""))], exe=ryx,
            contains=error_168('first\r\nsecond\rthird "quoted"'))


def test_scrambled_message_block(h):
    # 300 is taken as 0; the texts after it take the numbers 1, 2, ... 168.
    text = '300 "t0"' + "".join(' "t%d"' % i for i in range(1, 169)) + "\n"
    src = h.write("messages.txt", text)
    subprocess.run([h.tool("ryxmsg"), "--scramble", src, "-o", h.path("messages.blk")], check=True)
    data = h.read("messages.blk")
    assert data.startswith(b"Zk!\0") and b"t168" not in data
    ryx = runtime_with(h, "ryx-scrambled", data)
    r = subprocess.run([h.tool("ryxmsg"), "--show", ryx], capture_output=True, text=True)
    assert r.stdout.startswith('0 "t0"\n1 "t1"\n') and '168 "t168"\n' in r.stdout, r
    h.check([h.asm(OVERFLOW.format(header=""))], exe=ryx, contains=error_168("t168"))
