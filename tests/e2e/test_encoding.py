"""Memory blocks, strings and sort seen from a program, and the file built-ins
checked by Python's zlib: compressed files inflate from byte 12, files
deflated by Python with our prefix come back, encoded files decode only with
their key, and a short write leaves the file as it was."""
import os
import random
import resource
import signal
import struct
import subprocess
import zlib

from vm_programs import run_cases

ZX = b"zx!\x1a\r\n\xff\x00"
DJ = b"dj!\x1a\r\n\xff\x00"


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


def test_blocks_strings_and_sort_in_a_program(h):
    put_key = "PUSHG g\nADDK {}\nPUSH {}\nSTOREP\n"
    run_cases(h, [
        ("malloc gives an odd index", "PUSH g\nPUSH 100\nCALLB malloc\nSTOREP\nPUSHG g\nPUSH 2\nMOD", 1),
        ("the block is zero", "PUSHG g\nADDK 99\nLOAD", 0),
        ("instructions reach the block", "PUSHG g\nADDK 99\nPUSH 1234\nSTOREP\nPUSHG g\nADDK 99\nLOAD",
         1234),
        ("sort inside the block", put_key.format(0, 3) + put_key.format(1, 1) + put_key.format(2, 2)
         + "PUSHG g\nPUSH 1\nPUSH 3\nPUSH 0\nPUSH 0\nPUSH 0\nCALLB sort\nPOP\nPUSHG g\nLOAD", 1),
        ("the largest key last", "PUSHG g\nADDK 2\nLOAD", 3),
        ("a string variable in the block", put_key.format(10, 0xDAD00009)
         + 'PUSHG g\nADDK 11\nPUSH "hello"\nCALLB strcpy\nPOP\nPUSHG g\nADDK 11\nCALLB strlen', 5),
        ("strupr in place", "PUSHG g\nADDK 11\nCALLB strupr\nCALLB char", ord("H")),
        ("strstr", 'PUSHG g\nADDK 11\nPUSH "LO"\nCALLB strstr', 3),
        ("encode the block", 'PUSHG g\nPUSH 100\nPUSH "key"\nCALLB encode', 1),
        ("encoded", "PUSHG g\nADDK 99\nLOAD\nPUSH 1234\nNE", 1),
        ("decode the block", 'PUSHG g\nPUSH 100\nPUSH "key"\nCALLB encode\nPOP\nPUSHG g\nADDK 99\nLOAD',
         1234),
        ("itoa", "PUSH -12345\nCALLB itoa\nCALLB strlen", 6),
        ("free", "PUSHG g\nCALLB free", 1),
    ], decls=".global g\n", name="blocks")


def test_string_error_is_reported(h):
    src = ".global plain\nprogram main\n    PUSH plain\n    PUSH \"abc\"\n    CALLB strcpy\n" \
          "    PUSH \"done\"\n    PUSH 0\n    CALLB exit\nend\n"
    h.check([h.asm(src)], rc=26, contains="Error 164 (strcpy)")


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
    assert sorted(os.listdir(h.tmp)) == ["files.asm", "files.img", "noise.dat", "save.dat"]


def test_python_deflated_file_comes_back(h):
    data = bytes(range(256)) * 400
    for level, name in ((9, "a.bin"), (1, "b.bin")):
        h.write(name, ZX + struct.pack("<I", len(data)) + zlib.compress(data, level))
    h.check([calls(h, [("uncompress_file", ["*.bin"])])], rc=1)
    assert h.read("a.bin") == data
    assert h.read("b.bin") == data


def test_encoded_file_decodes_with_its_key_only(h):
    data = random.Random(9).randbytes(12345)
    h.write("a.dat", data)
    h.write("b.dat", data)
    game = calls(h, [("encode_file", ["a.dat", "right key"]), ("encode_file", ["b.dat", "right key"]),
                     ("decode_file", ["b.dat", "wrong key"])])
    h.check([game], rc=7)
    encoded = h.read("a.dat")
    assert encoded[:8] == DJ and len(encoded) == len(data) + 8 and encoded[8:] != data
    wrong = h.read("b.dat")
    assert len(wrong) == len(data) and wrong != data
    h.check([calls(h, [("decode_file", ["a.dat", "right key"])], name="decode")], rc=1)
    assert h.read("a.dat") == data


def test_short_write_leaves_the_file(h):
    data = random.Random(2).randbytes(30000)
    h.write("big.dat", data)
    game = calls(h, [("encode_file", ["big.dat", "k"])])

    def limit_file_size():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (16384, 16384))

    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
               ASAN_OPTIONS="detect_leaks=0")
    r = subprocess.run([h.ryx, game], capture_output=True, cwd=h.tmp, env=env, timeout=120,
                       preexec_fn=limit_file_size)
    out = r.stdout.decode("latin-1")
    assert r.returncode == 26 and "Error 105 (encode_file)" in out, (r.returncode, out)
    assert h.read("big.dat") == data
    assert "big.dj!" not in os.listdir(h.tmp)
