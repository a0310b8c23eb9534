"""Compressed files checked by an independent peer, Python's zlib: files
written by compress_file inflate from byte 12, and files deflated by Python
behind our 12-byte prefix come back with uncompress_file."""
import os
import random
import struct
import zlib

ZX = b"zx!\x1a\r\n\xff\x00"


def calls(h, steps, name="files", flags="0"):
    """A program that runs each (built-in, args) in turn and exits with the
    sum of 2**k for each step k that returned 1."""
    lines = [f".header flags = {flags}", "program main", '    PUSH "done"', "    PUSH 0"]
    for k, (builtin, args) in enumerate(steps):
        lines += [f'    PUSH "{a}"' if isinstance(a, str) else f"    PUSH {a}" for a in args]
        lines += [f"    CALLB {builtin}", "    PUSH 1", "    EQ", f"    PUSH {1 << k}", "    MUL",
                  "    ADD"]
    lines += ["    CALLB exit", "end", ""]
    return h.asm("\n".join(lines), name)


def test_compressed_file_inflates_with_python_zlib(h):
    text = b"".join(b"record %05d of the save file\n" % (i % 700) for i in range(3000))
    h.write("save.dat", text)
    noise = random.Random(5).randbytes(4000)
    h.write("noise.dat", noise)
    h.check([calls(h, [("compress_file", ["save.dat"]), ("compress_file", ["noise.dat"])])],
            rc=3)
    packed = h.read("save.dat")
    assert packed[:8] == ZX
    assert struct.unpack_from("<I", packed, 8)[0] == len(text)
    assert zlib.decompress(packed[12:]) == text
    assert h.read("noise.dat") == noise, "a file that does not shrink stays as it was"
    assert sorted(os.listdir(h.tmp)) == ["files.asm", "files.img", "files.map", "noise.dat",
                                         "save.dat"]


def test_python_deflated_file_comes_back(h):
    data = bytes(range(256)) * 400
    for level, name in ((9, "a.bin"), (1, "b.bin")):
        h.write(name, ZX + struct.pack("<I", len(data)) + zlib.compress(data, level))
    h.check([calls(h, [("uncompress_file", ["*.bin"])])], rc=1)
    assert h.read("a.bin") == data
    assert h.read("b.bin") == data
