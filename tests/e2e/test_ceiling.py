"""One memory ceiling for everything a game loads.

Each run loads one file of one kind, of once and of a hundred times a small
ceiling (large files are sparse, so the suite needs neither the disk nor the
memory), in a process of its own whose peak resident size is read.  The
peak stays under the ceiling plus the run-time's own margin, and is the same
for both sizes: nothing is read or allocated in proportion to the file.
"""
import os
import subprocess
import sys

from run import release_only

CEILING = 16 << 20
# The run-time's own memory beyond the ceiling with SDL's dummy drivers
# (libraries, screen buffers, mixer): the figure docs/running.md states.
MARGIN = 32 << 20

# The built-in and its arguments after the file name.
LOADS = [
    ("x.fpg", "load_fpg", []),
    ("x.map", "load_map", []),
    ("x.pcx", "load_map", []),
    ("x.fnt", "load_fnt", []),
    ("x.wav", "load_pcm", [0]),
    ("x.raw", "load_pcm", [0]),
    ("x.ogg", "load_song", [1]),
    ("x.flac", "load_song", [1]),
    ("x.dat", "encode_file", ['"key"']),
    ("y.dat", "compress_file", []),
    ("z.dat", "load", ["table"]),
]

# Runs ryx in a child and prints its peak resident size in KiB.
PEAK = ("import resource, subprocess, sys\n"
        "subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)\n"
        "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")


def peak_kib(h, args):
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
               RYX_NO_SPLASH="1", RYX_MEMORY_LIMIT=str(CEILING), ASAN_OPTIONS="detect_leaks=0")
    out = subprocess.run([sys.executable, "-c", PEAK, h.ryx, "--quiet"] + args, cwd=h.tmp,
                         env=env, capture_output=True, text=True, check=True).stdout
    return int(out)


@release_only
def test_every_load_stays_under_the_ceiling_whatever_the_file_size(h):
    peaks = {}
    for name, builtin, rest in LOADS:
        pushes = "".join(f"    PUSH {a}\n" for a in [f'"{name}"'] + rest)
        img = h.asm(f".global table[4]\nprogram main\n{pushes}    CALLB {builtin}\n    POP\nend\n",
                    builtin + "_" + name.replace(".", "_"))
        for times in (1, 100):
            with open(h.path(name), "wb") as f:
                f.truncate(times * CEILING)
            peaks[name, times] = peak_kib(h, [img]) << 10
    print(" ".join(f"{n}:{t}x={p >> 20}M" for (n, t), p in peaks.items()))
    for (name, times), peak in peaks.items():
        assert peak < CEILING + MARGIN, f"{name} of {times}x the ceiling peaked at {peak >> 20} MiB"
    for name, _, _ in LOADS:
        grown = peaks[name, 100] - peaks[name, 1]
        assert grown < 4 << 20, f"{name}: {grown >> 20} MiB more at a hundred times the size"
